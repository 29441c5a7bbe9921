// The updater against the simulator's update service (a child process) with a fixture
// installation in a temporary machine root: the update run's edge cases as one table, each with the
// request log of the update host and the two update servers asserted.
#include <gtest/gtest.h>
#include <json/value.h>

#include <map>

#include "client/service/crypto/crypto.h"
#include "platform/endpoints.h"
#include "platform/ini.h"
#include "platform/md5.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"
#include "updater/update_run.h"

namespace tvl::updater {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::WriteText;

// Maps each relative path to a digest, so comparing two results finds added, removed and changed
// files, and a failure prints short values even for the large program file.
std::map<std::string, std::string> Digests(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            tree[e.path().lexically_relative(root).string()] = platform::Md5Hex(ReadText(e.path()));
        }
    }
    return tree;
}

// Describes one file of a release for the simulator. The content travels as Base64 because a JSON
// string cannot carry arbitrary bytes. The set is "must" or "default".
Json::Value File(const std::string& key, const std::string& set, const std::string& bytes) {
    Json::Value f;
    f["key"] = key;
    f["set"] = set;
    f["base64"] = service::Base64Encode(bytes);
    f["time"] = "2026-03-04 05:06:07";
    return f;
}

// One simulator process serves the whole suite, while each test has its own sandbox. State inside
// the simulator outlives a test, so SetUp() and the case loop reset it through the admin calls.
class UpdateSimTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // The folder comes first because the simulator is given its path; the teardown deletes
        // them in the opposite order.
        simDir_ = new test::TempDir();
        sim_ = new test::SimulatorProcess(TAVRINSIM_PATH, simDir_->path(), TAVRINSIM_SEED);
    }
    static void TearDownTestSuite() {
        delete sim_;
        delete simDir_;
    }

    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a simulator that did not start.
        ASSERT_TRUE(sim_->ready());
        Admin("/admin/reset", Json::Value(Json::objectValue));
        install = root.path() / "opt/tavrinnet";
        user = root.path() / "data/tavrinnet";
        fs::create_directories(install);
        fs::create_directories(user);
        WriteText(install / "UpConfig.ini",
                  "[vision]\r\nvision=1.0\r\nDefaultver=1.3.0210.0\r\nmustver=1.0.0.0\r\n");
        // A real program rather than text: its version is what the run reports to the update host.
        // Its bytes differ from the new client's, so a published client always has to be fetched.
        fs::copy_file(TVL_STAMPED_PROGRAM, install / "tavrinnet");  // carries the version note
        WriteText(install / "readme.txt", "read me");
        WriteText(install / "TVLrpc", "#!/bin/sh\nexit 0\n");
        // The name has a non-ASCII character and a space, and the area begins with a zero, which
        // would be lost if the value were handled as a number.
        WriteText(user / "config.ini",
                  "[UserConfig]\r\nTempUserName=张 3\r\n[Area]\r\nAreaID=0571\r\n");
        // The service address is read from the file of the running simulator, so it has to wait
        // until the simulator is ready.
        endpoints = platform::LoadEndpoints(sim_->endpointsFile());
    }

    // The assertion ends only this function, not its caller. A refused admin call marks the test
    // as failed, but the test goes on.
    void Admin(const std::string& path, const Json::Value& body) {
        int status = 0;
        const Json::Value answer = sim_->adminPost(path, body, &status);
        ASSERT_EQ(status, 200) << path << ": " << answer.toStyledString();
    }
    // The simulator keeps its log by host name, so the update host and each server can be checked
    // apart. Entries keep their order and read like "GET /update/1.0/tavrinnet".
    std::vector<std::string> RequestsTo(const std::string& host) {
        std::vector<std::string> out;
        const Json::Value log = sim_->adminGet("/admin/requests?host=" + host);
        for (const auto& r : log["requests"]) {
            out.push_back(r["method"].asString() + " " + r["target"].asString());
        }
        return out;
    }

    // The default draws take the first server and then the first of those left, so upd1 comes
    // before upd2 and their request logs can be predicted.
    RunReport Run(std::vector<std::size_t> draws = {0, 0}) {
        UpdateConfig config;
        config.places = {install, user};
        config.serviceUrl = endpoints.updateServiceUrl;
        config.publicKey = endpoints.updatePublicKey;
        config.first = true;
        config.idleTimeoutMs = 3000;
        UpdateSeams seams;
        seams.displayAvailable = [] { return true; };
        // The prompt always declines, so no program is started and no start seam is needed.
        seams.prompt = [this] {
            ++prompts;
            return false;
        };
        std::size_t next = 0;
        seams.random = [draws, next](std::size_t bound) mutable {
            // The remainder keeps a draw within the bound; once the draws are used up the first
            // entry is taken.
            return next < draws.size() ? draws[next++] % bound : 0;
        };
        UpdateRun run(config, std::move(seams));
        run.Button1Click();
        return run.report();
    }

    // Shared by all tests of the suite, so they are plain static pointers, freed in
    // TearDownTestSuite() and not with a fixture object.
    static test::TempDir* simDir_;
    static test::SimulatorProcess* sim_;
    test::TempDir root;
    fs::path install;
    fs::path user;
    platform::Endpoints endpoints;
    int prompts = 0;
};

