// What the billing unit tests share: a logged-in context on the service-call fixture (scripted
// peers, test key, fixed wall clock), the environment a test hands its starters, workers waited
// for after each test, and small builders of peer scripts and JSON values.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "tests/billing/ui_thread.h"
#include "tests/service/service_fixture.h"

namespace tvl::billing::testing {

class BillingTest : public service::testing::ServiceTest {
protected:
    void SetUp() override;     // ServiceTest's, then GiveSession()
    void TearDown() override;  // waits for the workers

    service::WorkerEnv env_;  // what the test hands the starters (EnvFor its peers)
};

// The same with the test thread's message loop and one window to report to (the personal
// center, say).
class WindowTest : public BillingTest {
protected:
    void SetUp() override;

    UiThread ui_;
    platform::WindowId window_ = 0;
};

// One connection script per reply, each answering one request (every service request opens its
// own connection).
std::vector<test::PeerScript> Scripts(const std::vector<std::string>& replies);

// The JSON value of `text`; fails the test when it is not JSON.
Json::Value ParseJson(const std::string& text);

}  // namespace tvl::billing::testing
