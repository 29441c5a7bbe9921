// The wizard without a display: page flow, the folder rules of both install buttons, the
// folder dialog, window dragging, and real installations in a sandbox (closed during the
// extraction; finished, then the client started from the last page).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "controls/forms/headless_display.h"
#include "installer/payload_writer.h"
#include "installer/wizard/main_frm.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "tests/installer/sandbox_env.h"
#include "tests/support/temp_dir.h"

namespace tvl::installer {
namespace {

namespace fs = std::filesystem;
using controls::Control;
using controls::MouseButton;
using controls::forms::HeadlessDisplay;
using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;

class WizardTest : public ::testing::Test {
protected:
    // Presses and releases the left button over `c`, as the user would.
    static void Click(TMain_Frm& frm, Control& c) {
        const auto r = c.rootRect();
        frm.pointerMotion(r.x + r.width / 2, r.y + r.height / 2);
        frm.buttonPress(MouseButton::Left, r.x + r.width / 2, r.y + r.height / 2, false);
        frm.buttonRelease(MouseButton::Left, r.x + r.width / 2, r.y + r.height / 2);
    }

    // A wizard whose installation only records the folder it was given.
    TMain_Frm& Recording() {
        frm_ = std::make_unique<TMain_Frm>(
            display_, WizardHooks{
                          .install =
                              [this](const fs::path& folder, const InstallOptions& options,
                                     const ExtractSinks&) {
                                  installs_.push_back(folder);
                                  options_ = options;
                                  InstallReport r;
                                  r.outcome = InstallOutcome::Finished;
                                  return r;
                              },
                          .startClient = {},
                          .unattended = {},
                      });
        return *frm_;
    }

