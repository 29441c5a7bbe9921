// The simulated update service: the handlers on a virtual clock (versions, file lists, files,
// publishing, the admin calls), then over loopback (endpoints, the server list with dead
// entries, faults, the request log).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <set>
#include <thread>

#include "client/service/crypto/crypto.h"
#include "tests/simulator/live_sim.h"
#include "tools/simulator/json_util.h"
#include "tools/simulator/update_service.h"

namespace tvl::sim {
namespace {

using namespace testing;
using namespace std::string_literals;

// Calls the update service directly, with no sockets and no signing key. Each test gets a fresh
// service that holds only the shipped channel.
class UpdateHandlerTest : public ::testing::Test {
protected:
    // The clock reads now_ through `this` at each call. now_ is declared before service_, so it is
    // set before the service can ask for the time. A null seed is accepted and stands for the
    // shipped state.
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
    // Builds the request as call does but hands it to admin, which takes no host because the admin
    // interface is separate from the simulated hosts.
    ServiceAnswer adminCall(const std::string& method, const std::string& target,
                            const std::string& body = {}) {
        ServiceRequest request;
        request.method = method;
        request.setTarget(target);
        request.body = body;
        return service_.admin(request);
    }
    // Publishes and returns the channel as the service then describes it. A body without "channel"
    // goes to "1.0", which several tests below rely on.
    Json::Value publish(const std::string& body) {
        const ServiceAnswer answer = adminCall("POST", "/admin/update/publish", body);
        EXPECT_EQ(answer.httpStatus, 200) << answer.body;
        return JsonOf(answer.body);
    }
    // The answer is one line of three fields split by bars: default version, lowest required
    // version, notes.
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
    // The same values come back for any field that a new channel or a seed leaves out.
    EXPECT_EQ(versions("1.0"), "1.3.0210.0|1.0.0.0|当前已是最新版本");
    EXPECT_EQ(versions("1.0", HostId::Upd2), versions("1.0"));
    // Both sections are written even when they are empty, with CRLF line ends and a blank line
    // before each section that follows another.
    EXPECT_EQ(get("/update/1.0/FileList.ini").body,
              "[Version]\r\nDefaultver=1.3.0210.0\r\nmustver=1.0.0.0\r\n\r\n[MustList]\r\n"
              "\r\n[DefaultList]\r\n");
    // Not signed without a key.
    EXPECT_EQ(get("/update/1.0/FileList.ini.sig").httpStatus, 404);
    // An unknown channel is 404 and a wrong method on a known path is 405. The paths belong to
    // hosts: /getser answers on the update host, /getversion on the numbered servers, and asking
    // the wrong host gives 404.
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
    // Notes pass through unchanged, including the "@" inside them.
    EXPECT_EQ(versions("1.0"), "2.0.0.0|1.1.0.0|新界面@修复问题");
    // The 70000 bytes follow from the seed and size alone, so the test can build the same content
    // as the service without storing it.
    const std::string expectedMd5 = Md5Text(SeededBytes(7, 70000));
    std::string upper = expectedMd5;
    for (char& c : upper) {
        // toupper is undefined for negative values, hence the step through unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // An entry is the key, "=", 32 upper-case hex digits and then the time with no separator
    // between them. A file without "set" goes to the default list, one without "time" takes the
    // clock's value, and one without content is empty. LocalTimeText is used here too, so the
    // expected text holds in whatever time zone the test runs.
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
    // "%5C" is the escaped backslash of the key, and upd2 serves the same release as upd1.
    EXPECT_EQ(get("/update/1.0/skin%5Ctray.png", HostId::Upd2).body, SeededBytes(7, 70000));
    // An empty file is still a file: it answers 200 with no bytes, unlike the unknown name below.
    EXPECT_EQ(get("/update/1.0/empty.dat").httpStatus, 200);
    EXPECT_EQ(get("/update/1.0/empty.dat").body, "");
    EXPECT_EQ(get("/update/1.0/missing").httpStatus, 404);
    // The files keep the order they were published in, so index 1 is the tray picture. The digest
    // here is as Md5Text writes it, while the list shows it in upper case.
    EXPECT_EQ(channel["files"][1]["md5"].asString(), expectedMd5);
    EXPECT_EQ(channel["files"][1]["size"].asInt(), 70000);
    // Seeded bytes are reproducible and differ per seed.
    EXPECT_EQ(SeededBytes(7, 13), SeededBytes(7, 13));
    EXPECT_NE(SeededBytes(7, 13), SeededBytes(8, 13));
    // A second publish replaces the release; versions left out are kept.
    publish(R"({"channel": "1.0", "defaultver": "2.0.0.1"})");
    // Only the default version was sent, so the lowest version and the notes stay. The file set
    // isn't merged: leaving out "files" empties it, and the old download is gone.
    EXPECT_EQ(versions("1.0"), "2.0.0.1|1.1.0.0|新界面@修复问题");
    EXPECT_EQ(get("/update/1.0/tavrinnet").httpStatus, 404);
    // A new channel starts from the shipped versions.
    publish(R"({"channel": "beta", "mustver": "9"})");
    EXPECT_EQ(versions("beta"), "1.3.0210.0|9|当前已是最新版本");
}

// One published key and one way of asking for it. A status of 200 means that the address leads to
// that key.
struct AddressCase {
    const char* name;
    const char* key;
    const char* target;  // after "/update/1.0/"
    int status;
};

// The base fixture is already a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UpdateAddressTest : public UpdateHandlerTest,
                          public ::testing::WithParamInterface<AddressCase> {};

TEST_P(UpdateAddressTest, OnlyTheFirstSpaceBecomesAPlus) {
    // "eA==" is the single byte "x", which makes the right file easy to tell from an error body.
    Json::Value release = JsonOf(R"({"files": [{"base64": "eA=="}]})");
    release["files"][0]["key"] = GetParam().key;
    publish(WriteJson(release));
    const ServiceAnswer answer = get(std::string("/update/1.0/") + GetParam().target);
    EXPECT_EQ(answer.httpStatus, GetParam().status);
    // Ties the content to the status in both directions: a 200 with other bytes fails, and so does
    // a 404 that still sends the file.
    EXPECT_EQ(answer.body == "x", GetParam().status == 200);
}

// The key "a b c.txt" has the address "a+b c.txt": the first space turns into a plus and the
// second stays a space, sent as "%20". A plus in a path is not read as a space, so "a+b+c.txt"
// finds nothing. Backslash and slash lead to the same file, letter case counts, and a question
// mark inside a key still reaches it. The key full of ".." is matched as plain text and gives its
// published byte.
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

// A complete publish body that has to be turned down.
struct RefusalCase {
    const char* name;
    const char* release;
};

class UpdatePublishRefusalTest : public UpdateHandlerTest,
                                 public ::testing::WithParamInterface<RefusalCase> {};

// Many of these bodies pair a good default version "2" with one bad part. If publish stored the
// version before checking the files, the version text at the end would show it, so a release has
// to be checked whole before anything changes.
TEST_P(UpdatePublishRefusalTest, LeavesTheReleaseAsItWas) {
    const std::string before = get("/update/1.0/FileList.ini").body;
    const ServiceAnswer answer = adminCall("POST", "/admin/update/publish", GetParam().release);
    EXPECT_EQ(answer.httpStatus, 400) << answer.body;
    // A refusal must also say why, in the "error" member.
    EXPECT_FALSE(JsonOf(answer.body)["error"].asString().empty());
    EXPECT_EQ(get("/update/1.0/FileList.ini").body, before);
    EXPECT_EQ(versions("1.0"), "1.3.0210.0|1.0.0.0|当前已是最新版本");
}

// Keys with "=", a line break, a leading "[" or a blank end could not be read back from the list
// file, and a bar would split the version answer into too many fields. "a b" and "a+b" clash
// because both have the address "a+b". One key in both sets is refused when the bytes differ, as
// one address can serve only one content. Even an empty "base64" counts as content beside "size",
// and a misspelt member is refused instead of giving an empty file.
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

// The counterpart of the refused case with other bytes: one key may be in both sets as long as the
// content is identical.
TEST_F(UpdateHandlerTest, SameFileInBothSetsIsOneAddress) {
    publish(R"({"files": [{"key": "a", "set": "must", "base64": "eA=="},
                          {"key": "a", "set": "default", "base64": "eA=="}]})");
    const std::string list = get("/update/1.0/FileList.ini").body;
    // Searching for the section header together with the entry proves which section the entry is
    // in, and that it comes first there.
    EXPECT_NE(list.find("[MustList]\r\na=9DD4E461268C8034F5C8564E155C67A6"), std::string::npos);
    EXPECT_NE(list.find("[DefaultList]\r\na=9DD4E461268C8034F5C8564E155C67A6"), std::string::npos);
    EXPECT_EQ(get("/update/1.0/a").body, "x");
}

TEST_F(UpdateHandlerTest, RawListIsServedVerbatimUntilCleared) {
    // The `s` suffix keeps the zero byte and what follows it; a plain literal would be cut at "\0"
    // when turned into a string.
    const std::string raw = "[DefaultList]\nx=notadigest\n\0junk"s;
    Json::Value body(Json::objectValue);
    // The body is built through the JSON writer so that the line breaks and the zero byte are
    // escaped properly.
    body["text"] = raw;
    EXPECT_EQ(adminCall("POST", "/admin/update/filelist-raw", WriteJson(body)).httpStatus, 200);
    EXPECT_EQ(get("/update/1.0/FileList.ini").body, raw);
    EXPECT_EQ(get("/update/1.0/FileList.ini", HostId::Upd2).body, raw);
    // Versions are not touched.
    EXPECT_EQ(versions("1.0"), "1.3.0210.0|1.0.0.0|当前已是最新版本");
    EXPECT_EQ(adminCall("POST", "/admin/update/filelist-raw", R"({"clear": true})").httpStatus,
              200);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the generated list is back.
    EXPECT_EQ(get("/update/1.0/FileList.ini").body.rfind("[Version]", 0), 0u);
    // Unlike publish, this call doesn't create a channel: an unknown one is 404. A body with
    // neither "text" nor "clear" is 400.
    EXPECT_EQ(adminCall("POST", "/admin/update/filelist-raw", R"({"channel": "x", "text": ""})")
                  .httpStatus,
              404);
    EXPECT_EQ(adminCall("POST", "/admin/update/filelist-raw", "{}").httpStatus, 400);
}

TEST_F(UpdateHandlerTest, WrongMd5AltersTheBytesOfOneServer) {
    // "AAEC" decodes to the bytes 00 01 02, and "e" is an empty file, the edge case for altering a
    // byte.
    publish(R"({"files": [{"key": "a.bin", "base64": "AAEC"}, {"key": "e"}]})");
    const std::string listBefore = get("/update/1.0/FileList.ini").body;
    EXPECT_EQ(adminCall("POST", "/admin/update/wrong-md5", R"({"key": "a.bin", "server": "upd1"})")
                  .httpStatus,
              200);
    // With no "server" given, the copy on upd2 is altered, as the check on "e" below shows.
    adminCall("POST", "/admin/update/wrong-md5", R"({"key": "e"})");
    // The list keeps the true digest; upd1 sends other bytes of the same length.
    EXPECT_EQ(get("/update/1.0/FileList.ini").body, listBefore);
    // Only the first byte changes, from 00 to ff, so a length check can't notice it, only the
    // digest can.
    EXPECT_EQ(get("/update/1.0/a.bin", HostId::Upd1).body, "\xff\x01\x02");
    // The length is passed because the content starts with a zero byte, where a plain literal
    // would end.
    EXPECT_EQ(get("/update/1.0/a.bin", HostId::Upd2).body, std::string("\x00\x01\x02", 3));
    // An empty file has no byte to alter, so here the body must gain some content for its digest
    // to differ.
    EXPECT_NE(Md5Text(get("/update/1.0/e", HostId::Upd2).body), Md5Text(""));
    adminCall("POST", "/admin/update/wrong-md5", R"({"key": "a.bin", "on": false})");
    EXPECT_EQ(get("/update/1.0/a.bin", HostId::Upd1).body, std::string("\x00\x01\x02", 3));
    // A file that isn't published is 404, while a server name that doesn't exist is a bad request.
    EXPECT_EQ(adminCall("POST", "/admin/update/wrong-md5", R"({"key": "zzz"})").httpStatus, 404);
    EXPECT_EQ(adminCall("POST", "/admin/update/wrong-md5", R"({"key": "e", "server": "upd3"})")
                  .httpStatus,
              400);
}

TEST_F(UpdateHandlerTest, ResetBringsBackTheSeed) {
    // The seed leaves out channel "1.0" as well as the lowest version and notes of "2.0", so the
    // checks after the reset also cover what the service fills in.
    Json::Value seed = JsonOf(R"({"channels": [{"channel": "2.0", "defaultver": "2.0.0.0",
        "files": [{"key": "t", "base64": "eA=="}]}], "servers": {"no": true}})");
    std::string error;
    ASSERT_TRUE(service_.loadSeed(seed, &error)) << error;
    // Changes both the release and the server list, so that reset has something to undo in each.
    // This publish also drops the file "t".
    publish(R"({"channel": "2.0", "defaultver": "3"})");
    adminCall("POST", "/admin/update/servers", R"({"raw": "x"})");
    // Reset goes back to the seed loaded last, not to the shipped state: "2.0" has its file again
    // and the server list answers "no".
    ASSERT_TRUE(service_.reset(&error)) << error;
    EXPECT_EQ(versions("2.0"), "2.0.0.0|1.0.0.0|当前已是最新版本");
    EXPECT_EQ(get("/update/2.0/t").body, "x");
    // The shipped channel is there even though the seed names only "2.0".
    EXPECT_EQ(versions("1.0"), "1.3.0210.0|1.0.0.0|当前已是最新版本");
    EXPECT_EQ(call(HostId::Update, "POST", "/getser").body, "no");
    // Each seed has a single fault: an empty channel name, a negative count, an unknown member.
    EXPECT_FALSE(service_.loadSeed(JsonOf(R"({"channels": [{"channel": ""}]})"), &error));
    EXPECT_FALSE(service_.loadSeed(JsonOf(R"({"servers": {"count": -1}})"), &error));
    EXPECT_FALSE(service_.loadSeed(JsonOf(R"({"mirrors": []})"), &error));
}

