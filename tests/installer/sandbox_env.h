// The variables that put an installer run into a sandbox folder: the programs' sandbox (machine
// root, HOME, XDG_*, APPDATA; no sudo user, no program folder override) plus the runtime folder
// and the fake client's record folder.
#pragma once

#include <filesystem>

#include "tests/support/program_sandbox_env.h"

namespace tvl::installer::testing {

struct SandboxEnv : platform::testing::ProgramSandboxEnv {
    using ScopedEnv = platform::testing::ScopedEnv;
    explicit SandboxEnv(const std::filesystem::path& root)
        : ProgramSandboxEnv(root),
          runtime{"XDG_RUNTIME_DIR", (root / "runtime").string()},
          record{"TVL_FAKE_CLIENT_RECORD", (root / "rec").string()} {}

    ScopedEnv runtime, record;
};

}  // namespace tvl::installer::testing
