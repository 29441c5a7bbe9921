// The current package: the days-left rule at its boundaries on an injected clock, the choice of
// the first network package with a full day left, and the refresh's two messages.
#include "client/billing/current_service.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "tests/billing/billing_fixture.h"
#include "tests/billing/ui_thread.h"

namespace tvl::billing {
namespace {

using namespace std::chrono_literals;

using service::testing::kNow;
using test::Answer;
using test::Ok;
using test::ScriptedPeer;
using testing::BillingTest;

constexpr std::int64_t kDay = 86400;

struct DaysCase {
    const char* name;
    std::int64_t endOffset;  // endTime - now, seconds
    std::int64_t days;
};

// Whole days, cut towards zero: 86399 s gives 0 and 172799 s gives 1. On the past side -1 s also
// gives 0, and -86401 s gives -1, where rounding down would give -2.
const DaysCase kDays[] = {
    {"ExactlyOneDay", kDay, 1},
    {"OneSecondShort", kDay - 1, 0},
    {"TenHours", 10 * 3600, 0},
    {"NowExactly", 0, 0},
    {"OneSecondPast", -1, 0},
    {"OneDayPast", -kDay, -1},
    {"JustOverOneDayPast", -kDay - 1, -1},
    {"TwoDaysPast", -2 * kDay, -2},
    {"AlmostTwoDays", 2 * kDay - 1, 1},
    {"TenDays", 10 * kDay, 10},
};

class DaysLeftRule : public ::testing::TestWithParam<DaysCase> {};

TEST_P(DaysLeftRule, TruncatesTowardsZero) {
    EXPECT_EQ(DaysLeft(kNow + GetParam().endOffset, kNow), GetParam().days);
}

INSTANTIATE_TEST_SUITE_P(Packages, DaysLeftRule, ::testing::ValuesIn(kDays),
                         platform::testing::CaseName<DaysCase>);

TEST(DaysLeftRule, EndsOfTheRangeDoNotWrap) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // kMin alone is -106751991167300 whole days. The expected result lies 19884 days lower, which
    // is the share of kNow, so the true difference does not fit in int64_t and must not be
    // computed by plain subtraction.
    EXPECT_EQ(DaysLeft(kMin, kNow), -106751991187184);
    EXPECT_GT(DaysLeft(kMax, -kNow), 0);
    EXPECT_EQ(DaysLeft(kMax, kMin), 213503982334601);  // (2^64 - 1) / 86400
    // The same distance with the opposite sign; the result is symmetric because it is cut towards
    // zero.
    EXPECT_EQ(DaysLeft(kMin, kMax), -213503982334601);
}

// An element of "allServices".
std::string Service(int type, const std::string& endTime, int serviceId, bool autoPay,
                    const std::string& name) {
    // The end time is passed as text and pasted in unquoted, so a test can write numbers no
    // int64_t formatting would give, such as one ending in ".75".
    return R"({"serviceId":)" + std::to_string(serviceId) + R"(,"endTime":)" + endTime +
           R"(,"autoPay":)" + (autoPay ? "true" : "false") +
           R"(,"serviceInfo":{"appProductType":)" + std::to_string(type) + R"(,"name":")" + name +
           R"("}})";
}

// The caller joins several elements with commas itself; an empty string makes a valid answer with
// no packages.
std::string Services(const std::string& elements) {
    return Ok(R"({"status":200,"data":{"allServices":[)" + elements + "]}}");
}

class CurrentService : public BillingTest {
protected:
    // Runs QueryCurrentService against one answer, with the wall clock at kNow.
    bool Query(const std::string& reply, std::int64_t& endTime) {
        // The peer lives for this call only and answers one request, so its requests are copied to
        // requests_ before it goes away.
        ScriptedPeer billing({Answer(reply)});
        service::WorkerEnv env = EnvFor(nullptr, nullptr, nullptr, &billing);
        // Replaces the environment's clock by the fixture's, which a test can advance between two
        // queries.
        env.clock = &clock_;
        const bool found = QueryCurrentService(ctx(), env, endTime);
        requests_ = billing.requests();
        return found;
    }

    platform::VirtualClock clock_{kNow};
    std::vector<ScriptedPeer::Request> requests_;
};

// Runs the day table again through the whole query, to show that the choice of a package follows
// the same rule as DaysLeft.
class DaysLeftBoundary : public CurrentService, public ::testing::WithParamInterface<DaysCase> {};

TEST_P(DaysLeftBoundary, APackageIsCurrentFromOneFullDayLeft) {
    const std::int64_t end = kNow + GetParam().endOffset;
    std::int64_t out = 12345;
    const bool found = Query(Services(Service(4, std::to_string(end), 77, true, "月卡")), out);
    EXPECT_EQ(found, GetParam().days > 0);
    // The output has two meanings: the end time when a package is current, otherwise the day count
    // of the rejected one. "OneDayPast" leaves -1 and "OneSecondShort" leaves 0. The starting
    // 12345 shows that it is written either way.
    EXPECT_EQ(out, found ? end : GetParam().days);
    EXPECT_EQ(ctx().hasService.get(), found);
    EXPECT_EQ(ctx().serviceId.get(), found ? 77 : 0);
}