TEST_F(UpdateHandlerTest, AdminRefusesBadCalls) {
    // Known admin paths answer a wrong method with 405: publish wants POST, and the bare path is
    // for reading the state. An unknown path is 404, and a body that isn't JSON is 400.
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
    // Gives a host in the "address:port" form used by both the endpoints file and the server list,
    // so expected texts can be built from it.
    std::string hostOf(HostId host) const { return "127.0.0.1:" + std::to_string(port(host)); }
    // The default body carries the three form fields with empty values; the answer is still
    // expected to be complete.
    HttpReply getser(const std::string& body = "tempuser=&pid=&version=") {
        return Http(port(HostId::Update), "POST", "/getser",
                    {{"Content-Type", "application/x-www-form-urlencoded"}}, body);
    }
};

TEST_F(UpdateLiveTest, EndpointsNameTheUpdateService) {
    const std::string ini = sim_->endpointsIni();
    // The line breaks around the text make it match a whole line, so a port that merely begins
    // with the same digits doesn't count.
    EXPECT_NE(ini.find("\nupdateServiceUrl=http://" + hostOf(HostId::Update) + "\n"),
              std::string::npos);
    // The live fixture starts the simulator without an update key, so there is no key to announce.
    EXPECT_EQ(ini.find("updatePublicKey="), std::string::npos);
    EXPECT_NE(ini.find("\nupd1Host=" + hostOf(HostId::Upd1) + "\n"), std::string::npos);
    EXPECT_NE(ini.find("\nupd2Host=" + hostOf(HostId::Upd2) + "\n"), std::string::npos);
}

