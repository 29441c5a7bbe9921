// The variables that put a run of one of the programs (client, installer, uninstaller) into a
// sandbox folder: HOME, the XDG config, data and desktop folders, APPDATA and the machine root
// as sub-folders of `root`; no sudo or pkexec user, no program folder override. Restored when it
// goes.
#pragma once

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tvl::platform::testing {

struct ProgramSandboxEnv {
    explicit ProgramSandboxEnv(const std::filesystem::path& root)
        : home{"HOME", (root / "home").string()},
          config{"XDG_CONFIG_HOME", (root / "config").string()},
          data{"XDG_DATA_HOME", (root / "data").string()},
          desktop{"XDG_DESKTOP_DIR", (root / "desktop").string()},
          appdata{"APPDATA", (root / "appdata").string()},
          machine{"TAVRINNET_MACHINE_ROOT", (root / "machine").string()} {}

    ScopedEnv home, config, data, desktop, appdata, machine;
    ScopedEnv sudo{"SUDO_UID", std::nullopt};
    ScopedEnv pkexec{"PKEXEC_UID", std::nullopt};
    ScopedEnv programDir{"TAVRINNET_PROGRAM_DIR", std::nullopt};
};

}  // namespace tvl::platform::testing
