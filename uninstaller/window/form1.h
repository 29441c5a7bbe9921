// TForm1: the uninstaller's one window. A confirmation box enables the uninstall button; the
// steps run on a worker that posts its progress back to the loop, so the window stays alive.
// The guard's or the rights' warning shows before confirmation; what could not be removed
// shows after the run instead of a silent close.
//
// Loop thread only (the worker talks to the form through posted messages).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "controls/forms/form.h"
#include "controls/forms/form_controls.h"
#include "controls/forms/timer.h"
#include "controls/kiv_win_button.h"
#include "controls/pv_button.h"
#include "platform/message_queue.h"
#include "uninstaller/procedure.h"

namespace tvl::uninstaller {

inline constexpr int kForm1Width = 744;
inline constexpr int kForm1Height = 552;

class TForm1 : public controls::forms::Form, private platform::MessageHandler {
public:
    // Runs the procedure; calls `progress` and then `done` from any thread.
    using Runner = std::function<UninstallReport(
        const UninstallPlan& plan, const std::function<void(int step, int total)>& progress)>;

    TForm1(controls::forms::Display& display, UninstallPlan plan, Runner runner);
    ~TForm1() override;

    controls::forms::TImage* Image1 = nullptr;
    controls::forms::TImage* Image2 = nullptr;
    controls::forms::TCheckBox* RzCheckBox4 = nullptr;
    controls::TKivWinButton* KivWinButton2 = nullptr;  // 卸载
    controls::TKivWinButton* KivWinButton1 = nullptr;  // 取消
    controls::TPvButton* PvButton5 = nullptr;          // close
    controls::forms::TProgressBar* RzProgressBar2 = nullptr;
    controls::forms::TLabel* Notice = nullptr;  // the guard's warning, rights, failures

    bool busy() const { return busy_; }
    bool finished() const { return report_.has_value(); }
    // 0 after a clean run or a cancel, 1 when something could not be removed or rights miss.
    int exitCode() const { return exitCode_; }

private:
    void FormCreate();
    void Timer1Timer();
    void RzCheckBox4Click();
    void KivWinButton2Click();
    void KivWinButton1Click();
    void PvButton5Click();
    void Image1MouseDown(controls::MouseButton button);
    void RunFinished(UninstallReport report);
    std::intptr_t handleMessage(platform::Message& msg) override;

    UninstallPlan plan_;
    Runner runner_;
    controls::forms::Timer timer1_;
    platform::WindowId mailbox_ = 0;
    std::thread worker_;
    bool busy_ = false;
    int exitCode_ = 0;
    std::optional<UninstallReport> report_;
};

// The real runner: RunUninstall with the process's defaults.
UninstallReport RunUninstallSteps(const UninstallPlan& plan,
                                  const std::function<void(int step, int total)>& progress);

}  // namespace tvl::uninstaller