// Follows an updater's path in order: server list, version, file list, file. It then checks from
// the request log that each request reached the intended host as it was sent.
TEST_F(UpdateLiveTest, AnUpdaterWalkOverLoopback) {
    adminJson("POST", "/admin/update/publish",
              R"({"defaultver": "1.4.0.0", "notes": "a@b",
                  "files": [{"key": "new file.txt", "base64": "aGVsbG8="}]})");
    // Empties the log after the publish, so the counts below cover the walk alone.
    adminJson("POST", "/admin/requests/clear");
    const std::map<std::string, std::string> indy = {
        {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
        {"Content-Type", "application/x-www-form-urlencoded"}};
    // In a form body a plus does mean a space, so "%E5%BC%A0+3" is logged as the name with a space
    // before the 3. In a download path the plus stays a plus.
    const HttpReply servers = Http(port(HostId::Update), "POST", "/getser", indy,
                                   "tempuser=%E5%BC%A0+3&pid=0571&version=1.3.210.0");
    EXPECT_EQ(servers.status, 200);
    // The servers are split by a single line feed, with none after the last.
    EXPECT_EQ(servers.body, hostOf(HostId::Upd1) + "\n" + hostOf(HostId::Upd2));
    const HttpReply version = Http(port(HostId::Upd2), "POST", "/getversion", indy, "key=1.0");
    EXPECT_EQ(version.body, "1.4.0.0|1.0.0.0|a@b");
    const HttpReply list = Http(port(HostId::Upd2), "GET", "/update/1.0/FileList.ini", indy);
    // The list shows the key with its space; only the address in the next request has the plus.
    EXPECT_NE(list.body.find("new file.txt=5D41402ABC4B2A76B9719D911017C592"), std::string::npos);
    EXPECT_EQ(Http(port(HostId::Upd2), "GET", "/update/1.0/new+file.txt", indy).body, "hello");

    const Json::Value log = adminJson("GET", "/admin/requests?host=update")["requests"];
    // Fatal on purpose, since the lines below index into the log.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["fields"]["tempuser"].asString(), "张 3");
    EXPECT_EQ(log[0]["fields"]["pid"].asString(), "0571");
    EXPECT_EQ(log[0]["fields"]["version"].asString(), "1.3.210.0");
    // Headers are logged as name and value pairs in an array, so the one wanted has to be searched
    // for.
    bool sawAgent = false;
    for (const auto& h : log[0]["headers"]) {
        sawAgent = sawAgent || (h[0].asString() == "User-Agent" &&
                                h[1].asString() == "Mozilla/3.0 (compatible; Indy Library)");
    }
    EXPECT_TRUE(sawAgent);
    const Json::Value upd2 = adminJson("GET", "/admin/requests?host=upd2")["requests"];
    // upd2 got the version request, the list and the file, in that order. The target is kept as
    // sent, with its plus, and upd1 was never asked.
    ASSERT_EQ(upd2.size(), 3u);
    EXPECT_EQ(upd2[0]["fields"]["key"].asString(), "1.0");
    EXPECT_EQ(upd2[2]["target"].asString(), "/update/1.0/new+file.txt");
    EXPECT_EQ(adminJson("GET", "/admin/requests?host=upd1")["requests"].size(), 0u);
}

