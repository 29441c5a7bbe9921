// The sub-account calls: exact bodies (values unescaped), the verification id carried from the
// code to the bind, the failure texts, and the share-info worker's two messages.
#include "client/billing/share.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "tests/billing/billing_fixture.h"
#include "tests/billing/ui_thread.h"

namespace tvl::billing {
namespace {

using namespace std::chrono_literals;

using test::Answer;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;
using testing::BillingTest;

using Share = testing::WindowTest;

TEST_F(Share, TheCodesIdGoesWithTheNextBind) {
    ScriptedPeer network(
        {Answer(Ok(R"({"status":200,"data":{"id":"V-17"}})")), Answer(Ok(R"({"status":200})"))});
    env_ = EnvFor(nullptr, &network);
    RequestShareCodeAsync(ctx(), env_, "13600136000", window_);
    EXPECT_EQ(ctx().shareTarget.get(), "13600136000");
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SHARE_CODE_RESULT));
    EXPECT_EQ(ctx().shareVerifyId.get(), "V-17");
    BindShareUserAsync(ctx(), env_, "13600136000", "482913", window_);
    EXPECT_EQ(ctx().shareVerifyCode.get(), "482913");
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SHARE_BIND_RESULT));

    for (std::uint32_t id : {core::UM_SHARE_CODE_RESULT, core::UM_SHARE_BIND_RESULT}) {
        const auto got = ui_.of(window_, id);
        EXPECT_EQ(got[0].wParam, 1u);
        EXPECT_TRUE(got[0].hasText);
        EXPECT_EQ(got[0].text, "");
    }
    const auto requests = network.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].bytes.starts_with("POST /api/client/validbindshareuser HTTP/1.1\r\n"));
    EXPECT_EQ(test::BodyOf(requests[0].bytes), "mobile=13600136000");
    EXPECT_TRUE(requests[1].bytes.starts_with("POST /api/client/bindshareuser HTTP/1.1\r\n"));
    EXPECT_EQ(test::BodyOf(requests[1].bytes), "mobile=13600136000&validid=V-17&validcode=482913");
}

struct CallCase {
    const char* name;
    std::function<void(core::ClientContext&, const service::WorkerEnv&, platform::WindowId)> start;
    std::uint32_t message;
    const char* path;
    const char* body;
};

const CallCase kCalls[] = {
    {"Code",
     [](core::ClientContext& c, const service::WorkerEnv& e, platform::WindowId w) {
         RequestShareCodeAsync(c, e, "136 0&x", w);
     },
     core::UM_SHARE_CODE_RESULT, "/api/client/validbindshareuser", "mobile=136 0&x"},
    {"Bind",
     [](core::ClientContext& c, const service::WorkerEnv& e, platform::WindowId w) {
         c.shareVerifyId = "id+1";
         BindShareUserAsync(c, e, "136%20", "12 34", w);
     },
     core::UM_SHARE_BIND_RESULT, "/api/client/bindshareuser",
     "mobile=136%20&validid=id+1&validcode=12 34"},
    {"Unbind",
     [](core::ClientContext& c, const service::WorkerEnv& e, platform::WindowId w) {
         UnbindShareUserAsync(c, e, "42", w);
     },
     core::UM_SHARE_UNBIND_RESULT, "/api/client/unbindshareuser", "child_uid=42"},
};

struct ReplyCase {
    const char* name;
    std::string reply;
    bool ok;
    const char* text;
};

// A refusal shows server name, message and status, as in APP服务器:子账号已满(403). Text that is not JSON
// has neither message nor status and ends in (0). An HTTP error and a redirect both count as a
// server that cannot be reached.
const ReplyCase kReplies[] = {
    {"Success", Ok(R"({"status":200,"data":{"id":"v"}})"), true, ""},
    {"Refused", Ok(R"({"status":403,"message":"子账号已满"})"), false, "APP服务器:子账号已满(403)"},
    {"Unreachable", HttpReply(500, ""), false, "[APP服务器]无法连接或连接超时"},
    {"RedirectNotFollowed", HttpReply(302, "", "Location: /x\r\n"), false,
     "[APP服务器]无法连接或连接超时"},
    {"NotJson", Ok("nope"), false, "APP服务器:(0)"},
};

class ShareCall : public Share,
                  public ::testing::WithParamInterface<std::tuple<CallCase, ReplyCase>> {};