INSTANTIATE_TEST_SUITE_P(Packages, DaysLeftBoundary, ::testing::ValuesIn(kDays),
                         platform::testing::CaseName<DaysCase>);

// The same answer is judged twice. At kNow 86400 s remain, which is one day; one second later
// 86399 s remain, which is none.
TEST_F(CurrentService, TheClockDecides) {
    const std::string reply = Services(Service(4, std::to_string(kNow + kDay), 5, false, "x"));
    std::int64_t out = 0;
    EXPECT_TRUE(Query(reply, out));
    clock_.advance(std::chrono::seconds(1));
    EXPECT_FALSE(Query(reply, out));
    EXPECT_EQ(out, 0);
}

// Order in the answer decides, not the length of the package: the first has ten hours and is
// passed over, the second has ten days and is taken, and the third is ignored although it ends
// later.
TEST_F(CurrentService, TheFirstWithAFullDayWins) {
    std::int64_t out = 0;
    const std::int64_t tenDays = kNow + 10 * kDay;
    ASSERT_TRUE(Query(Services(Service(4, std::to_string(kNow + 10 * 3600), 1, false, "short") +
                               "," + Service(4, std::to_string(tenDays), 2, true, "long") + "," +
                               Service(4, std::to_string(kNow + 20 * kDay), 3, false, "later")),
                      out));
    EXPECT_EQ(out, tenDays);
    EXPECT_EQ(ctx().serviceId.get(), 2);
    EXPECT_TRUE(ctx().autoPay.get());
    EXPECT_EQ(ctx().serviceName.get(), "long");
    EXPECT_TRUE(ctx().hasService.get());
}

// With a wrapping subtraction this end time would turn into a huge positive number of days, and
// the package would be taken as current.
TEST_F(CurrentService, AnEndTimeAtTheBottomOfTheRangeIsNoCurrentPackage) {
    std::int64_t out = 0;
    EXPECT_FALSE(Query(Services(Service(4, "-9223372036854775808", 77, true, "x")), out));
    EXPECT_LT(out, 0);
    EXPECT_FALSE(ctx().hasService.get());
    EXPECT_FALSE(ctx().autoPay.get());
}

// Type 3 is ignored even with 300 days left. The output still changes from 99 to 0, so it is reset
// even when no package qualifies.
TEST_F(CurrentService, OnlyNetworkPackagesCount) {
    std::int64_t out = 99;
    EXPECT_FALSE(
        Query(Services(Service(3, std::to_string(kNow + 300 * kDay), 1, true, "video")), out));
    EXPECT_EQ(out, 0);  // no package of type 4 seen
    EXPECT_FALSE(ctx().hasService.get());
    EXPECT_EQ(ctx().serviceName.get(), "");
}

// The first element has three days left but no serviceInfo, and the second has a null one. Neither
// may stop the search or be chosen, so service 3 is found.
TEST_F(CurrentService, ElementsWithoutInfoAreSkipped) {
    std::int64_t out = 0;
    const std::int64_t end = kNow + 3 * kDay;
    EXPECT_TRUE(Query(Services(R"({"serviceId":1,"endTime":)" + std::to_string(end) +
                               R"(},{"serviceId":2,"serviceInfo":null},)" +
                               Service(4, std::to_string(end), 3, false, "ok")),
                      out));
    EXPECT_EQ(ctx().serviceId.get(), 3);
}

TEST_F(CurrentService, ARealEndTimeCountsByItsWholePart) {
    std::int64_t out = 0;
    EXPECT_TRUE(
        Query(Services(Service(4, std::to_string(kNow + kDay) + ".75", 4, false, "r")), out));
    EXPECT_EQ(out, kNow + kDay);
}

// With nothing current, each expired network package overwrites the count, so -5 from the first
// gives way to -2 from the second. The third has nine days left but is of type 3, so it neither
// counts as current nor changes the output.
TEST_F(CurrentService, TheLastExpiredPackageLeavesItsDayCount) {
    std::int64_t out = 0;
    EXPECT_FALSE(Query(Services(Service(4, std::to_string(kNow - 5 * kDay), 1, false, "a") + "," +
                                Service(4, std::to_string(kNow - 2 * kDay), 2, false, "b") + "," +
                                Service(3, std::to_string(kNow + 9 * kDay), 3, false, "c")),
                       out));
    EXPECT_EQ(out, -2);
}

struct Unanswered {
    const char* name;
    std::string reply;
};

// Different ways of getting no usable answer: a refusal whose data is well formed, data absent or
// null, a body that is not JSON, and an HTTP error.
const Unanswered kUnanswered[] = {
    {"Refused", Ok(R"({"status":401,"message":"no","data":{"allServices":[]}})")},
    {"NoData", Ok(R"({"status":200})")},
    {"NullData", Ok(R"({"status":200,"data":null})")},
    {"NotJson", Ok("garbage")},
    {"HttpError", test::HttpReply(500, "")},
};