// One server setting and the answer expected from it, in shorthand because the real ports are
// known only once the simulator runs.
struct ServerListCase {
    const char* name;
    const char* setup;
    // "U1", "U2" and "D" stand for upd1, upd2 and the dead address; "*N" repeats "U1\nU2" N/2
    // times.
    const char* answer;
};

class UpdateServerListTest : public UpdateLiveTest,
                             public ::testing::WithParamInterface<ServerListCase> {
protected:
    // Turns the shorthand into the real answer. "D\nU2" becomes the dead address, a line feed and
    // the address of upd2; other characters are copied as they are, so a literal answer must not
    // contain "D", "U1" or "U2".
    std::string expand(std::string text) const {
        const std::string dead = adminJson_("deadHost");
        if (text.rfind("*", 0) == 0) {
            // An odd count ends on upd1: "*101" gives 101 entries, the last with index 100, which
            // is even.
            const int n = std::stoi(text.substr(1));
            text.clear();
            for (int i = 0; i < n; ++i) {
                text += std::string(i == 0 ? "" : "\n") + (i % 2 == 0 ? "U1" : "U2");
            }
        }
        std::string out;
        // The step differs per token, two characters for a server and one for the rest, so each
        // branch moves the index itself.
        for (std::size_t i = 0; i < text.size();) {
            if (text.compare(i, 2, "U1") == 0 || text.compare(i, 2, "U2") == 0) {
                out += hostOf(text[i + 1] == '1' ? HostId::Upd1 : HostId::Upd2);
                i += 2;
            } else if (text[i] == 'D') {
                out += dead;
                i += 1;
            } else {
                out += text[i++];
            }
        }
        return out;
    }
    // expand is const and adminJson is not, so the state is fetched here with a request of its
    // own.
    std::string adminJson_(const char* member) const {
        return JsonOf(Http(sim_->adminPort(), "GET", "/admin/update").body)[member].asString();
    }
};

