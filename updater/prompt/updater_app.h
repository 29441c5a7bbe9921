// TVLupd after its lock: the update run 1000 ms after the loop starts (on the loop's clock),
// with the prompt shown modally on the display, then the end. No hidden form: a one-shot
// timer of the loop starts the run.
//
// Loop thread only.
#pragma once

#include <filesystem>
#include <functional>

#include "controls/forms/display.h"
#include "updater/update_run.h"

namespace tvl::updater {

inline constexpr auto kRunDelay = std::chrono::milliseconds(1000);

// Shows TUpdateHint_Frm modally; true when the user accepted.
// `onShown` runs once the form is shown (the program's screenshot aid).
using PromptShown = std::function<void(controls::forms::Form&)>;
bool ShowUpdatePrompt(controls::forms::Display& display, const std::filesystem::path& userDir,
                      const PromptShown& onShown = {});

// Runs the program on `display`'s loop: waits kRunDelay, runs Button1Click (prompting on the
// display when `displayUsable`, unless `seams` brings its own prompt), returns its report.
RunReport RunUpdaterApp(controls::forms::Display& display, bool displayUsable, UpdateConfig config,
                        UpdateSeams seams, PromptShown onShown = {});

}  // namespace tvl::updater
