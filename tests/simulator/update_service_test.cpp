// The simulated update service: the handlers on a virtual clock (versions, file lists, files,
// publishing, the admin calls), then over loopback (endpoints, the server list with dead
// entries, faults, the request log).
#include <gtest/gtest.h>

#include "client/service/crypto/crypto.h"
#include "tests/simulator/live_sim.h"
#include "tools/simulator/json_util.h"
#include "tools/simulator/update_service.h"

namespace tvl::sim {
namespace {

using namespace testing;
using namespace std::string_literals;

class UpdateHandlerTest : public ::testing::Test {
protected:
    UpdateHandlerTest() : service_([this] { return now_; }, std::nullopt) {
        std::string error;
        EXPECT_TRUE(service_.loadSeed(Json::Value(), &error)) << error;
    }

    ServiceAnswer call(HostId host, const std::string& method, const std::string& target,
                       const std::string& body = {}) {
        ServiceRequest request;
        request.method = method;
        request.setTarget(target);
        request.body = body;
        return service_.handle(host, request);
    }
    ServiceAnswer adminCall(const std::string& method, const std::string& target,
                            const std::string& body = {}) {
        ServiceRequest request;
        request.method = method;
        request.setTarget(target);
        request.body = body;
        return service_.admin(request);
    }
    Json::Value publish(const std::string& body) {
        const ServiceAnswer answer = adminCall("POST", "/admin/update/publish", body);
        EXPECT_EQ(answer.httpStatus, 200) << answer.body;
        return JsonOf(answer.body);
    }
    std::string versions(const std::string& channel, HostId host = HostId::Upd1) {
        return call(host, "POST", "/getversion", "key=" + channel).body;
    }
    ServiceAnswer get(const std::string& target, HostId host = HostId::Upd1) {
        return call(host, "GET", target);
    }