TEST_P(UpdateServerListTest, GetserAnswersWhatWasSet) {
    const Json::Value set = adminJson("POST", "/admin/update/servers", GetParam().setup);
    const std::string expected = expand(GetParam().answer);
    // The setting call already reports the resulting list, which must be the very text that getser
    // then sends.
    EXPECT_EQ(set["serverList"].asString(), expected);
    const HttpReply reply = getser();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, expected);
}

// A count fills the list with upd1 and upd2 in turn, and "dead" replaces entries by index without
// shifting the others: three entries with index 0 dead give dead, upd2, upd1. A count of 0 is an
// empty body with status 200. Raw text keeps its blanks and line ends, and an entry that is no
// known name, such as "bad host!", is passed on as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateServerListTest,
    ::testing::Values(ServerListCase{"Default", "{}", "U1\nU2"},
                      ServerListCase{"No", R"({"no": true})", "no"},
                      ServerListCase{"NoWithLineEnd", R"({"raw": "no\n"})", "no\n"},
                      ServerListCase{"Raw", R"({"raw": " a\r\n\r\nb "})", " a\r\n\r\nb "},
                      ServerListCase{"Zero", R"({"count": 0})", ""},
                      ServerListCase{"One", R"({"count": 1})", "U1"},
                      ServerListCase{"Hundred", R"({"count": 100})", "*100"},
                      ServerListCase{"HundredAndOne", R"({"count": 101})", "*101"},
                      ServerListCase{"DeadFirst", R"({"count": 3, "dead": [0]})", "D\nU2\nU1"},
                      ServerListCase{"AllDead", R"({"count": 2, "dead": [0, 1]})", "D\nD"},
                      ServerListCase{"Symbolic",
                                     R"({"servers": ["upd2", "dead", "bad host!", "upd1"]})",
                                     "U2\nD\nbad host!\nU1"}),
    [](const auto& row) { return row.param.name; });