class CurrentServiceUnanswered : public CurrentService,
                                 public ::testing::WithParamInterface<Unanswered> {};

TEST_P(CurrentServiceUnanswered, KeepsWhatTheContextKnew) {
    std::int64_t out = 0;
    // A good query first fills the context, so that there is something to lose.
    ASSERT_TRUE(Query(Services(Service(4, std::to_string(kNow + 5 * kDay), 8, true, "kept")), out));
    // Set against the stored answer's true, so that a failed query which applied the earlier
    // package again would show.
    ctx().autoPay = false;
    out = 42;
    EXPECT_FALSE(Query(GetParam().reply, out));
    // Only the output is reset; the context stays as it was. A caller therefore cannot tell from
    // hasService alone that the latest query succeeded.
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(ctx().hasService.get());  // never cleared
    EXPECT_EQ(ctx().serviceId.get(), 8);
    EXPECT_EQ(ctx().serviceName.get(), "kept");
    EXPECT_FALSE(ctx().autoPay.get());
}

INSTANTIATE_TEST_SUITE_P(Packages, CurrentServiceUnanswered, ::testing::ValuesIn(kUnanswered),
                         platform::testing::CaseName<Unanswered>);

TEST_F(CurrentService, TheRequestCarriesBlockDInItsOrder) {
    std::int64_t out = 0;
    // The result does not matter here; an empty list is enough to have the request sent and
    // recorded.
    Query(Services(""), out);
    ASSERT_EQ(requests_.size(), 1u);
    const std::string& bytes = requests_[0].bytes;
    EXPECT_TRUE(bytes.starts_with("GET /api2/product/user/all HTTP/1.1\r\n")) << bytes;
    const auto id = bytes.find("X-CLIENT-ID: ");
    const auto node = bytes.find("X-Proxy-Node: node-a\r\n");
    const auto auth = bytes.find("Authorization: APIV3 ");
    // Presence is asserted first, because a header that is not found has the position npos, the
    // largest value, and could pass the comparisons below.
    ASSERT_NE(id, std::string::npos);
    ASSERT_NE(node, std::string::npos);
    ASSERT_NE(auth, std::string::npos);
    EXPECT_LT(id, node);
    EXPECT_LT(node, auth);
}

// Adds the message loop that RefreshServiceAsync needs for its report; the tests below build their
// own peer and environment and do not use Query.
class RefreshService : public CurrentService {
protected:
    testing::UiThread ui_;
};

TEST_F(RefreshService, PostsTheSameResultToTheWindowAndItsOwner) {
    const std::int64_t end = kNow + 30 * kDay;
    ScriptedPeer billing({Answer(Services(Service(4, std::to_string(end), 9, false, "m")))});
    env_ = EnvFor(nullptr, nullptr, nullptr, &billing);
    env_.clock = &clock_;
    const platform::WindowId window = ui_.createWindow();
    const platform::WindowId owner = ui_.createWindow();
    RefreshServiceAsync(ctx(), env_, window, owner);
    // Each window is waited for separately, so the test does not depend on which of them gets its
    // message first.
    ASSERT_TRUE(ui_.waitFor(owner, core::UM_SERVICES_RESULT));
    ASSERT_TRUE(ui_.waitFor(window, core::UM_SERVICES_RESULT));
    for (platform::WindowId w : {window, owner}) {
        const auto got = ui_.of(w, core::UM_SERVICES_RESULT);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].wParam, 1u);
        // For a current package lParam carries its end time, the same value QueryCurrentService
        // writes to its output.
        EXPECT_EQ(got[0].lParam, end);
        EXPECT_FALSE(got[0].hasText);
    }
}

TEST_F(RefreshService, AWindowWithoutOwnerGetsItsOneMessage) {
    ScriptedPeer billing({Answer(Services(""))});
    env_ = EnvFor(nullptr, nullptr, nullptr, &billing);
    env_.clock = &clock_;
    const platform::WindowId window = ui_.createWindow();
    // An owner of 0 means that there is no second window to tell.
    RefreshServiceAsync(ctx(), env_, window, 0);
    ASSERT_TRUE(ui_.waitFor(window, core::UM_SERVICES_RESULT));
    // Once the workers have ended nothing more can be posted, and drain then takes in what is
    // still queued. Only after both does a count of one prove that no second message was sent.
    ASSERT_TRUE(core::WaitForWorkers(30s));
    ui_.drain();
    const auto got = ui_.of(window, core::UM_SERVICES_RESULT);
    ASSERT_EQ(got.size(), 1u);
    // Without any package both parameters are 0: not found, and a day count of zero.
    EXPECT_EQ(got[0].wParam, 0u);
    EXPECT_EQ(got[0].lParam, 0);
}

}  // namespace
}  // namespace tvl::billing
