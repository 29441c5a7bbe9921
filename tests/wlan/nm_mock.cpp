#include "tests/wlan/nm_mock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/wlan/nm_loop.h"

extern char** environ;

namespace tvl::platform::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;
using wlan::LoopScope;
using wlan::NmLoop;

constexpr const char* kNmName = "org.freedesktop.NetworkManager";
constexpr const char* kMockPath = "/org/freedesktop";
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

// Starts `args` with stdout to `out` (or /dev/null) and stderr to /dev/null; the child gets
// SIGTERM when this thread goes, so a crashed test leaves nothing running.
pid_t Spawn(const std::vector<std::string>& args, int out) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(out >= 0 ? out : devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::dup2(devNull, STDIN_FILENO);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(devNull);
    return pid;
}

// SIGTERM, and SIGKILL when it has not gone within five seconds.
void Stop(pid_t& pid) {
    if (pid <= 0)
        return;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGTERM);
    pollfd p{pidfd, POLLIN, 0};
    if (pidfd < 0 || ::poll(&p, 1, 5000) <= 0)
        ::kill(pid, SIGKILL);
    if (pidfd >= 0)
        ::close(pidfd);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// The first line `fd` gives within `timeout`.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
}

GVariant* Bytes(const std::string& bytes) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
}

}  // namespace

NmMock::NmMock(bool withNetworkManager) {
    const std::string config = (dir_ / "bus.conf").string();
    std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" << dir_.path().string()
                          << R"(/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    daemon_ =
        Spawn({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"},
              pipeFds[1]);
    ::close(pipeFds[1]);
    address_ = ReadLine(pipeFds[0], std::chrono::seconds(10));
    ::close(pipeFds[0]);
    if (address_.empty()) {
        error_ = "dbus-daemon did not start";
        return;
    }
    busAddress_.emplace("DBUS_SYSTEM_BUS_ADDRESS", address_);

    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus_) {
        error_ = std::string("cannot reach the test bus: ") + error->message;
        g_error_free(error);
        return;
    }
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    ok_ = !withNetworkManager || startNetworkManager();
}

bool NmMock::startNetworkManager() {
    NmLoop loop;
    LoopScope scope(loop);
    bool owned = false;
    const guint watch = g_bus_watch_name_on_connection(
        bus_, kNmName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            *static_cast<bool*>(data) = true;
        },
        nullptr, &owned, nullptr);
    const int log = ::open((dir_ / "mock.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    mock_ = Spawn(
        {"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", NM_MOCK_TEMPLATE}, log);
    if (log >= 0)
        ::close(log);
    loop.runUntil(owned, SteadyClock::now() + std::chrono::seconds(20));
    g_bus_unwatch_name(watch);
    if (!owned)
        error_ = "the NetworkManager mock did not start (python3-dbusmock missing?)";
    return owned;
}

void NmMock::stopNetworkManager() {
    Stop(mock_);
}

NmMock::~NmMock() {
    Stop(mock_);
    if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    Stop(daemon_);
    // The variable comes back and the folder goes with the members.
}

GVariant* NmMock::call(const char* method, GVariant* args, const char* replyType) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, kNmName, kMockPath, kMockInterface, method, args,
                                    replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
        ADD_FAILURE() << "mock " << method << ": " << error->message;
        g_error_free(error);
    }
    return reply;
}

std::string NmMock::callForPath(const char* method, GVariant* args) {
    GVariant* reply = call(method, args, "(s)");
    if (!reply)
        return {};
    const gchar* path = nullptr;
    g_variant_get(reply, "(&s)", &path);
    std::string out = path;
    g_variant_unref(reply);
    return out;
}

void NmMock::reset() {
    if (GVariant* reply = call("Reset", nullptr, nullptr))
        g_variant_unref(reply);
}

void NmMock::freeze() {
    ::kill(mock_, SIGSTOP);
}
void NmMock::thaw() {
    ::kill(mock_, SIGCONT);
}

std::string NmMock::addWirelessDevice(const std::string& iface, const std::string& driver,
                                      const std::string& mac) {
    return callForPath("AddWirelessDevice", g_variant_new("(ssss)", iface.c_str(), iface.c_str(),
                                                          driver.c_str(), mac.c_str()));
}

std::string NmMock::addEthernetDevice(const std::string& iface) {
    return callForPath("AddEthernetDevice",
                       g_variant_new("(ssi)", iface.c_str(), iface.c_str(), 30));
}

std::string NmMock::addNetwork(const std::string& device, const std::string& name,
                               const std::string& ssid, std::uint8_t strength, bool secured,
                               bool adhoc) {
    return callForPath("AddNetwork", g_variant_new("(ss@ayyub)", device.c_str(), name.c_str(),
                                                   Bytes(ssid), static_cast<guchar>(adhoc ? 1 : 2),
                                                   static_cast<guint32>(strength), secured));
}

std::string NmMock::addSavedProfile(const std::string& name, const std::string& ssid,
                                    bool secured) {
    return callForPath("AddSavedProfile",
                       g_variant_new("(s@ayb)", name.c_str(), Bytes(ssid), secured));
}

void NmMock::connectDevice(const std::string& device, const std::string& ap) {
    if (GVariant* reply =
            call("ConnectDevice", g_variant_new("(ss)", device.c_str(), ap.c_str()), nullptr))
        g_variant_unref(reply);
}

void NmMock::setLastScanAge(const std::string& device, std::int64_t ageMs) {
    if (GVariant* reply =
            call("SetLastScan", g_variant_new("(sx)", device.c_str(), static_cast<gint64>(ageMs)),
                 nullptr))
        g_variant_unref(reply);
}

std::uint32_t NmMock::scanRequests(const std::string& device) {
    GVariant* reply = call("ScanRequests", g_variant_new("(s)", device.c_str()), "(u)");
    if (!reply)
        return 0;
    guint32 count = 0;
    g_variant_get(reply, "(u)", &count);
    g_variant_unref(reply);
    return count;
}

std::string NmMock::lastPersist() {
    return callForPath("LastPersist", nullptr);
}

std::vector<NmMock::Connection> NmMock::savedConnections() {
    std::vector<Connection> out;
    GVariant* reply = call("SavedConnections", nullptr, "(a(sbu))");
    if (!reply)
        return out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(sbu))", &iter);
    const gchar* id = nullptr;
    gboolean unsaved = FALSE;
    guint32 flags = 0;
    while (g_variant_iter_loop(iter, "(&sbu)", &id, &unsaved, &flags))
        out.push_back({id, unsaved != FALSE, flags});
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return out;
}

bool Eventually(const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (SteadyClock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace tvl::platform::testing