TEST_F(UpdateLiveTest, DeadEntriesRefuseConnectionsAndBadListsAreRefused) {
    const std::string dead = JsonOf(admin("GET", "/admin/update").body)["deadHost"].asString();
    // Takes the digits after the colon. The local name hides the fixture's port() for the rest of
    // this test.
    const auto port = static_cast<std::uint16_t>(std::stoi(dead.substr(dead.find(':') + 1)));
    EXPECT_NE(port, 0);
    // No value means that the connection was refused, which is different from a server that
    // accepts and stays silent.
    EXPECT_FALSE(RawExchange(port, "POST /getversion HTTP/1.1\r\n\r\n", 1000).has_value());
    // Indexes count from 0, so with a count of 2 the index 2 is already out of range. "dead" needs
    // a count to refer to, "no" can't be joined with a count or be false, and an entry with a line
    // break would turn into two.
    for (const char* bad : {R"({"count": 1001})", R"({"count": 2, "dead": [2]})",
                            R"({"dead": [0]})", R"({"no": true, "count": 1})",
                            R"({"servers": ["a\nb"]})", R"({"no": false})", R"({"list": []})"}) {
        EXPECT_EQ(admin("POST", "/admin/update/servers", bad).status, 400) << bad;
    }
    // After all the refusals the default list still stands, so none of them was applied in part.
    EXPECT_EQ(getser().body, hostOf(HostId::Upd1) + "\n" + hostOf(HostId::Upd2));
}

// A fault, the request that should meet it, and how that request ends. `hit` has to be the host
// named in `fault`, because the test uses it to decide which other hosts must be unharmed.
struct UpdateFaultCase {
    const char* name;
    const char* fault;  // with "host"
    HostId hit;
    const char* method;
    const char* target;
    const char* body;
    int status;  // of the faulted request; -1: connection refused
    // True when the head promises more body bytes than arrive.
    bool closedEarly;
};

class UpdateFaultTest : public UpdateLiveTest,
                        public ::testing::WithParamInterface<UpdateFaultCase> {};

TEST_P(UpdateFaultTest, HitsOnlyItsHost) {
    const UpdateFaultCase& c = GetParam();
    adminJson("POST", "/admin/update/publish",
              R"({"files": [{"key": "big.bin", "size": 200000, "seed": 3}]})");
    adminJson("POST", "/admin/faults", c.fault);
    // The raw exchange is used here because it tells a refused connection (no value) from a reply
    // that can't be parsed.
    const auto raw = RawExchange(port(c.hit), RequestBytes(c.method, c.target, {}, c.body));
    if (c.status < 0) {
        EXPECT_FALSE(raw.has_value());
    } else {
        ASSERT_TRUE(raw.has_value());
        const HttpReply reply = ParseReply(*raw);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.closedEarly, c.closedEarly);
    }
    // The other hosts answer in full.
    if (c.hit != HostId::Upd2) {
        EXPECT_EQ(Http(port(HostId::Upd2), "GET", "/update/1.0/big.bin").body,
                  SeededBytes(3, 200000));
    }
    if (c.hit != HostId::Update) {
        EXPECT_EQ(getser().status, 200);
    }
    adminJson("POST", "/admin/faults/clear", "{}");
    // The same request must succeed once the faults are cleared, so the failure came from the
    // fault and not from the request.
    EXPECT_EQ(Http(port(c.hit), c.method, c.target, {}, c.body).status, 200);
}

