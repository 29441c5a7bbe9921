// The variables that put an installer run into a sandbox folder: machine root, HOME, XDG_*,
// APPDATA, the fake client's record folder; no sudo user, no program folder override.
#pragma once

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tvl::installer::testing {

struct SandboxEnv {
    using ScopedEnv = platform::testing::ScopedEnv;
    explicit SandboxEnv(const std::filesystem::path& root)
        : home{"HOME", (root / "home").string()},
          config{"XDG_CONFIG_HOME", (root / "config").string()},
          data{"XDG_DATA_HOME", (root / "data").string()},
          runtime{"XDG_RUNTIME_DIR", (root / "runtime").string()},
          desktop{"XDG_DESKTOP_DIR", (root / "desktop").string()},
          appdata{"APPDATA", (root / "appdata").string()},
          machine{"TAVRINNET_MACHINE_ROOT", (root / "machine").string()},
          record{"TVL_FAKE_CLIENT_RECORD", (root / "rec").string()} {}

    ScopedEnv home, config, data, runtime, desktop, appdata, machine, record;
    ScopedEnv sudo{"SUDO_UID", std::nullopt};
    ScopedEnv pkexec{"PKEXEC_UID", std::nullopt};
    ScopedEnv programDir{"TAVRINNET_PROGRAM_DIR", std::nullopt};
};

}  // namespace tvl::installer::testing
