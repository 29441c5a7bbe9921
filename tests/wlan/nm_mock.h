// A private system bus with python-dbusmock's NetworkManager (extended by nm_mock_template.py)
// for tests and benchmarks of the `nm` wireless back end. The bus is a dbus-daemon of its own in a
// temporary folder, never the machine's; DBUS_SYSTEM_BUS_ADDRESS points at it while the object
// lives. Children are stopped at destruction (and by the kernel if this process dies).
//
// Not thread safe; one at a time per process (it sets an environment variable).
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tvl::platform::testing {

class NmMock {
public:
    // Starts the bus and, with `withNetworkManager`, the mock on it. Check ok() afterwards.
    explicit NmMock(bool withNetworkManager = true);
    ~NmMock();
    NmMock(const NmMock&) = delete;
    NmMock& operator=(const NmMock&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& address() const { return address_; }

    // Back to a NetworkManager with no devices and no profiles.
    void reset();
    // Starts or ends NetworkManager on the bus (false when it did not start).
    bool startNetworkManager();
    void stopNetworkManager();
    // Stops or resumes the mock's process: a NetworkManager that does not answer.
    void freeze();
    void thaw();

    std::string addWirelessDevice(const std::string& iface, const std::string& driver,
                                  const std::string& mac);
    std::string addEthernetDevice(const std::string& iface);
    std::string addNetwork(const std::string& device, const std::string& name,
                           const std::string& ssid, std::uint8_t strength, bool secured = false,
                           bool adhoc = false);
    std::string addSavedProfile(const std::string& name, const std::string& ssid,
                                bool secured = false);
    // Puts `device` on access point `ap` (a volatile connection, as after a discovery join).
    void connectDevice(const std::string& device, const std::string& ap);
    void setLastScanAge(const std::string& device, std::int64_t ageMs);
    std::uint32_t scanRequests(const std::string& device);
    // The "persist" option of the last AddAndActivateConnection2 ("" when none came).
    std::string lastPersist();

    struct Connection {
        std::string id;
        bool unsaved = false;
        std::uint32_t flags = 0;
        friend bool operator==(const Connection&, const Connection&) = default;
    };
    std::vector<Connection> savedConnections();

private:
    // A method of the mock's control interface; null (and a test failure) on error.
    GVariant* call(const char* method, GVariant* args, const char* replyType);
    std::string callForPath(const char* method, GVariant* args);

    bool ok_ = false;
    std::string error_;
    test::TempDir dir_;
    std::string address_;
    std::optional<test::ScopedEnv> busAddress_;  // DBUS_SYSTEM_BUS_ADDRESS while the bus runs
    pid_t daemon_ = -1;
    pid_t mock_ = -1;
    GDBusConnection* bus_ = nullptr;
};

// A suite sharing one mock, reset before each test.
class NmMockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mock_ = new NmMock(); }
    static void TearDownTestSuite() {
        delete mock_;
        mock_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(mock_->ok()) << mock_->error();
        mock_->reset();
    }
    static inline NmMock* mock_ = nullptr;
};

// The mock's signals reach the back end's own connection a little after the mock answered the
// test, so a test waits (at most five seconds) until the back end shows what the mock was told.
bool Eventually(const std::function<bool()>& done);

}  // namespace tvl::platform::testing