// "/update/1.0/big" also hits "big.bin", so the path of a fault matches by its beginning. A
// truncated download still has status 200; only the missing bytes give it away.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFaultTest,
    ::testing::Values(
        UpdateFaultCase{"ListHostDown", R"({"host": "update", "down": true})", HostId::Update,
                        "POST", "/getser", "pid=1", -1, false},
        UpdateFaultCase{"ListHost500", R"({"host": "update", "status": 500})", HostId::Update,
                        "POST", "/getser", "pid=1", 500, false},
        UpdateFaultCase{"FirstServerDown", R"({"host": "upd1", "down": true})", HostId::Upd1, "GET",
                        "/update/1.0/FileList.ini", "", -1, false},
        UpdateFaultCase{"TruncatedDownload",
                        R"({"host": "upd1", "truncate": true, "path": "/update/1.0/big"})",
                        HostId::Upd1, "GET", "/update/1.0/big.bin", "", 200, true},
        UpdateFaultCase{"SecondServer404",
                        R"({"host": "upd2", "status": 404, "path": "/getversion"})", HostId::Upd2,
                        "POST", "/getversion", "key=1.0", 404, false}),
    [](const auto& row) { return row.param.name; });

// Four threads download while the main thread swaps releases and server lists. Each answer must
// belong wholly to one release, whichever is current at that moment.
TEST_F(UpdateLiveTest, DownloadsWhileReleasesChange) {
    const char* releases[] = {
        R"({"defaultver": "2.0.0.0", "files": [{"key": "a", "size": 50000, "seed": 1}]})",
        R"({"defaultver": "2.0.0.1", "files": [{"key": "a", "size": 60000, "seed": 2}]})"};
    // Published before the threads start, so that the first download already finds a file "a".
    adminJson("POST", "/admin/update/publish", releases[0]);
    // The releases differ in seed and in size, so a body mixed from both matches neither entry.
    const std::set<std::string> contents = {SeededBytes(1, 50000), SeededBytes(2, 60000)};
    // The threads only count successes, and the one check comes after they have finished. Four
    // threads with ten rounds each make 40.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const HostId server = t % 2 == 0 ? HostId::Upd1 : HostId::Upd2;
            for (int i = 0; i < 10; ++i) {
                const HttpReply file = Http(port(server), "GET", "/update/1.0/a");
                const HttpReply version = Http(port(server), "POST", "/getversion", {}, "key=1.0");
                // File and version are asked for one after the other and may come from different
                // releases, so they are checked apart: the version needs only the prefix common to
                // both.
                if (contents.count(file.body) == 1 && version.body.rfind("2.0.0.", 0) == 0) {
                    ++good;
                }
            }
        });
    }
    for (int i = 0; i < 10; ++i) {
        admin("POST", "/admin/update/publish", releases[i % 2]);
        admin("POST", "/admin/update/servers", i % 2 == 0 ? R"({"count": 5})" : "{}");
    }
    // The threads use this function's locals by reference, so they must be joined before the count
    // is read and the locals go away.
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(good.load(), 40);
}

// ---- signed lists ----

// Verifies with OpenSSL alone, from the endpoints file's text, as the updater would.
bool VerifiesUnder(const std::string& publicKeyBase64, const std::string& data,
                   const std::string& signature) {
    const std::string der = tvl::service::Base64Decode(publicKeyBase64);
    // d2i_PUBKEY moves the pointer it is given past what it has read, so it gets one of its own.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
    // Text that doesn't decode to a public key counts as not verified; nothing needs freeing yet.
    if (key == nullptr) {
        return false;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The key type is tested first, so a key of another kind is never used. Ed25519 hashes
    // internally: no digest is named, and the data goes in with a single call. Only a result of 1
    // is success, as OpenSSL reports errors with other values.
    const bool ok =
        EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519 &&
        EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// Runs a simulator with an update key, which the shared live fixture does not set. The public key
// is taken from the endpoints text, so the tests verify with what an updater would be given.
class SignedUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimulatorOptions options;
        options.endpointsOut = dir_.path() / "endpoints.ini";
        options.key = SharedKey();
        // A new key for each test, so no expected signature can be written down; the tests check
        // by verifying.
        options.updateKey = UpdateKey::Generate();
        options.configPort = 0;
        sim_ = std::make_unique<Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        const std::string ini = sim_->endpointsIni();
        const std::size_t at = ini.find("\nupdatePublicKey=");
        ASSERT_NE(at, std::string::npos) << ini;
        // "\nupdatePublicKey=" has 17 characters. The search for the line end starts at `at` + 1
        // because `at` itself is a line break, and subtracting `at` and 17 leaves the length of
        // the value alone.
        publicKey_ = ini.substr(at + 17, ini.find('\n', at + 1) - at - 17);
    }
    HttpReply get(const std::string& target) {
        return Http(sim_->port(HostId::Upd1), "GET", target);
    }
    HttpReply adminPost(const std::string& target, const std::string& body) {
        return Http(sim_->adminPort(), "POST", target, {}, body);
    }
    // List and signature come from two requests, so the result means something only if nothing is
    // published between them.
    bool listVerifies() {
        return VerifiesUnder(publicKey_, get("/update/1.0/FileList.ini").body,
                             get("/update/1.0/FileList.ini.sig").body);
    }

    TempDir dir_;
    std::unique_ptr<Simulator> sim_;
    std::string publicKey_;
};

