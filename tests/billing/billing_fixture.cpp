/*
 * Puts every billing test on a logged-in session and holds its teardown back until the background
 * workers have ended.
 */
#include "tests/billing/billing_fixture.h"

#include <json/reader.h>

#include <chrono>
#include <memory>

#include "client/core/worker.h"

namespace tvl::billing::testing {

void BillingTest::SetUp() {
    ServiceTest::SetUp();
    GiveSession();
}

void BillingTest::TearDown() {
    // Comes before the base teardown, so that no worker still runs on what the base takes down. A
    // worker that hangs fails the test after 30 seconds.
    EXPECT_TRUE(core::WaitForWorkers(std::chrono::seconds(30)));
    ServiceTest::TearDown();
}

void WindowTest::SetUp() {
    // The session is set up first, then the window.
    BillingTest::SetUp();
    window_ = ui_.createWindow();
}

std::vector<test::PeerScript> Scripts(const std::vector<std::string>& replies) {
    std::vector<test::PeerScript> scripts;
    for (const std::string& reply : replies) {
        scripts.push_back(test::Answer(reply));
    }
    return scripts;
}

Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

}  // namespace tvl::billing::testing
