// The process-wide sandbox every test binary that links sandbox_main.cpp runs in: XDG_*,
// APPDATA and TAVRINNET_* point into one temporary folder, so no test touches the real home.
#pragma once

#include <filesystem>

namespace tvl::test {

// Points the environment of this process into `root` (creating the folders): HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, XDG_DOCUMENTS_DIR, XDG_DESKTOP_DIR, APPDATA,
// TAVRINNET_MACHINE_ROOT, TAVRINNET_PROGRAM_DIR, TAVRINNET_LOG_FILE; TAVRINNET_ENDPOINTS is
// cleared. Call before any thread starts.
void EnterSandbox(const std::filesystem::path& root);

}  // namespace tvl::test