    platform::VirtualClock clock_;
    platform::MessageLoop loop_{clock_};
    HeadlessDisplay display_{loop_};
    std::unique_ptr<TMain_Frm> frm_;
    std::vector<fs::path> installs_;
    InstallOptions options_;
    TempDir dir_;
};

TEST_F(WizardTest, PagesFollowTheButtons) {
    TMain_Frm& frm = Recording();
    EXPECT_EQ(frm.title(), kWizardTitle);
    EXPECT_EQ(frm.width(), kWizardWidth);
    EXPECT_EQ(frm.height(), kWizardHeight);
    EXPECT_EQ(frm.activePage(), kWelcomePage);
    Click(frm, *frm.PvButton9);
    EXPECT_EQ(frm.activePage(), kOptionsPage);
    Click(frm, *frm.PvButton10);
    EXPECT_EQ(frm.activePage(), kWelcomePage);

    // Quick install: progress, then the finish page, with the default options.
    Click(frm, *frm.PvButton1);
    ASSERT_EQ(installs_.size(), 1u);
    EXPECT_EQ(installs_[0], platform::InstallDir());
    EXPECT_TRUE(options_.desktopShortcut);
    EXPECT_FALSE(options_.startWithSystem);
    EXPECT_FALSE(options_.quickLaunch);
    EXPECT_EQ(frm.activePage(), kFinishPage);
    EXPECT_FALSE(frm.closed());
    Click(frm, *frm.PvButton7);
    EXPECT_TRUE(frm.closed());
    EXPECT_TRUE(frm.abortFlag());
}

TEST_F(WizardTest, OneShotTimerRunsTheUnattendedWorkOnceAfterASecond) {
    for (bool unattended : {false, true}) {
        int runs = 0;
        TMain_Frm frm(
            display_,
            WizardHooks{.install = {}, .startClient = {}, .unattended = [&runs] { ++runs; }},
            unattended);
        display_.processMessages();
        clock_.advance(std::chrono::milliseconds(999));
        display_.processMessages();
        EXPECT_EQ(runs, 0);
        clock_.advance(std::chrono::milliseconds(1));
        display_.processMessages();
        clock_.advance(std::chrono::seconds(5));
        display_.processMessages();
        EXPECT_EQ(runs, unattended ? 1 : 0);
        EXPECT_FALSE(HeadlessDisplay::State(frm).visible);
    }
}

TEST_F(WizardTest, QuickInstallTakesThePathAsTyped) {
    TMain_Frm& frm = Recording();
    frm.SetupPath_edt->userEdited("/Opt/My Apps/");
    Click(frm, *frm.PvButton1);
    ASSERT_EQ(installs_.size(), 1u);
    EXPECT_EQ(installs_[0], fs::path("/Opt/My Apps/"));
}

struct PathCase {
    const char* name;
    bool quick;          // quick install instead of the options page's install
    std::string typed;   // "@" stands for the sandbox folder
    std::string folder;  // empty: refused with the path error
};

class WizardPathTest : public WizardTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(WizardPathTest, Table) {
    const PathCase& c = GetParam();
    auto expand = [this](std::string text) {
        if (!text.empty() && text.front() == '@') {
            text = dir_.path().string() + text.substr(1);
        }
        return text;
    };
    TMain_Frm& frm = Recording();
    const int page = c.quick ? kWelcomePage : kOptionsPage;
    frm.showPage(page);
    frm.SetupPath_edt->userEdited(expand(c.typed));
    Click(frm, c.quick ? *frm.PvButton1 : *frm.PvButton2);
    if (c.folder.empty()) {
        EXPECT_TRUE(installs_.empty());
        EXPECT_EQ(frm.activePage(), page);
        ASSERT_EQ(display_.shownDialogs.size(), 1u);
        EXPECT_EQ(display_.shownDialogs[0].text, kPathErrorText);
        EXPECT_EQ(display_.shownDialogs[0].caption, kPathErrorCaption);
        EXPECT_EQ(display_.shownDialogs[0].icon, controls::forms::MessageBoxIcon::Exclamation);
        return;
    }
    ASSERT_EQ(installs_.size(), 1u);
    EXPECT_EQ(installs_[0].string(), expand(c.folder));
    EXPECT_TRUE(display_.shownDialogs.empty());
    if (!c.quick) {
        EXPECT_TRUE(fs::is_directory(installs_[0]));
        EXPECT_EQ(frm.SetupPath_edt->text(), expand(c.folder));
    }
    EXPECT_EQ(frm.activePage(), kFinishPage);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WizardPathTest,
    ::testing::Values(PathCase{"TrailingSlashGetsTheName", false, "@/opt/apps/",
                               "@/opt/apps/tavrinnet"},
                      PathCase{"NameInAnyCaseKept", false, "@/opt/TavrinNet", "@/opt/TavrinNet"},
                      PathCase{"Empty", false, "", ""}, PathCase{"Relative", false, "opt/apps", ""},
                      PathCase{"QuickEmpty", true, "", ""},
                      PathCase{"QuickRelative", true, "apps/tavrinnet", ""},
                      PathCase{"QuickUnchanged", true, "@/Apps", "@/Apps"}),
    [](const ::testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

TEST_F(WizardTest, FolderDialogReplacesThePathOnlyWhenOneIsChosen) {
    TMain_Frm& frm = Recording();
    frm.showPage(kOptionsPage);
    const std::string before = frm.SetupPath_edt->text();
    display_.folderAnswers.push_back(std::nullopt);
    Click(frm, *frm.PvButton11);
    EXPECT_EQ(frm.SetupPath_edt->text(), before);
    display_.folderAnswers.push_back("/srv/apps");
    Click(frm, *frm.PvButton11);
    EXPECT_EQ(frm.SetupPath_edt->text(), "/srv/apps");
    ASSERT_EQ(display_.shownDialogs.size(), 2u);
    EXPECT_EQ(display_.shownDialogs[1].kind, "folder");
}

TEST_F(WizardTest, BackgroundsDragWithTheLeftButtonButNeverAMaximisedWindow) {
    TMain_Frm& frm = Recording();
    auto& state = HeadlessDisplay::State(frm);
    for (int page = 0; page < 4; ++page) {
        frm.showPage(page);
        frm.pointerMotion(60, 530);  // no button held
        EXPECT_EQ(state.moveDrags, page);
        frm.buttonPress(MouseButton::Left, 60, 530, false);
        frm.pointerMotion(70, 535);
        frm.buttonRelease(MouseButton::Left, 70, 535);
        EXPECT_EQ(state.moveDrags, page + 1) << "page " << page;
    }
    state.maximized = true;
    frm.buttonPress(MouseButton::Left, 60, 530, false);
    frm.pointerMotion(70, 535);
    frm.buttonRelease(MouseButton::Left, 70, 535);
    EXPECT_EQ(state.moveDrags, 4);
}

TEST_F(WizardTest, ProgressReachesTheBarAndTheLabel) {
    TMain_Frm* seen = nullptr;
    frm_ = std::make_unique<TMain_Frm>(
        display_, WizardHooks{.install =
                                  [&seen, this](const fs::path&, const InstallOptions&,
                                                const ExtractSinks& sinks) {
                                      seen = frm_.get();
                                      EXPECT_EQ(frm_->activePage(), kProgressPage);
                                      // One installation at a time: both buttons disabled.
                                      EXPECT_FALSE(frm_->PvButton1->enabled());
                                      EXPECT_FALSE(frm_->PvButton2->enabled());
                                      sinks.progress(38, ProgressLabel(38));
                                      EXPECT_EQ(frm_->RzProgressBar2->percent(), 38);
                                      EXPECT_EQ(frm_->Label5->caption(), "正在安装...38%");
                                      InstallReport r;
                                      r.outcome = InstallOutcome::Failed;
                                      r.error = "磁盘空间不足";
                                      return r;
                                  },
                              .startClient = {},
                              .unattended = {}});
    Click(*frm_, *frm_->PvButton1);
    ASSERT_NE(seen, nullptr);
    // A failed procedure leaves the wizard on the progress page and says why.
    EXPECT_EQ(frm_->activePage(), kProgressPage);
    ASSERT_EQ(display_.shownDialogs.size(), 1u);
    EXPECT_EQ(display_.shownDialogs[0].text, "磁盘空间不足");
}

// Real installations into a sandbox (machine root, HOME, XDG_*, APPDATA).
class WizardInstallTest : public WizardTest {
protected:
    void SetUp() override {
        for (const char* sub : {"home", "config", "data", "desktop", "appdata", "machine", "rec"}) {
            fs::create_directories(dir_ / sub);
        }
        ::mkfifo((dir_ / "rec/done").c_str(), 0600);
        doneFd_ = ::open((dir_ / "rec/done").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::vector<PackEntry> entries = {
            {"tavrinnet", "program", ReadText(TVL_FAKE_CLIENT), 1179219628},
            {"tavrinnet.hsf", "program", "HSF pack", 1179219628},
            {"UpConfig.ini", "program", "[vision]\r\nvision=1.0\r\n", 1179219628},
            {"skin\\tray.png", "appdata", "PNG", 1179219628},
        };
        installer_ = dir_ / "Install";
        WriteText(installer_, "stub" + BuildContainer(entries, PackOptions{}));
        tags_.modeMarker = "PLDXAZFS:1";
    }
    void TearDown() override { ::close(doneFd_); }

    TMain_Frm& Installing(std::function<void(TMain_Frm&)> onProgress = {}) {
        frm_ = std::make_unique<TMain_Frm>(
            display_,
            WizardHooks{
                .install =
                    [this, onProgress](const fs::path& folder, const InstallOptions& options,
                                       const ExtractSinks& sinks) {
                        InstallRun run;
                        run.tags = &tags_;
                        run.installDir = folder;
                        run.options = options;
                        run.places = CurrentUserPlaces();
                        run.installerFile = installer_;
                        run.sinks = sinks;
                        run.sinks.progress = [this, onProgress, sinks](int percent,
                                                                       const std::string& label) {
                            sinks.progress(percent, label);
                            if (onProgress) {
                                onProgress(*frm_);
                            }
                        };
                        report_ = RunInstall(run);
                        return report_;
                    },
                .startClient =
                    [](const fs::path& folder) { StartInstalledClient(folder, std::nullopt); },
                .unattended = {}});
        return *frm_;
    }

    fs::path InstallFolder() const { return dir_ / "machine/opt/tavrinnet"; }

    testing::SandboxEnv env_{dir_.path()};
    TGamePvInfo tags_;
    fs::path installer_;
    InstallReport report_;
    int doneFd_ = -1;
};

TEST_F(WizardInstallTest, ClosingDuringTheExtractionStopsBeforeShortcutsAndRegistry) {
    int progressCalls = 0;
    TMain_Frm& frm = Installing([&progressCalls](TMain_Frm& f) {
        if (++progressCalls == 1) {
            Click(f, *f.PvButton6);  // the progress page's close button
        }
    });
    ASSERT_EQ(frm.SetupPath_edt->text(), InstallFolder().string());
    Click(frm, *frm.PvButton1);
    EXPECT_EQ(report_.outcome, InstallOutcome::Aborted);
    EXPECT_TRUE(frm.abortFlag());
    EXPECT_TRUE(frm.closed());
    EXPECT_EQ(progressCalls, 1);
    EXPECT_FALSE(fs::exists(dir_ / "data/applications/TavrinWiFi助手"));
    EXPECT_FALSE(fs::exists(dir_ / "desktop/TavrinWiFi助手.desktop"));
    EXPECT_FALSE(platform::RegKeyExists(platform::Hive::LocalMachine, kUninstallKey));
    EXPECT_FALSE(fs::exists(dir_ / "appdata/tavrinnet/config.ini"));
}

TEST_F(WizardInstallTest, FinishPageStartsTheInstalledClient) {
    TMain_Frm& frm = Installing();
    frm.showPage(kOptionsPage);
    frm.SetupPath_edt->userEdited((dir_ / "machine/srv/").string());
    Click(frm, *frm.PvButton2);
    ASSERT_EQ(report_.outcome, InstallOutcome::Finished) << report_.error;
    const fs::path folder = dir_ / "machine/srv/tavrinnet";
    EXPECT_EQ(frm.activePage(), kFinishPage);
    EXPECT_TRUE(fs::exists(folder / "tavrinnet"));
    EXPECT_TRUE(platform::RegKeyExists(platform::Hive::LocalMachine, kUninstallKey));
    // The interactive procedure leaves the start to the finish page.
    EXPECT_FALSE(report_.clientStarted);

    Click(frm, *frm.PvButton4);
    EXPECT_TRUE(frm.closed());
    struct pollfd p {
        doneFd_, POLLIN, 0
    };
    ASSERT_GT(::poll(&p, 1, 20000), 0) << "the client did not report";
    EXPECT_EQ(ReadText(dir_ / "rec/cwd"), folder.string() + "\n");
}

}  // namespace
}  // namespace tvl::installer