test::TempDir* UpdateSimTest::simDir_ = nullptr;
test::SimulatorProcess* UpdateSimTest::sim_ = nullptr;

TEST_F(UpdateSimTest, ServerListRequestCarriesTheInstallationsFields) {
    Run();
    const Json::Value log = sim_->adminGet("/admin/requests?host=update")["requests"];
    // Fatal, because the checks below index the first entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["target"].asString(), "/getser");
    // The simulator logs the decoded fields, so this checks that the escaping can be undone, not
    // how it looks on the wire. The version comes from the installed program, with the third part
    // written as 210.
    EXPECT_EQ(log[0]["fields"]["tempuser"].asString(), "张 3");
    EXPECT_EQ(log[0]["fields"]["pid"].asString(), "0571");
    EXPECT_EQ(log[0]["fields"]["version"].asString(), "1.3.210.0");
}

// Each row publishes a release, sets faults and lists what each server must have been asked. Both
// servers offer the same release, so a list that fails on the first for its content fails on the
// second as well.
TEST_F(UpdateSimTest, EdgeCasesAgainstTheService) {
    // Has to equal what SetUp() writes to readme.txt; the two matching cases depend on equal
    // digests.
    const std::string installed = "read me";  // install/readme.txt
    const std::string newClient = "the new client";
    const std::string big(300000, 'b');
    Json::Value none(Json::arrayValue);
    struct Case {
        std::string name;
        Json::Value release;  // published to channel 1.0 (null: the seed)
        std::vector<std::pair<std::string, Json::Value>> admin;  // further admin calls
        std::function<void(UpdateSimTest&)> before;
        // An empty list means that no request of the run may be logged for that server, either
        // because it was not needed or because it was down.
        std::vector<std::string> upd1, upd2;  // request logs of the servers
        bool mustComplete, defaultComplete;
        std::string upConfigDefault;
        std::string logText;  // a line the run must have logged
        int prompts;
        // False only where the default set already matches, because that run writes the new
        // Defaultver to UpConfig.ini inside the installation.
        bool installUntouched;
    };
    // The channel has to be the vision value of UpConfig.ini, 1.0, or the run would not be offered
    // this release.
    auto release = [](const std::string& dflt, const std::string& must,
                      std::vector<Json::Value> files) {
        Json::Value r;
        r["channel"] = "1.0";
        r["defaultver"] = dflt;
        r["mustver"] = must;
        r["notes"] = "第一行@第二行";
        r["files"] = Json::Value(Json::arrayValue);
        for (auto& f : files) {
            r["files"].append(f);
        }
        return r;
    };
    Json::Value servers;
    // In the hostile case the bad key stands first and ends the list, so the client behind it is
    // never requested from either server. Each server is still asked for its versions and its
    // list.
    const std::vector<Case> cases = {
        {"no update (the seed)",
         Json::Value(),
         {},
         nullptr,
         {"POST /getversion"},
         {},
         false,
         false,
         "1.3.0210.0",
         "强制更新和提示更新 都不需要更新，退出自动升级",
         0,
         true},
        {"default set all matching",
         release("2.0.0.0", "1.0.0.0", {File("readme.txt", "default", installed)}),
         {},
         nullptr,
         {"POST /getversion", "GET /update/1.0/FileList.ini"},
         {},
         false,
         false,
         "2.0.0.0",
         "",
         0,
         false},
        {"must set all matching",
         release("1.3.0210.0", "1.1.0.0", {File("readme.txt", "must", installed)}),
         {},
         nullptr,
         {"POST /getversion", "GET /update/1.0/FileList.ini"},
         {},
         true,
         false,
         "1.3.0210.0",
         "",
         1,
         true},
        {"update staged, the staged file not fetched again",
         release(
             "2.0.0.0", "1.0.0.0",
             {File("tavrinnet", "default", newClient), File("skin\\a b c.png", "default", big)}),
         {},
         [&](UpdateSimTest& t) {
             // The staged bytes are the published ones, so their digest matches and only the
             // client is downloaded. The key's backslash has become a folder on disk.
             fs::create_directories(t.user / "updateTemp/default/skin");
             WriteText(t.user / "updateTemp/default/skin/a b c.png", big);
         },
         {"POST /getversion", "GET /update/1.0/FileList.ini", "GET /update/1.0/tavrinnet"},
         {},
         false,
         true,
         "1.3.0210.0",
         "更新文件：tavrinnet",
         1,
         true},
        {"wrong digest from both servers",
         release("2.0.0.0", "1.0.0.0", {File("tavrinnet", "default", newClient)}),
         {{"/admin/update/wrong-md5",
           [] {
               // Only this key is affected. The version and the list still arrive, and the failed
               // digest sends the run on to the second server, which fails in the same way.
               Json::Value v;
               v["channel"] = "1.0";
               v["key"] = "tavrinnet";
               return v;
           }()}},
         nullptr,
         {"POST /getversion", "GET /update/1.0/FileList.ini", "GET /update/1.0/tavrinnet"},
         {"POST /getversion", "GET /update/1.0/FileList.ini", "GET /update/1.0/tavrinnet"},
         false,
         false,
         "1.3.0210.0",
         "更新文件错误(md5校验)：tavrinnet",
         0,
         true},
        {"truncated mid-download on the only server",
         release("2.0.0.0", "1.0.0.0", {File("big.bin", "default", big)}),
         {{"/admin/update/servers",
           [] {
               // append() on a null value turns it into an array. With a single server the run
               // tries it twice, so the expected log holds the same three requests two times.
               Json::Value v;
               v["servers"].append("upd1");
               return v;
           }()},
          {"/admin/faults",
           [] {
               Json::Value v;
               v["host"] = "upd1";
               v["truncate"] = true;
               // The fault is tied to the path of the download, so the version and the list come
               // through whole on both tries.
               v["path"] = "/update/1.0/big.bin";
               return v;
           }()}},
         nullptr,
         {"POST /getversion", "GET /update/1.0/FileList.ini", "GET /update/1.0/big.bin",
          "POST /getversion", "GET /update/1.0/FileList.ini", "GET /update/1.0/big.bin"},
         {},
         false,
         false,
         "1.3.0210.0",
         "更新文件错误(md5校验)：big.bin",
         0,
         true},
        {"first server down, the second serves",
         release("2.0.0.0", "1.0.0.0", {File("tavrinnet", "default", newClient)}),
         {{"/admin/update/servers",
           [] {
               Json::Value v;
               // Draw 0 picks the dead entry first, and the run then moves on to upd2. upd1 is not
               // in the list, so its log has to stay empty.
               v["servers"].append("dead");
               v["servers"].append("upd2");
               return v;
           }()}},
         nullptr,
         {},
         {"POST /getversion", "GET /update/1.0/FileList.ini", "GET /update/1.0/tavrinnet"},
         false,
         true,
         "1.3.0210.0",
         "从web服务器取版本失败http://127.0.0.1:",
         1,
         true},
        {"all servers down",
         release("2.0.0.0", "1.0.0.0", {File("tavrinnet", "default", newClient)}),
         {{"/admin/faults",
           [] {
               // Both servers are taken down but not the update host, so the server list is still
               // received and only the version requests fail.
               Json::Value v;
               v["host"] = "upd1";
               v["down"] = true;
               return v;
           }()},
          {"/admin/faults",
           [] {
               Json::Value v;
               v["host"] = "upd2";
               v["down"] = true;
               return v;
           }()}},
         nullptr,
         {},
         {},
         false,
         false,
         "1.3.0210.0",
         "从web服务器取版本失败",
         0,
         true},
        {"hostile key fails the list on both servers",
         release("2.0.0.0", "1.0.0.0",
                 {File("..\\..\\outside.txt", "default", "evil"),
                  File("tavrinnet", "default", newClient)}),
         {},
         nullptr,
         {"POST /getversion", "GET /update/1.0/FileList.ini"},
         {"POST /getversion", "GET /update/1.0/FileList.ini"},
         false,
         false,
         "1.3.0210.0",
         "文件更新失败：..\\..\\outside.txt",
         0,
         true},
        {"no servers",
         Json::Value(),
         {{"/admin/update/servers",
           [] {
               Json::Value v;
               // Makes the update host answer that there are no servers, so neither server is
               // contacted.
               v["no"] = true;
               return v;
           }()}},
         nullptr,
         {},
         {},
         false,
         false,
         "1.3.0210.0",
         "",
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the reset would wipe a release or a fault set before it, so it comes
        // first, then the release, then the changes on top of it.
        Admin("/admin/reset", Json::Value(Json::objectValue));
        fs::remove_all(user / "updateTemp");
        fs::remove(user / "updateLog.txt");
        WriteText(install / "UpConfig.ini",
                  "[vision]\r\nvision=1.0\r\nDefaultver=1.3.0210.0\r\nmustver=1.0.0.0\r\n");
        prompts = 0;
        if (!c.release.isNull()) {
            Admin("/admin/update/publish", c.release);
        }
        for (const auto& [path, body] : c.admin) {
            Admin(path, body);
        }
        if (c.before) {
            c.before(*this);
        }
        // Cleared last, so the logs compared below hold only the requests of this run.
        Admin("/admin/requests/clear", Json::Value(Json::objectValue));
        const auto before = Digests(install);
        const RunReport report = Run();
        // A failed server list is allowed only in the case without servers; it is not demanded
        // there. Elsewhere even two dead servers must not set the flag.
        EXPECT_FALSE(report.serverListFailed && c.name != "no servers")
            << ReadText(user / "updateLog.txt");
        // The server list is requested once for a run, even when every server in it fails.
        EXPECT_EQ(RequestsTo("update"), (std::vector<std::string>{"POST /getser"}));
        EXPECT_EQ(RequestsTo("upd1"), c.upd1);
        EXPECT_EQ(RequestsTo("upd2"), c.upd2);
        EXPECT_EQ(fs::exists(user / "updateTemp/Must/mustUpdateComplete.ini"), c.mustComplete);
        EXPECT_EQ(fs::exists(user / "updateTemp/default/DefaultUpdateComplete.ini"),
                  c.defaultComplete);
        EXPECT_EQ(platform::LoadIniFile(install / "UpConfig.ini").Get("vision", "Defaultver"),
                  c.upConfigDefault);
        // An empty text means that the case makes no demand on the log.
        if (!c.logText.empty()) {
            EXPECT_NE(ReadText(user / "updateLog.txt").find(c.logText), std::string::npos)
                << ReadText(user / "updateLog.txt");
        }
        EXPECT_EQ(prompts, c.prompts);
        if (c.installUntouched) {
            auto after = Digests(install);
            after.erase("TVLrpc");  // refreshed for the prompt
            // A copy, because the snapshot is const and the same entry has to go from both sides.
            // UpConfig.ini stays in the comparison, so an untouched installation also means
            // unchanged version entries.
            auto was = before;
            was.erase("TVLrpc");
            EXPECT_EQ(after, was);
        }
        EXPECT_FALSE(fs::exists(root.path() / "outside.txt"));
        EXPECT_FALSE(fs::exists(root.path() / "data/outside.txt"));
        // Holds for every row that completes the default set, since each of them publishes the
        // client with this content.
        if (c.defaultComplete) {
            EXPECT_EQ(ReadText(user / "updateTemp/default/tavrinnet"), newClient);
        }
    }
}

}  // namespace
}  // namespace tvl::updater