TEST_F(SignedUpdateTest, EveryListServedIsSigned) {
    // An Ed25519 public key takes 44 bytes in DER form, which is 60 characters of Base64. The
    // signature is sent as its 64 raw bytes, not as text.
    EXPECT_EQ(publicKey_.size(), 60u);
    const HttpReply sig = get("/update/1.0/FileList.ini.sig");
    EXPECT_EQ(sig.status, 200);
    EXPECT_EQ(sig.body.size(), 64u);
    EXPECT_TRUE(listVerifies());
    EXPECT_EQ(adminPost("/admin/update/publish", R"({"defaultver": "2.0.0.0",
        "files": [{"key": "a", "base64": "eA=="}]})")
                  .status,
              200);
    // The list changed with the release, so its signature must change as well.
    EXPECT_NE(get("/update/1.0/FileList.ini.sig").body, sig.body);
    EXPECT_TRUE(listVerifies());
    // The old signature does not cover the new list (no replay of another release).
    EXPECT_FALSE(VerifiesUnder(publicKey_, get("/update/1.0/FileList.ini").body, sig.body));
    // A raw list is signed as served, unless the old signature is kept (a tampered list) or
    // dropped.
    EXPECT_EQ(adminPost("/admin/update/filelist-raw", R"({"text": "[DefaultList]\r\n"})").status,
              200);
    EXPECT_TRUE(listVerifies());
    // "keep" leaves the signature of the previous raw list in place. It is still 64 bytes and
    // served normally, but it no longer fits the text, so only real verification finds the change.
    EXPECT_EQ(adminPost("/admin/update/filelist-raw",
                        R"({"text": "[DefaultList]\r\nx=1\r\n", "signature": "keep"})")
                  .status,
              200);
    EXPECT_FALSE(listVerifies());
    EXPECT_EQ(get("/update/1.0/FileList.ini.sig").body.size(), 64u);
    // "none" also works together with "clear": the generated list returns, but its signature file
    // answers 404.
    EXPECT_EQ(
        adminPost("/admin/update/filelist-raw", R"({"clear": true, "signature": "none"})").status,
        200);
    EXPECT_EQ(get("/update/1.0/FileList.ini.sig").status, 404);
    // A signature mode that isn't known is refused.
    EXPECT_EQ(
        adminPost("/admin/update/filelist-raw", R"({"clear": true, "signature": "x"})").status,
        400);
    // Reset signs the seed's lists again.
    EXPECT_EQ(adminPost("/admin/reset", "{}").status, 200);
    EXPECT_TRUE(listVerifies());
    // The key itself survives the reset, so an endpoints file read earlier stays valid.
    EXPECT_EQ(JsonOf(Http(sim_->adminPort(), "GET", "/admin/update").body)["publicKey"].asString(),
              publicKey_);
}

TEST(UpdateKeyTest, KeyFileIsMadeOnceAndReused) {
    TempDir dir;
    const auto path = dir.path() / "update.pem";
    std::string error;
    // The folder is new, so the first call has to make the key and write the file, and the second
    // one below has to load it.
    const auto made = UpdateKey::LoadOrCreate(path, &error);
    ASSERT_TRUE(made.has_value()) << error;
    // The file holds the private key, so its group must not be able to read it.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);
    const auto again = UpdateKey::LoadOrCreate(path, &error);
    ASSERT_TRUE(again.has_value()) << error;
    EXPECT_EQ(again->publicKeyBase64(), made->publicKeyBase64());
    // Signing with the reloaded key and verifying under the first one's public key shows that the
    // private half came back from the file too. One added character must make the check fail.
    EXPECT_TRUE(VerifiesUnder(made->publicKeyBase64(), "list", again->sign("list")));
    EXPECT_FALSE(VerifiesUnder(made->publicKeyBase64(), "list!", again->sign("list")));
    // An RSA key is not an update key.
    ASSERT_TRUE(SharedKey().SavePem(dir.path() / "rsa.pem", &error)) << error;
    // The RSA file is a well-formed PEM, so it is the key type that must cause the refusal, and
    // the reason has to be reported.
    EXPECT_FALSE(UpdateKey::LoadPem(dir.path() / "rsa.pem", &error).has_value());
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tvl::sim