TEST_P(ShareCall, SendsItsBodyAndPostsFlagAndText) {
    const auto& [call, reply] = GetParam();
    ScriptedPeer network({Answer(reply.reply)});
    env_ = EnvFor(nullptr, &network);
    call.start(ctx(), env_, window_);
    ASSERT_TRUE(ui_.waitFor(window_, call.message));
    const auto got = ui_.of(window_, call.message);
    EXPECT_EQ(got[0].wParam, reply.ok ? 1u : 0u);
    EXPECT_TRUE(got[0].hasText);
    EXPECT_EQ(got[0].text, reply.text);

    const std::string request = network.requests().at(0).bytes;
    EXPECT_TRUE(request.starts_with(std::string("POST ") + call.path + " HTTP/1.1\r\n")) << request;
    EXPECT_EQ(test::BodyOf(request), call.body);
    EXPECT_EQ(test::HeaderOf(request, "Content-Type"),
              "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_TRUE(test::HeaderOf(request, "Authorization").starts_with("APIV3 "));
}

// Joins both names, as in CodeSuccess or UnbindNotJson. GoogleTest needs the results to be unique
// and made of letters, digits and underscores.
std::string ShareCallName(const ::testing::TestParamInfo<std::tuple<CallCase, ReplyCase>>& p) {
    return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
}

INSTANTIATE_TEST_SUITE_P(SubAccounts, ShareCall,
                         ::testing::Combine(::testing::ValuesIn(kCalls),
                                            ::testing::ValuesIn(kReplies)),
                         ShareCallName);

TEST_F(Share, AFailedCodeKeepsTheEarlierVerificationId) {
    ctx().shareVerifyId = "old";
    ScriptedPeer network({Answer(Ok(R"({"status":400,"message":"m","data":{"id":"new"}})"))});
    env_ = EnvFor(nullptr, &network);
    RequestShareCodeAsync(ctx(), env_, "13600136000", window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SHARE_CODE_RESULT));
    EXPECT_EQ(ctx().shareVerifyId.get(), "old");
}

// Expected back character for character, so the worker must post the body as received and not JSON
// it has written out again.
const std::string kShareAnswer =
    R"({"status":200,"message":"","data":{"userPackageType":1,"shareCount":1,)"
    R"("shareuserlist":[{"childMobile":"13600136000","childUid":10004}]}})";

TEST_F(Share, InfoPostsTheWholeAnswerThenTheServices) {
    ScriptedPeer network({Answer(Ok(kShareAnswer))});
    ScriptedPeer billing({Answer(Ok(R"({"status":200,"data":{"allServices":[]}})"))});
    env_ = EnvFor(nullptr, &network, nullptr, &billing);
    const platform::WindowId other = ui_.createWindow();
    QueryShareInfoAsync(ctx(), env_, window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SERVICES_RESULT));
    EXPECT_EQ(ui_.idsOf(window_),
              (std::vector<std::uint32_t>{core::UM_SHARE_INFO_RESULT, core::UM_SERVICES_RESULT}));
    const auto info = ui_.of(window_, core::UM_SHARE_INFO_RESULT);
    EXPECT_EQ(info[0].wParam, 1u);
    EXPECT_EQ(info[0].text, kShareAnswer);
    EXPECT_EQ(ui_.of(window_, core::UM_SERVICES_RESULT)[0].wParam, 0u);
    EXPECT_TRUE(ui_.idsOf(other).empty());

    // A POST without a body: neither content type nor length.
    const std::string request = network.requests().at(0).bytes;
    EXPECT_TRUE(request.starts_with("POST /api/client/mysharepackageInfo HTTP/1.1\r\n")) << request;
    EXPECT_EQ(test::HeaderOf(request, "Content-Type"), "");
    EXPECT_EQ(test::HeaderOf(request, "Content-Length"), "");
    EXPECT_EQ(test::BodyOf(request), "");
}

TEST_F(Share, RefusedInfoPostsZeroWithoutTextAndStillTheServices) {
    ScriptedPeer network({Answer(Ok(R"({"status":401,"message":"用户验证失败"})"))});
    ScriptedPeer billing({Answer(HttpReply(500, ""))});
    env_ = EnvFor(nullptr, &network, nullptr, &billing);
    QueryShareInfoAsync(ctx(), env_, window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SERVICES_RESULT));
    const auto info = ui_.of(window_, core::UM_SHARE_INFO_RESULT);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].wParam, 0u);
    EXPECT_EQ(info[0].lParam, 0);
    EXPECT_FALSE(info[0].hasText);
}

}  // namespace
}  // namespace tvl::billing