    std::int64_t now_ = 1767225600;  // 2026-01-01 00:00:00 UTC
    UpdateService service_;
};

TEST_F(UpdateHandlerTest, ShippedChannelMatchesAFreshInstallation) {
    EXPECT_EQ(versions("1.0"), "1.3.0210.0|1.0.0.0|当前已是最新版本");
    EXPECT_EQ(versions("1.0", HostId::Upd2), versions("1.0"));
    EXPECT_EQ(get("/update/1.0/FileList.ini").body,
              "[Version]\r\nDefaultver=1.3.0210.0\r\nmustver=1.0.0.0\r\n\r\n[MustList]\r\n"
              "\r\n[DefaultList]\r\n");
    // Not signed without a key.
    EXPECT_EQ(get("/update/1.0/FileList.ini.sig").httpStatus, 404);
    EXPECT_EQ(call(HostId::Upd1, "POST", "/getversion", "key=2.0").httpStatus, 404);
    EXPECT_EQ(call(HostId::Upd1, "GET", "/getversion").httpStatus, 405);
    EXPECT_EQ(call(HostId::Update, "GET", "/getser").httpStatus, 405);
    EXPECT_EQ(call(HostId::Update, "POST", "/getversion", "key=1.0").httpStatus, 404);
    EXPECT_EQ(get("/update/2.0/FileList.ini").httpStatus, 404);
}

TEST_F(UpdateHandlerTest, PublishedReleaseIsListedAndServed) {
    // "hello" and "" are the digest's well-known vectors.
    const Json::Value channel = publish(R"({"channel": "1.0", "defaultver": "2.0.0.0",
        "mustver": "1.1.0.0", "notes": "新界面@修复问题",
        "files": [{"key": "tavrinnet", "set": "must", "base64": "aGVsbG8=",
                   "time": "2026-12-31 23:59:58"},
                  {"key": "skin\\tray.png", "size": 70000, "seed": 7},
                  {"key": "empty.dat", "set": "default"}]})");
    EXPECT_EQ(versions("1.0"), "2.0.0.0|1.1.0.0|新界面@修复问题");
    const std::string expectedMd5 = Md5Text(SeededBytes(7, 70000));
    std::string upper = expectedMd5;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(get("/update/1.0/FileList.ini").body,
              "[Version]\r\nDefaultver=2.0.0.0\r\nmustver=1.1.0.0\r\n\r\n[MustList]\r\n"
              "tavrinnet=5D41402ABC4B2A76B9719D911017C5922026-12-31 23:59:58\r\n\r\n"
              "[DefaultList]\r\nskin\\tray.png=" +
                  upper + LocalTimeText(now_) +
                  "\r\n"
                  "empty.dat=D41D8CD98F00B204E9800998ECF8427E" +
                  LocalTimeText(now_) + "\r\n");
    EXPECT_EQ(get("/update/1.0/tavrinnet").body, "hello");
    EXPECT_EQ(get("/update/1.0/tavrinnet").contentType, "application/octet-stream");
    EXPECT_EQ(get("/update/1.0/skin%5Ctray.png", HostId::Upd2).body, SeededBytes(7, 70000));
    EXPECT_EQ(get("/update/1.0/empty.dat").httpStatus, 200);
    EXPECT_EQ(get("/update/1.0/empty.dat").body, "");
    EXPECT_EQ(get("/update/1.0/missing").httpStatus, 404);
    EXPECT_EQ(channel["files"][1]["md5"].asString(), expectedMd5);
    EXPECT_EQ(channel["files"][1]["size"].asInt(), 70000);
    // Seeded bytes are reproducible and differ per seed.
    EXPECT_EQ(SeededBytes(7, 13), SeededBytes(7, 13));
    EXPECT_NE(SeededBytes(7, 13), SeededBytes(8, 13));
    // A second publish replaces the release; versions left out are kept.
    publish(R"({"channel": "1.0", "defaultver": "2.0.0.1"})");
    EXPECT_EQ(versions("1.0"), "2.0.0.1|1.1.0.0|新界面@修复问题");
    EXPECT_EQ(get("/update/1.0/tavrinnet").httpStatus, 404);
    // A new channel starts from the shipped versions.
    publish(R"({"channel": "beta", "mustver": "9"})");
    EXPECT_EQ(versions("beta"), "1.3.0210.0|9|当前已是最新版本");
}

struct AddressCase {
    const char* name;
    const char* key;
    const char* target;  // after "/update/1.0/"
    int status;
};

class UpdateAddressTest : public UpdateHandlerTest,
                          public ::testing::WithParamInterface<AddressCase> {};

TEST_P(UpdateAddressTest, OnlyTheFirstSpaceBecomesAPlus) {
    Json::Value release = JsonOf(R"({"files": [{"base64": "eA=="}]})");
    release["files"][0]["key"] = GetParam().key;
    publish(WriteJson(release));
    const ServiceAnswer answer = get(std::string("/update/1.0/") + GetParam().target);
    EXPECT_EQ(answer.httpStatus, GetParam().status);
    EXPECT_EQ(answer.body == "x", GetParam().status == 200);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAddressTest,
    ::testing::Values(AddressCase{"OneSpace", "a b.txt", "a+b.txt", 200},
                      AddressCase{"OneSpaceEscapedPlus", "a b.txt", "a%2Bb.txt", 200},
                      AddressCase{"OneSpaceLeft", "a b.txt", "a%20b.txt", 404},
                      AddressCase{"TwoSpaces", "a b c.txt", "a+b%20c.txt", 200},
                      AddressCase{"TwoSpacesBothPlus", "a b c.txt", "a+b+c.txt", 404},
                      AddressCase{"BackslashRaw", "skin\\x.png", "skin\\x.png", 200},
                      AddressCase{"BackslashEscaped", "skin\\x.png", "skin%5Cx.png", 200},
                      AddressCase{"BackslashAsSlash", "skin\\x.png", "skin/x.png", 200},
                      AddressCase{"Hostile", "..\\..\\etc\\x", "..%5C..%5Cetc%5Cx", 200},
                      AddressCase{"QuestionMark", "what?.txt", "what?.txt", 200},
                      AddressCase{"CaseMatters", "Readme.txt", "readme.txt", 404}),
    [](const auto& row) { return row.param.name; });

struct RefusalCase {
    const char* name;
    const char* release;
};

class UpdatePublishRefusalTest : public UpdateHandlerTest,
                                 public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UpdatePublishRefusalTest, LeavesTheReleaseAsItWas) {
    const std::string before = get("/update/1.0/FileList.ini").body;
    const ServiceAnswer answer = adminCall("POST", "/admin/update/publish", GetParam().release);
    EXPECT_EQ(answer.httpStatus, 400) << answer.body;
    EXPECT_FALSE(JsonOf(answer.body)["error"].asString().empty());
    EXPECT_EQ(get("/update/1.0/FileList.ini").body, before);
    EXPECT_EQ(versions("1.0"), "1.3.0210.0|1.0.0.0|当前已是最新版本");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatePublishRefusalTest,
    ::testing::Values(
        RefusalCase{"KeyWithEquals", R"({"defaultver": "2", "files": [{"key": "a=b"}]})"},
        RefusalCase{"EmptyKey", R"({"defaultver": "2", "files": [{"key": ""}]})"},
        RefusalCase{"KeyLikeASection", R"({"defaultver": "2", "files": [{"key": "[x]"}]})"},
        RefusalCase{"KeyWithLineBreak", R"({"defaultver": "2", "files": [{"key": "a\nb"}]})"},
        RefusalCase{"KeyWithBlankEnd", R"({"defaultver": "2", "files": [{"key": "a "}]})"},
        RefusalCase{"BadSet", R"({"defaultver": "2", "files": [{"key": "a", "set": "x"}]})"},
        RefusalCase{"BothContents",
                    R"({"defaultver": "2", "files": [{"key": "a", "base64": "", "size": 1}]})"},
        RefusalCase{"BadBase64", R"({"defaultver": "2", "files": [{"key": "a", "base64": "%"}]})"},
        RefusalCase{"TooLarge",
                    R"({"defaultver": "2", "files": [{"key": "a", "size": 999999999}]})"},
        RefusalCase{"UnknownFileMember",
                    R"({"defaultver": "2", "files": [{"key": "a", "bas64": "eA=="}]})"},
        RefusalCase{"TwiceInOneSet", R"({"defaultver": "2", "files": [{"key": "a b"},
                    {"key": "a+b", "base64": "eA=="}]})"},
        RefusalCase{"BothSetsOtherBytes", R"({"defaultver": "2", "files": [{"key": "a"},
                    {"key": "a", "set": "must", "base64": "eA=="}]})"},
        RefusalCase{"BarInVersion", R"({"defaultver": "2|3"})"},
        RefusalCase{"BarInNotes", R"({"defaultver": "2", "notes": "a|b"})"},
        RefusalCase{"ChannelPath", R"({"channel": "../1.0", "defaultver": "2"})"},
        RefusalCase{"UnknownMember", R"({"defaultver": "2", "version": "3"})"},
        RefusalCase{"NotAnObject", "[1]"}),
    [](const auto& row) { return row.param.name; });

