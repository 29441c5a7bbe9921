// Update runs against scripted loopback peers (the update host and update servers) in a
// temporary sandbox: the exact requests, the staged files, completion files, UpConfig.ini,
// updateLog.txt, and what a hostile list cannot reach.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/clock.h"
#include "platform/ini.h"
#include "tests/support/peer_replies.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/test_signer.h"
#include "tests/updater/upper_md5.h"
#include "updater/update_run.h"

namespace tvl::updater {
namespace {

namespace fs = std::filesystem;
using test::Answer;
using test::BodyOf;
using test::HeaderOf;
using test::Ok;
using test::PeerScript;
using test::ReadText;
using test::ScriptedPeer;
using test::TargetOf;
using test::WriteText;

// Every regular file and link below `root` with its content (links: their target).
std::map<std::string, std::string> Contents(const fs::path& root) {
    // Directories themselves are not recorded, so a new empty folder goes unnoticed. The iterator
    // does not enter linked directories by default, so a file behind a link appears only under its
    // real path.
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // The link test has to come first: is_regular_file() follows links, so a link to a file
        // would otherwise be recorded as a copy of its target, and a swapped link could go
        // unnoticed.
        if (it->is_symlink()) {
            tree[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            tree[rel] = ReadText(it->path());
        }
    }
    return tree;
}

// Gives each test its own installation and user folder and runs the updater on them with recorded
// seams. The prompt count and the recorded starts add up over all runs of one test, so a test that
// loops over cases has to reset what it compares.
class UpdateRunTest : public ::testing::Test {
public:
    void SetUp() override {
        install = root.path() / "opt/tavrinnet";
        user = root.path() / "data/tavrinnet";
        fs::create_directories(install);
        fs::create_directories(user);
        // vision is the channel: it becomes the key of /getversion and the folder in /update/1.0/.
        // Defaultver and mustver are the installed versions that the server's answer is compared
        // with.
        WriteText(install / "UpConfig.ini",
                  "[vision]\r\nvision=1.0\r\nDefaultver=1.3.0210.0\r\nmustver=1.0.0.0\r\n");
        WriteText(install / "tavrinnet", "old client");
        WriteText(install / "TVLrpc", "#!/bin/sh\nexit 0\n");
        // The user name holds a space, an ampersand and an equals sign, so a form field sent
        // unescaped would split or change the request body.
        WriteText(user / "config.ini",
                  "[UserConfig]\r\nTempUserName=ab cd&x=1\r\n[area]\r\nAreaID=12\r\n");
    }

    // The timeouts are short so that a peer that stays silent ends a test within seconds. With
    // `first` false the run shows no prompt and starts nothing.
    UpdateConfig Config(const std::string& service, bool first = true) {
        UpdateConfig c;
        c.places = {install, user};
        c.serviceUrl = service;
        c.first = first;
        c.connectTimeoutMs = 2000;
        c.idleTimeoutMs = 1000;
        return c;
    }

    // Runs with a display, the prompt answering `accept`, starts recorded.
    RunReport Run(const std::string& service, bool first = true, bool accept = true,
                  std::vector<std::size_t> draws = {}) {
        UpdateSeams seams;
        seams.clock = &clock;
        seams.displayAvailable = [] { return true; };
        seams.prompt = [this, accept] {
            ++prompts;
            return accept;
        };
        // Nothing is launched. The call is recorded and answered with a canned result that the run
        // takes for a successful start.
        seams.start = [this](const std::string& program, const std::vector<std::string>& args,
                             const platform::StartOptions& options) {
            starts.push_back({program, args, options.workingDir});
            return platform::StartResult{4242, 0};
        };
        std::size_t next = 0;
        // The closure owns its copies of the draws and of the position, so it is mutable. When the
        // draws run out it returns the last valid index, bound - 1; with bound 4 that is 3, and
        // with bound 1 it is 0.
        seams.random = [draws, next](std::size_t bound) mutable {
            return next < draws.size() ? draws[next++] : bound - 1;
        };
        UpdateRun run(Config(service, first), std::move(seams));
        run.Button1Click();
        return run.report();
    }

    std::string Log() const { return ReadText(user / "updateLog.txt"); }
    // Keeps the order of arrival, so comparing the result checks the sequence of requests as well
    // as their set.
    static std::vector<std::string> Targets(const ScriptedPeer& peer) {
        std::vector<std::string> out;
        for (const auto& r : peer.requests()) {
            out.push_back(TargetOf(r.bytes));
        }
        return out;
    }

