/*
 * Connects the update run to the display loop: a timer starts the run, and the run may show the
 * prompt modally from inside the timer's handler.
 */
#include "updater/prompt/updater_app.h"

#include "controls/forms/form.h"
#include "controls/forms/timer.h"
#include "updater/prompt/update_hint_frm.h"

namespace tvl::updater {

bool ShowUpdatePrompt(controls::forms::Display& display, const std::filesystem::path& userDir,
                      const PromptShown& onShown) {
    controls::forms::FormSet forms(display);
    auto& form = forms.create<TUpdateHint_Frm>(userDir);
    bool accepted = false;
    // The answer is copied as the form closes, so the result does not depend on the form outliving
    // the loop.
    form.onClose = [&accepted](controls::forms::Form& f) {
        accepted = static_cast<TUpdateHint_Frm&>(f).accepted();
    };
    form.show();
    if (onShown) {
        onShown(form);
    }
    forms.run();
    return accepted;
}

RunReport RunUpdaterApp(controls::forms::Display& display, bool displayUsable, UpdateConfig config,
                        UpdateSeams seams, PromptShown onShown) {
    // Copied now because config is moved into the run below.
    const std::filesystem::path userDir = config.places.userDir;
    seams.displayAvailable = [displayUsable] { return displayUsable; };
    if (!seams.prompt) {
        seams.prompt = [&display, userDir, onShown] {
            return ShowUpdatePrompt(display, userDir, onShown);
        };
    }
    UpdateRun run(std::move(config), std::move(seams));
    bool done = false;
    controls::forms::Timer timer(display.loop(), kRunDelay);
    timer.onTimer = [&](controls::forms::Timer& t) {
        // Switched off first: the prompt runs the loop again inside Button1Click, and a second
        // tick would start another run.
        t.setEnabled(false);
        run.Button1Click();
        done = true;
    };
    display.runUntil([&done] { return done; });
    return run.report();
}

}  // namespace tvl::updater