TEST_F(UpdateHandlerTest, SameFileInBothSetsIsOneAddress) {
    publish(R"({"files": [{"key": "a", "set": "must", "base64": "eA=="},
                          {"key": "a", "set": "default", "base64": "eA=="}]})");
    const std::string list = get("/update/1.0/FileList.ini").body;
    EXPECT_NE(list.find("[MustList]\r\na=9DD4E461268C8034F5C8564E155C67A6"), std::string::npos);
    EXPECT_NE(list.find("[DefaultList]\r\na=9DD4E461268C8034F5C8564E155C67A6"), std::string::npos);
    EXPECT_EQ(get("/update/1.0/a").body, "x");
}

TEST_F(UpdateHandlerTest, RawListIsServedVerbatimUntilCleared) {
    const std::string raw = "[DefaultList]\nx=notadigest\n\0junk"s;
    Json::Value body(Json::objectValue);
    body["text"] = raw;
    EXPECT_EQ(adminCall("POST", "/admin/update/filelist-raw", WriteJson(body)).httpStatus, 200);
    EXPECT_EQ(get("/update/1.0/FileList.ini").body, raw);
    EXPECT_EQ(get("/update/1.0/FileList.ini", HostId::Upd2).body, raw);
    // Versions are not touched.
    EXPECT_EQ(versions("1.0"), "1.3.0210.0|1.0.0.0|当前已是最新版本");
    EXPECT_EQ(adminCall("POST", "/admin/update/filelist-raw", R"({"clear": true})").httpStatus,
              200);
    EXPECT_EQ(get("/update/1.0/FileList.ini").body.rfind("[Version]", 0), 0u);
    EXPECT_EQ(adminCall("POST", "/admin/update/filelist-raw", R"({"channel": "x", "text": ""})")
                  .httpStatus,
              404);
    EXPECT_EQ(adminCall("POST", "/admin/update/filelist-raw", "{}").httpStatus, 400);
}