    struct Start {
        std::string program;
        std::vector<std::string> args;
        fs::path cwd;
    };

    test::TempDir root;
    fs::path install;
    fs::path user;
    platform::VirtualClock clock{1767323045};  // 2026-01-02, any zone
    int prompts = 0;
    std::vector<Start> starts;
};

const std::string kNewClient = "new client bytes";
const std::string kSkin = std::string(5000, 'k');
// Non-ASCII text with an @ in it, to show that the notes pass from the version answer to the
// completion file unchanged.
const std::string kNotes = "第一行@第二行";

// Both section headers are written even when a set is empty. Each argument must be empty or end
// with a line break, as Entry() makes it, or the next header would stick to the last value.
std::string ListText(const std::string& mustKeys, const std::string& defaultKeys) {
    return "[MustList]\r\n" + mustKeys + "[DefaultList]\r\n" + defaultKeys;
}

// The digest and the time stand side by side with no separator, so a reader has to split them by
// length: the MD5 takes 32 hex digits and the rest is the time.
std::string Entry(const std::string& key, const std::string& content,
                  const std::string& time = "2025-06-07 08:09:10") {
    return key + "=" + Md5Upper(content) + time + "\r\n";
}

// The must set needs no download because the installed client already has the listed digest. The
// default set lists the same key with new content, so it has to be fetched there. Config.ini is
// listed too, but is neither fetched nor logged.
TEST_F(UpdateRunTest, MustAndDefaultSetsAreStagedThenPromptedAndTVLrpcStarted) {
    const std::string list = ListText(
        Entry("tavrinnet", "old client"),  // installed already matches
        Entry("tavrinnet", kNewClient) + Entry("skin\\a b c.png", kSkin, "2025/6/7 8:09:10") +
            Entry("Config.ini", "x") + Entry("TVLrpc", "#!/bin/sh\nexit 3\n"));
    // One answer for each expected connection, in order: versions, list, then the three files that
    // are fetched. Config.ini gets none. The server is built before the host because the host's
    // answer contains the server's port.
    ScriptedPeer server({Answer(Ok("2.0.0.0|1.1.0.0|" + kNotes)), Answer(Ok(list)),
                         Answer(Ok(kNewClient)), Answer(Ok(kSkin)),
                         Answer(Ok("#!/bin/sh\nexit 3\n"))});
    ScriptedPeer host({Answer(Ok(server.hostSetting() + "\r\n"))});
    RunReport report = Run(host.url("/"));
    ASSERT_TRUE(host.finish());
    ASSERT_TRUE(server.finish());

    // The server list request: the form fields escaped, the user agent, the form type.
    ASSERT_EQ(host.requests().size(), 1u);
    // The body is compared as sent: the space becomes %20, the ampersand %26 and the equals sign
    // %3D. The version field is empty because the installed client here is plain text that carries
    // no version.
    const std::string getser = host.requests()[0].bytes;
    EXPECT_EQ(TargetOf(getser), "/getser");
    EXPECT_TRUE(getser.starts_with("POST "));
    EXPECT_EQ(BodyOf(getser), "tempuser=ab%20cd%26x%3D1&pid=12&version=");
    EXPECT_EQ(HeaderOf(getser, "User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(HeaderOf(getser, "Content-Type"), "application/x-www-form-urlencoded");

    // In the key skin\a b c.png the backslash is sent as %5c, the first space as %2b and the
    // second as %20. The must entry for the client is absent because its digest matched.
    EXPECT_EQ(Targets(server),
              (std::vector<std::string>{"/getversion", "/update/1.0/FileList.ini",
                                        "/update/1.0/tavrinnet", "/update/1.0/skin%5ca%2bb%20c.png",
                                        "/update/1.0/TVLrpc"}));
    EXPECT_EQ(BodyOf(server.requests()[0].bytes), "key=1.0");

    // The saved list is not byte for byte what was served: one more line break stands at its end.
    EXPECT_EQ(ReadText(user / "webFileList.ini"), list + "\r\n");
    EXPECT_EQ(ReadText(user / "updateTemp/default/tavrinnet"), kNewClient);
    EXPECT_EQ(ReadText(user / "updateTemp/default/skin/a b c.png"), kSkin);
    // No temporary file may remain beside the finished download.
    EXPECT_FALSE(fs::exists(user / "updateTemp/default/skin/a b c.png.pvtemp"));
    // The file takes its modification time from the list, read as local time. This entry uses
    // slashes and single digits, 2025/6/7 8:09:10, so the looser form has to be understood as
    // well.
    struct stat st {};
    ASSERT_EQ(::stat((user / "updateTemp/default/skin/a b c.png").c_str(), &st), 0);
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2025);
    EXPECT_EQ(tm.tm_hour, 8);
    EXPECT_EQ(tm.tm_sec, 10);

    auto must = platform::LoadIniFile(user / "updateTemp/Must/mustUpdateComplete.ini");
    EXPECT_EQ(must.Get("must", "mustver"), "1.1.0.0");
    EXPECT_EQ(must.Get("must", "complete"), "1");
    // Only the length is checked: a date and time such as 2025-06-07 08:09:10 has 19 characters.
    EXPECT_EQ(must.Get("must", "updatetime")->size(), 19u);
    auto dflt = platform::LoadIniFile(user / "updateTemp/default/DefaultUpdateComplete.ini");
    EXPECT_EQ(dflt.Get("Default", "Defaultver"), "2.0.0.0");
    EXPECT_EQ(dflt.Get("Default", "UpIntroduce"), kNotes);

    // TVLrpc went to updateTemp, then ApplyUpdate put it in place (executable) before the prompt.
    EXPECT_EQ(ReadText(install / "TVLrpc"), "#!/bin/sh\nexit 3\n");
    // This copy in the user folder is the program that is started below, with the installation
    // folder as its argument. The mask 0100 picks the owner's execute bit, without which the start
    // would fail.
    EXPECT_EQ(ReadText(user / "TVLrpc"), "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(test::PermissionBits(user / "TVLrpc") & 0100, 0100u);
    EXPECT_EQ(test::PermissionBits(install / "TVLrpc") & 0100, 0100u);
    EXPECT_FALSE(fs::exists(user / "updateTemp/TVLrpc"));

    EXPECT_EQ(prompts, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, (user / "TVLrpc").string());
    // The single argument is the installation path with a closing slash, while the working
    // directory is the same path without one.
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{install.string() + "/"}));
    EXPECT_EQ(starts[0].cwd, install);
    EXPECT_TRUE(report.replacementStarted);

    const std::string log = Log();
    // The leading space is the gap between the time stamp and the text, so the match starts where
    // the message starts. The key is logged as listed, with its backslash, not as the path on
    // disk.
    EXPECT_NE(log.find(" 更新文件：tavrinnet\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 更新文件：skin\\a b c.png\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Config.ini"), std::string::npos);
    EXPECT_EQ(test::PermissionBits(user / "updateLog.txt"), 0600u);
}

// Each row gives the server's answers and what the run must leave behind: requests, completion
// files, Defaultver, log lines and prompts. Cases share one sandbox, which the loop puts back to
// its starting state.
TEST_F(UpdateRunTest, EdgeCasesOfTheRun) {
    struct Case {
        std::string name;
        std::string versions;  // the /getversion answer
        std::string list;      // empty: never asked for
        // Bodies of the downloads in the order they are fetched. A row lists only the files that
        // are really requested, so it can be shorter than the list.
        std::vector<std::string> files;
        std::function<void(UpdateRunTest&)> before;
        std::vector<std::string> targets;
        bool mustComplete, defaultComplete;
        std::string upConfigDefault;
        std::vector<std::string> logLines;
        int prompts;
    };
    // Used both for the listed digest and for the file placed beforehand, so the two agree and
    // a.txt is skipped.
    const std::string staged = "already staged";
    const Case cases[] = {
        {"versions equal: no list fetched",
         "1.3.210.0|1.0.0.0|x",
         "",
         {},
         nullptr,
         {"/getversion"},
         false,
         false,
         "1.3.0210.0",
         {"强制更新和提示更新 都不需要更新，退出自动升级"},
         0},
        {"default set all matching: no download, Defaultver becomes the server's",
         "2.0.0.0|1.0.0.0|x",
         ListText("", Entry("tavrinnet", "old client")),
         {},
         nullptr,
         {"/getversion", "/update/1.0/FileList.ini"},
         false,
         false,
         "2.0.0.0",
         {},
         0},
        {"must set all matching: its completion file still written and prompted",
         "1.3.0210.0|1.1|x",
         ListText(Entry("tavrinnet", "old client"), ""),
         {},
         nullptr,
         {"/getversion", "/update/1.0/FileList.ini"},
         true,
         false,
         "1.3.0210.0",
         {},
         1},
        {"staged file with the listed digest is not fetched again",
         "2.0|1.0.0.0|x",
         ListText("", Entry("a.txt", staged) + Entry("b.txt", "bee")),
         {"bee"},
         [&](UpdateRunTest& t) {
             // The folder has to be made by hand because the loop has just removed updateTemp.
             fs::create_directories(t.user / "updateTemp/default");
             WriteText(t.user / "updateTemp/default/a.txt", staged);
         },
         {"/getversion", "/update/1.0/FileList.ini", "/update/1.0/b.txt"},
         false,
         true,
         "1.3.0210.0",
         {"更新文件：b.txt"},
         1},
        {"wrong digest: staged under its name, list failed, no completion",
         "2.0|1.0.0.0|x",
         ListText("", Entry("a.txt", "right") + Entry("b.txt", "bee")),
         {"wrong"},
         nullptr,
         {"/getversion", "/update/1.0/FileList.ini", "/update/1.0/a.txt"},
         false,
         false,
         "1.3.0210.0",
         {"更新文件错误(md5校验)：a.txt", "文件更新失败：a.txt", "下载默认升级失败"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A completion file left by the previous case would send the next run straight to the
        // prompt, without any request.
        fs::remove_all(user / "updateTemp");
        fs::remove(user / "updateLog.txt");
        // Written anew because the case with a fully matching default set changes Defaultver to
        // 2.0.0.0. Left like that, later cases offering 2.0 would find nothing to update.
        WriteText(install / "UpConfig.ini",
                  "[vision]\r\nvision=1.0\r\nDefaultver=1.3.0210.0\r\nmustver=1.0.0.0\r\n");
        prompts = 0;
        if (c.before) {
            c.before(*this);
        }
        // Scripts an answer only for what the case expects to be requested, in the order of the
        // requests.
        std::vector<PeerScript> scripts{Answer(Ok(c.versions))};
        if (!c.list.empty()) {
            scripts.push_back(Answer(Ok(c.list)));
        }
        for (const std::string& f : c.files) {
            scripts.push_back(Answer(Ok(f)));
        }
        ScriptedPeer server(std::move(scripts));
        ScriptedPeer host({Answer(Ok(server.hostSetting()))});
        Run(host.url("/"));
        ASSERT_TRUE(server.finish());
        EXPECT_EQ(Targets(server), c.targets);
        EXPECT_EQ(fs::exists(user / "updateTemp/Must/mustUpdateComplete.ini"), c.mustComplete);
        EXPECT_EQ(fs::exists(user / "updateTemp/default/DefaultUpdateComplete.ini"),
                  c.defaultComplete);
        // Defaultver must stay as it was while an update is only staged. It changes here only when
        // the installed files already match the new version.
        EXPECT_EQ(platform::LoadIniFile(install / "UpConfig.ini").Get("vision", "Defaultver"),
                  c.upConfigDefault);
        for (const std::string& line : c.logLines) {
            EXPECT_NE(Log().find(" " + line), std::string::npos) << line << "\n" << Log();
        }
        EXPECT_EQ(prompts, c.prompts);
    }
    // The wrong-digest case left the wrong file under its final name.
    EXPECT_EQ(ReadText(user / "updateTemp/default/a.txt"), "wrong");
}

TEST_F(UpdateRunTest, ServerAnswersAndFallThrough) {
    // An address on which nothing listens, so a connection to it is refused.
    const std::string dead = "127.0.0.1:" + std::to_string(test::UnusedPort());
    struct Case {
        std::string name;
        // A function rather than a string, because the port of the good server is known only once
        // the loop has created it.
        std::function<std::string(const ScriptedPeer& good)> answer;
        std::vector<std::size_t> draws;
        std::vector<std::string> tried;  // "good" stands for the live server
        bool listFailed;
    };
    // An answer of "no" or of 101 lines is refused as a whole, so no server is tried. A lone
    // server gets a second try when it fails.
    const Case cases[] = {
        {"no", [](const ScriptedPeer&) { return "no"; }, {}, {}, true},
        {"101 lines",
         [](const ScriptedPeer&) {
             std::string lines;
             for (int i = 0; i < 101; ++i) {
                 lines += "upd" + std::to_string(i) + "\r\n";
             }
             return lines;
         },
         {},
         {},
         true},
        {"one dead server is tried twice",
         [&](const ScriptedPeer&) { return dead; },
         {},
         {dead, dead},
         false},
        {"bad host line fails that server, then the rest in order",
         [&](const ScriptedPeer& good) {
             // The list is bad/host, dead, x y, good. Draw 0 takes bad/host and leaves dead, x y,
             // good; draw 1 then takes x y. The remaining two follow in list order without another
             // draw.
             return "bad/host\r\n" + dead + "\r\n" + "x y\r\n" + good.hostSetting();
         },
         {0, 1},  // first pick 0, second pick 2 (index 1 of the others)
         {"bad/host", "x y", dead, "good"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offers exactly the installed versions, so the run is over after one connection and no
        // list or file has to be scripted.
        ScriptedPeer good({Answer(Ok("1.3.0210.0|1.0.0.0|same"))});
        ScriptedPeer host({Answer(Ok(c.answer(good)))});
        RunReport report = Run(host.url("/"), false, true, c.draws);
        EXPECT_EQ(host.connectionsAccepted(), 1);
        std::vector<std::string> tried;
        for (const std::string& t : report.triedServers) {
            // The live server's port differs from run to run, so its address is replaced by a
            // fixed word before the comparison.
            tried.push_back(t == good.hostSetting() ? "good" : t);
        }
        EXPECT_EQ(tried, c.tried);
        // The flag speaks of the answer from the update host, not of the servers in it: a list
        // whose one server is dead still counts as received.
        EXPECT_EQ(report.serverListFailed, c.listFailed || c.tried.empty());
        // The empty test guards back(), which must not be called on an empty vector. The good
        // server is reached only where the row ends with it.
        EXPECT_EQ(good.connectionsAccepted(), c.tried.empty() || c.tried.back() != "good" ? 0 : 1);
    }
}

// The reply promises 10000 bytes and closes after 4000. The short file is still stored under its
// final name, and the digest check is what stops it from being accepted.
TEST_F(UpdateRunTest, TruncatedDownloadFailsItsDigest) {
    const std::string file(10000, 'f');
    ScriptedPeer server(
        {Answer(Ok("2.0|1.0.0.0|x")), Answer(Ok(ListText("", Entry("big.bin", file)))),
         PeerScript{
             test::ReadRequest(),
             test::Send("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + file.substr(0, 4000)),
             test::Close()}});
    ScriptedPeer host({Answer(Ok(server.hostSetting()))});
    Run(host.url("/"));
    EXPECT_EQ(ReadText(user / "updateTemp/default/big.bin"), file.substr(0, 4000));
    EXPECT_FALSE(fs::exists(user / "updateTemp/default/DefaultUpdateComplete.ini"));
    EXPECT_NE(Log().find("更新文件错误(md5校验)：big.bin"), std::string::npos);
    EXPECT_EQ(prompts, 0);
}

// A completion file from an earlier run is enough to skip the server list and the downloads. The
// service address refuses connections, so an attempt to use it would show in the report.
TEST_F(UpdateRunTest, WaitingCompletionFileGoesStraightToThePromptWithoutTheNetwork) {
    fs::create_directories(user / "updateTemp/Must");
    // The version alone is enough here; the file needs no complete key for the update to count as
    // waiting.
    WriteText(user / "updateTemp/Must/mustUpdateComplete.ini", "[must]\r\nmustver=1.1\r\n");
    const std::string unused = "http://127.0.0.1:" + std::to_string(test::UnusedPort());
    // Without "first": nothing is shown or started.
    RunReport quiet = Run(unused, false);
    EXPECT_TRUE(quiet.applyReached);
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(quiet.triedServers.empty());
    // The quiet run has left the completion file in place, so this second run meets the same
    // waiting update. Declining starts nothing.
    RunReport declined = Run(unused, true, false);
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(starts.empty());
    EXPECT_FALSE(declined.serverListFailed);
    EXPECT_EQ(ReadText(user / "TVLrpc"), ReadText(install / "TVLrpc"));  // copied for the start
}

TEST_F(UpdateRunTest, NoDisplayOrUnwritableInstallationKeepsTheStagingWithoutAPrompt) {
    fs::create_directories(user / "updateTemp/Must");
    WriteText(user / "updateTemp/Must/mustUpdateComplete.ini", "[must]\r\nmustver=1.1\r\n");
    // The run is built by hand because Run() always reports a display. The prompt would accept, so
    // a count of 0 shows that it was never reached.
    UpdateSeams seams;
    seams.clock = &clock;
    seams.prompt = [this] {
        ++prompts;
        return true;
    };
    UpdateRun run(Config("http://127.0.0.1:1"), std::move(seams));
    run.Button1Click();
    EXPECT_EQ(prompts, 0);
    EXPECT_NE(Log().find("没有可用的显示"), std::string::npos);
    EXPECT_TRUE(fs::exists(user / "updateTemp/Must/mustUpdateComplete.ini"));
    // Root ignores the permission bits, so the unwritable folder can be tested only under another
    // user.
    if (::geteuid() != 0) {
        fs::permissions(install, fs::perms::owner_read | fs::perms::owner_exec);
        // Run() supplies a display and an accepting prompt, which leaves the missing write
        // permission as the reason for not prompting. The permissions are restored before the
        // checks so that the sandbox can be removed afterwards.
        RunReport r = Run("http://127.0.0.1:1");
        fs::permissions(install, fs::perms::owner_all);
        EXPECT_FALSE(r.prompted);
        EXPECT_NE(Log().find("安装目录不可写"), std::string::npos);
    }
}

// A list is accepted only if its signature fits its exact bytes and the versions in its [Version]
// section agree with /getversion. The second rule stops the replayed list: its signature is valid,
// but it says 1.9 where the server says 2.0.
TEST_F(UpdateRunTest, SignedListsTable) {
    const TestSigner signer;
    const std::string body = Entry("a.txt", "new a");
    const std::string good =
        "[Version]\r\nDefaultver=2.0\r\nmustver=1.0.0.0\r\n" + ListText("", body);
    const std::string replay =
        "[Version]\r\nDefaultver=1.9\r\nmustver=1.0.0.0\r\n" + ListText("", body);
    struct Case {
        std::string name;
        std::string list;
        std::optional<std::string> signature;  // nullopt: 404
        bool staged;
        std::string logText;
    };
    const Case cases[] = {
        {"signed list", good, signer.sign(good), true, "更新文件：a.txt"},
        {"signature in Base64", good,
         [&] {
             const std::string raw = signer.sign(good);
             // The 64 signature bytes encode to 88 characters, since each started group of 3 bytes
             // gives 4, plus a closing NUL, so 128 is enough. The line break added at the end
             // shows that trailing white space is tolerated.
             unsigned char b64[128] = {};  // EVP_EncodeBlock writes no line breaks
             EVP_EncodeBlock(b64, reinterpret_cast<const unsigned char*>(raw.data()), 64);
             return std::string(reinterpret_cast<char*>(b64)) + "\n";
         }(),
         true, "更新文件：a.txt"},
        {"tampered list", good + Entry("evil.txt", "x"), signer.sign(good), false,
         "文件列表签名无效"},
        {"no signature", good, std::nullopt, false, "文件列表签名无效"},
        {"old signed list replayed", replay, signer.sign(replay), false,
         "文件列表的版本与服务器版本不符"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user / "updateTemp");
        fs::remove(user / "updateLog.txt");
        // Removed so that the check for a saved signature speaks of this case and not of an
        // earlier one.
        fs::remove(user / "webFileList.ini.sig");
        // The third answer belongs to the signature, which is requested before any file. A
        // download is scripted only where the list should be accepted.
        std::vector<PeerScript> scripts{
            Answer(Ok("2.0|1.0.0.0|x")), Answer(Ok(c.list)),
            Answer(c.signature ? Ok(*c.signature) : test::HttpReply(404, "no"))};
        if (c.staged) {
            scripts.push_back(Answer(Ok("new a")));
        }
        ScriptedPeer server(std::move(scripts));
        ScriptedPeer host({Answer(Ok(server.hostSetting()))});
        UpdateSeams seams;
        seams.clock = &clock;
        UpdateConfig config = Config(host.url("/"), false);
        config.publicKey = signer.publicKey;
        UpdateRun run(config, std::move(seams));
        run.Button1Click();
        EXPECT_EQ(Targets(server)[2], "/update/1.0/FileList.ini.sig");
        EXPECT_EQ(fs::exists(user / "updateTemp/default/DefaultUpdateComplete.ini"), c.staged);
        // The signature is kept only with an accepted list. The replayed list leaves none,
        // although its signature verifies.
        EXPECT_EQ(fs::exists(user / "webFileList.ini.sig"), c.staged);
        EXPECT_NE(Log().find(c.logText), std::string::npos) << Log();
    }
}

// A list whose keys reach out of their folder, or through links, changes nothing outside the
// staging folder: the list fails and no completion file is written.
TEST_F(UpdateRunTest, HostileKeysStayInsideAndFailTheList) {
    const fs::path outside = root.path() / "outside";
    struct Case {
        std::string name;
        std::string key;
        std::function<void(UpdateRunTest&)> before;
    };
    // The key with a NUL is built with its length, 10, because the literal would otherwise end
    // after the first letter. The last two rows use harmless keys whose folder is a link, once in
    // the staging folder and once in the installation.
    const Case cases[] = {
        {"dot dot slash", "../x", nullptr},
        {"dot dot backslash", "..\\..\\outside\\x", nullptr},
        {"absolute", "/etc/tvl-hostile-x", nullptr},
        {"drive", "C:\\x", nullptr},
        {"NUL inside", std::string("a\0/../../x", 10), nullptr},
        {"symlinked staging sub-folder", "skin\\x.png",
         [&](UpdateRunTest& t) {
             fs::create_directories(t.user / "updateTemp/default");
             fs::create_directory_symlink(outside, t.user / "updateTemp/default/skin");
         }},
        {"symlinked installation sub-folder", "lib\\x.so",
         [&](UpdateRunTest& t) { fs::create_directory_symlink(outside, t.install / "lib"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user / "updateTemp");
        // Removes the link itself, not the folder it points to. The outside folder is then rebuilt
        // with the file names that the linked keys would hit, so an overwrite shows as changed
        // content.
        fs::remove(install / "lib");
        fs::remove_all(outside);
        fs::create_directories(outside);
        WriteText(outside / "x", "keep");
        WriteText(outside / "x.png", "keep");
        fs::remove(user / "updateLog.txt");
        if (c.before) {
            c.before(*this);
        }
        // Taken after the case's own setup, so the planted links belong to the starting state and
        // are not reported as changes.
        const auto before = Contents(root.path());
        // The good file comes first, so staging is already under way when the run meets the
        // hostile key.
        const std::string list = ListText("", Entry("good.txt", "good") + Entry(c.key, "evil"));
        // The fourth answer would be the file's body if the hostile key were requested. It goes to
        // the repeated /getversion instead, where it makes no valid version answer.
        ScriptedPeer server({Answer(Ok("2.0|1.0.0.0|x")), Answer(Ok(list)), Answer(Ok("good")),
                             Answer(Ok("evil"))});
        ScriptedPeer host({Answer(Ok(server.hostSetting()))});
        Run(host.url("/"));
        // Only the staging folder, the saved list and the log changed.
        auto after = Contents(root.path());
        for (const auto& [path, content] : after) {
            const bool ours = path.starts_with("data/tavrinnet/updateTemp/") ||
                              path == "data/tavrinnet/webFileList.ini" ||
                              path == "data/tavrinnet/updateLog.txt";
            if (!ours) {
                EXPECT_EQ(before.count(path) ? before.at(path) : "<new>", content) << path;
            }
        }
        // The loop above sees new and changed files only; deletions need this second pass.
        for (const auto& [path, content] : before) {
            EXPECT_TRUE(after.count(path)) << path << " removed";
        }
        // This path lies outside the sandbox, where the snapshots cannot see it.
        EXPECT_FALSE(fs::exists("/etc/tvl-hostile-x"));
        EXPECT_FALSE(fs::exists(user / "updateTemp/default/DefaultUpdateComplete.ini"));
        // The key ../x would land here from the default folder. The snapshot check accepts
        // anything below updateTemp, so this place needs its own check.
        EXPECT_FALSE(fs::exists(user / "updateTemp/x"));
        EXPECT_NE(Log().find("下载默认升级失败"), std::string::npos) << Log();
        EXPECT_EQ(prompts, 0);
        // The good file only; the one server is then asked again (and answers nonsense).
        EXPECT_EQ(Targets(server),
                  (std::vector<std::string>{"/getversion", "/update/1.0/FileList.ini",
                                            "/update/1.0/good.txt", "/getversion"}));
    }
}

}  // namespace
}  // namespace tvl::updater
