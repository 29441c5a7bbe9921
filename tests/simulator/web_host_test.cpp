// The simulator's web pages: what each path answers, and the endpoints file's addresses reaching
// them on loopback, as the client reads that file.
#include "tools/simulator/web_host.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/endpoints.h"
#include "tests/simulator/live_sim.h"

namespace tvl::sim {
namespace {

using namespace testing;

ServiceRequest Get(const std::string& target) {
    ServiceRequest request;
    request.method = "GET";
    request.setTarget(target);
    return request;
}

TEST(WebHostTest, PathsAnswerTheirPages) {
    const struct {
        const char* target;
        int status;
        const char* contains;
    } cases[] = {
        {"/", 200, "TavrinWIFI 公共热点"},
        {"/index.html", 200, "帮助中心"},
        {"/portal/index.html", 200, "欢迎使用 TavrinWIFI"},
        {"/tavrin_pc_video/index.html", 200, "热点视频"},
        {"/tavrinnet/pc/help/index.html", 200, "如何连接热点"},
        {"/speedtest/index.html", 200, "开始测速"},
        {"/speedtest/index.html?alert=1", 200, "alert("},
        {"/tavrinnet/pc/help/other.html", 404, "页面不存在"},
        {"/../etc/passwd", 404, "页面不存在"},
    };
    for (const auto& c : cases) {
        const ServiceAnswer answer = WebHost::Serve(Get(c.target));
        EXPECT_EQ(answer.httpStatus, c.status) << c.target;
        EXPECT_EQ(answer.contentType, "text/html; charset=utf-8") << c.target;
        EXPECT_NE(answer.body.find(c.contains), std::string::npos) << c.target;
    }
    ServiceRequest post = Get("/");
    post.method = "POST";
    EXPECT_EQ(WebHost::Serve(post).httpStatus, 405);
}

TEST(WebHostTest, TheSpeedTestDownloadIsBounded) {
    EXPECT_EQ(WebHost::Serve(Get("/speedtest/data?size=4096")).body.size(), 4096u);
    EXPECT_EQ(WebHost::Serve(Get("/speedtest/data?size=99999999999")).body.size(), 8u << 20);
    EXPECT_EQ(WebHost::Serve(Get("/speedtest/data?size=x")).body.size(), 0u);
}

using WebHostLiveTest = LiveSimTest;

TEST_F(WebHostLiveTest, TheEndpointsFilePointsAtThePagesOnLoopback) {
    const platform::Endpoints e = platform::LoadEndpoints(dir_.path() / "endpoints.ini");
    const std::string site = "http://127.0.0.1:" + std::to_string(sim_->webPort());
    EXPECT_EQ(e.portalUrl, site + "/portal/index.html");
    EXPECT_EQ(e.videoHost, "127.0.0.1:" + std::to_string(sim_->webPort()));
    EXPECT_EQ(e.speedTestUrl, site + "/speedtest/index.html");
    EXPECT_EQ(e.helpUrl, site + "/");
    EXPECT_EQ(e.homeUrl, site + "/");
    for (const char* path : {"/portal/index.html", "/tavrin_pc_video/index.html",
                             "/speedtest/index.html", "/tavrinnet/pc/help/index.html", "/"}) {
        const HttpReply reply = Http(sim_->webPort(), "GET", path);
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_NE(reply.head.find("text/html"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace tvl::sim