TEST_F(UpdateHandlerTest, WrongMd5AltersTheBytesOfOneServer) {
    publish(R"({"files": [{"key": "a.bin", "base64": "AAEC"}, {"key": "e"}]})");
    const std::string listBefore = get("/update/1.0/FileList.ini").body;
    EXPECT_EQ(adminCall("POST", "/admin/update/wrong-md5", R"({"key": "a.bin", "server": "upd1"})")
                  .httpStatus,
              200);
    adminCall("POST", "/admin/update/wrong-md5", R"({"key": "e"})");
    // The list keeps the true digest; upd1 sends other bytes of the same length.
    EXPECT_EQ(get("/update/1.0/FileList.ini").body, listBefore);
    EXPECT_EQ(get("/update/1.0/a.bin", HostId::Upd1).body, "\xff\x01\x02");
    EXPECT_EQ(get("/update/1.0/a.bin", HostId::Upd2).body, std::string("\x00\x01\x02", 3));
    EXPECT_NE(Md5Text(get("/update/1.0/e", HostId::Upd2).body), Md5Text(""));
    adminCall("POST", "/admin/update/wrong-md5", R"({"key": "a.bin", "on": false})");
    EXPECT_EQ(get("/update/1.0/a.bin", HostId::Upd1).body, std::string("\x00\x01\x02", 3));
    EXPECT_EQ(adminCall("POST", "/admin/update/wrong-md5", R"({"key": "zzz"})").httpStatus, 404);
    EXPECT_EQ(adminCall("POST", "/admin/update/wrong-md5", R"({"key": "e", "server": "upd3"})")
                  .httpStatus,
              400);
}

TEST_F(UpdateHandlerTest, ResetBringsBackTheSeed) {
    Json::Value seed = JsonOf(R"({"channels": [{"channel": "2.0", "defaultver": "2.0.0.0",
        "files": [{"key": "t", "base64": "eA=="}]}], "servers": {"no": true}})");
    std::string error;
    ASSERT_TRUE(service_.loadSeed(seed, &error)) << error;
    publish(R"({"channel": "2.0", "defaultver": "3"})");
    adminCall("POST", "/admin/update/servers", R"({"raw": "x"})");
    ASSERT_TRUE(service_.reset(&error)) << error;
    EXPECT_EQ(versions("2.0"), "2.0.0.0|1.0.0.0|当前已是最新版本");
    EXPECT_EQ(get("/update/2.0/t").body, "x");
    EXPECT_EQ(versions("1.0"), "1.3.0210.0|1.0.0.0|当前已是最新版本");
    EXPECT_EQ(call(HostId::Update, "POST", "/getser").body, "no");
    EXPECT_FALSE(service_.loadSeed(JsonOf(R"({"channels": [{"channel": ""}]})"), &error));
    EXPECT_FALSE(service_.loadSeed(JsonOf(R"({"servers": {"count": -1}})"), &error));
    EXPECT_FALSE(service_.loadSeed(JsonOf(R"({"mirrors": []})"), &error));
}

