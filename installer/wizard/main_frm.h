// TMain_Frm: the installer's wizard of four pages (welcome, options, progress, finish) on the
// form layer. The form only collects the folder and options and shows the progress: the
// installation itself and the start of the client are the hooks the program gives it, so the
// whole page flow runs headless in tests.
//
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "controls/forms/form.h"
#include "controls/forms/form_controls.h"
#include "controls/forms/timer.h"
#include "controls/pv_button.h"
#include "controls/pv_check_box.h"
#include "installer/procedure.h"

namespace tvl::installer {

inline constexpr std::string_view kWizardTitle = "TavrinWiFi助手  安装向导";
inline constexpr std::string_view kPathErrorText = "安装路径错误，请选择！";
inline constexpr std::string_view kPathErrorCaption = "提示信息";
inline constexpr int kWizardWidth = 744;
inline constexpr int kWizardHeight = 552;

enum WizardPage { kWelcomePage = 0, kOptionsPage = 1, kProgressPage = 2, kFinishPage = 3 };

struct WizardHooks {
    // Runs the procedure into `folder` with the wizard's sinks (progress, pump, abort).
    std::function<InstallReport(const std::filesystem::path& folder, const InstallOptions&,
                                const ExtractSinks&)>
        install;
    // Starts the installed client of `folder`.
    std::function<void(const std::filesystem::path& folder)> startClient;
    // Silent and upgrade runs: the one-shot timer's work (the wizard stays hidden).
    std::function<void()> unattended;
};

class TMain_Frm : public controls::forms::Form {
public:
    TMain_Frm(controls::forms::Display& display, WizardHooks hooks, bool unattended = false);

    bool abortFlag() const { return abort_; }
    int activePage() const { return PageControl1->activePageIndex(); }
    const InstallReport& lastReport() const { return report_; }
    void showPage(int index);

    // Controls by the names the handlers use.
    controls::forms::TPageControl* PageControl1 = nullptr;
    controls::forms::TImage* Image1 = nullptr;
    controls::forms::TImage* Image2 = nullptr;
    controls::forms::TImage* Image3 = nullptr;
    controls::forms::TImage* Image4 = nullptr;
    controls::TPvButton* PvButton1 = nullptr;   // quick install
    controls::TPvButton* PvButton9 = nullptr;   // custom install
    controls::TPvButton* PvButton11 = nullptr;  // choose folder
    controls::TPvButton* PvButton2 = nullptr;   // install
    controls::TPvButton* PvButton10 = nullptr;  // back
    controls::TPvButton* PvButton4 = nullptr;   // try it now
    controls::TPvButton* PvButton5 = nullptr;   // close buttons, one per page
    controls::TPvButton* PvButton12 = nullptr;
    controls::TPvButton* PvButton6 = nullptr;
    controls::TPvButton* PvButton7 = nullptr;
    controls::forms::TEdit* SetupPath_edt = nullptr;
    controls::TPvCheckBox* RzCheckBox1 = nullptr;  // start with the system
    controls::TPvCheckBox* RzCheckBox2 = nullptr;  // desktop shortcut
    controls::TPvCheckBox* RzCheckBox3 = nullptr;  // quick launch
    controls::forms::TProgressBar* RzProgressBar2 = nullptr;
    controls::forms::TLabel* Label5 = nullptr;

    void PvButton1Click();
    void PvButton2Click();
    void PvButton4Click();
    void PvButton5Click();
    void PvButton11Click();

private:
    void buildWelcome(controls::forms::TTabSheet& page);
    void buildOptions(controls::forms::TTabSheet& page);
    void buildProgress(controls::forms::TTabSheet& page);
    void buildFinish(controls::forms::TTabSheet& page);
    controls::forms::TImage& background(controls::Container& page, const char* picture);
    controls::TPvButton& closeButton(controls::forms::TTabSheet& page);
    void runInstall(const std::filesystem::path& folder);

    WizardHooks hooks_;
    bool abort_ = false;
    bool installing_ = false;
    InstallReport report_;
    controls::forms::Timer Timer1;
};

}  // namespace tvl::installer
