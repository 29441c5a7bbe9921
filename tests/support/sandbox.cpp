/*
 * Redirects the environment of the process into folders under one root, creating the folders as it
 * goes, so that code reading these variables afterwards finds directories that exist.
 */
#include "tests/support/sandbox.h"

#include <stdlib.h>

namespace tvl::test {

void EnterSandbox(const std::filesystem::path& root) {
    // The 1 passed to setenv overwrites an inherited value; with 0 a folder set by the caller's
    // shell would stay in use.
    const auto set = [&](const char* name, const char* sub) {
        const std::filesystem::path dir = root / sub;
        std::filesystem::create_directories(dir);
        ::setenv(name, dir.c_str(), 1);
    };
    set("XDG_CONFIG_HOME", "config");
    set("XDG_DATA_HOME", "data");
    set("XDG_RUNTIME_DIR", "runtime");
    set("XDG_DOCUMENTS_DIR", "documents");
    set("XDG_DESKTOP_DIR", "desktop");
    set("APPDATA", "appdata");
    set("TAVRINNET_MACHINE_ROOT", "machine");
    set("TAVRINNET_PROGRAM_DIR", "program");
    ::setenv("TAVRINNET_LOG_FILE", (root / "debug.log").c_str(), 1);
    ::unsetenv("TAVRINNET_ENDPOINTS");
    ::setenv("HOME", (root / "home").c_str(), 1);
    std::filesystem::create_directories(root / "home");
}

}  // namespace tvl::test