TEST_F(UpdateHandlerTest, AdminRefusesBadCalls) {
    EXPECT_EQ(adminCall("GET", "/admin/update/publish").httpStatus, 405);
    EXPECT_EQ(adminCall("POST", "/admin/update").httpStatus, 405);
    EXPECT_EQ(adminCall("POST", "/admin/update/nothing").httpStatus, 404);
    EXPECT_EQ(adminCall("POST", "/admin/update/publish", "not json").httpStatus, 400);
    const Json::Value state = JsonOf(adminCall("GET", "/admin/update").body);
    EXPECT_TRUE(state["ok"].asBool());
    EXPECT_EQ(state["channels"][0]["channel"].asString(), "1.0");
}

// ---- over loopback ----

class UpdateLiveTest : public LiveSimTest {
protected:
    std::string hostOf(HostId host) const { return "127.0.0.1:" + std::to_string(port(host)); }
    HttpReply getser(const std::string& body = "tempuser=&pid=&version=") {
        return Http(port(HostId::Update), "POST", "/getser",
                    {{"Content-Type", "application/x-www-form-urlencoded"}}, body);
    }
};

TEST_F(UpdateLiveTest, EndpointsNameTheUpdateService) {
    const std::string ini = sim_->endpointsIni();
    EXPECT_NE(ini.find("\nupdateServiceUrl=http://" + hostOf(HostId::Update) + "\n"),
              std::string::npos);
    EXPECT_EQ(ini.find("updatePublicKey="), std::string::npos);
    EXPECT_NE(ini.find("\nupd1Host=" + hostOf(HostId::Upd1) + "\n"), std::string::npos);
    EXPECT_NE(ini.find("\nupd2Host=" + hostOf(HostId::Upd2) + "\n"), std::string::npos);
}

TEST_F(UpdateLiveTest, AnUpdaterWalkOverLoopback) {
    adminJson("POST", "/admin/update/publish",
              R"({"defaultver": "1.4.0.0", "notes": "a@b",
                  "files": [{"key": "new file.txt", "base64": "aGVsbG8="}]})");
    adminJson("POST", "/admin/requests/clear");
    const std::map<std::string, std::string> indy = {
        {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
        {"Content-Type", "application/x-www-form-urlencoded"}};
    const HttpReply servers = Http(port(HostId::Update), "POST", "/getser", indy,
                                   "tempuser=%E5%BC%A0+3&pid=0571&version=1.3.210.0");
    EXPECT_EQ(servers.status, 200);
    EXPECT_EQ(servers.body, hostOf(HostId::Upd1) + "\n" + hostOf(HostId::Upd2));
    const HttpReply version = Http(port(HostId::Upd2), "POST", "/getversion", indy, "key=1.0");
    EXPECT_EQ(version.body, "1.4.0.0|1.0.0.0|a@b");
    const HttpReply list = Http(port(HostId::Upd2), "GET", "/update/1.0/FileList.ini", indy);
    EXPECT_NE(list.body.find("new file.txt=5D41402ABC4B2A76B9719D911017C592"), std::string::npos);
    EXPECT_EQ(Http(port(HostId::Upd2), "GET", "/update/1.0/new+file.txt", indy).body, "hello");

    const Json::Value log = adminJson("GET", "/admin/requests?host=update")["requests"];
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["fields"]["tempuser"].asString(), "张 3");
    EXPECT_EQ(log[0]["fields"]["pid"].asString(), "0571");
    EXPECT_EQ(log[0]["fields"]["version"].asString(), "1.3.210.0");
    bool sawAgent = false;
    for (const auto& h : log[0]["headers"]) {
        sawAgent = sawAgent || (h[0].asString() == "User-Agent" &&
                                h[1].asString() == "Mozilla/3.0 (compatible; Indy Library)");
    }
    EXPECT_TRUE(sawAgent);
    const Json::Value upd2 = adminJson("GET", "/admin/requests?host=upd2")["requests"];
    ASSERT_EQ(upd2.size(), 3u);
    EXPECT_EQ(upd2[0]["fields"]["key"].asString(), "1.0");
    EXPECT_EQ(upd2[2]["target"].asString(), "/update/1.0/new+file.txt");
    EXPECT_EQ(adminJson("GET", "/admin/requests?host=upd1")["requests"].size(), 0u);
}

}  // namespace
}  // namespace tvl::sim
