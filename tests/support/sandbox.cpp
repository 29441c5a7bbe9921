#include "tests/support/sandbox.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace tvl::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvl-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void EnterSandbox(const std::filesystem::path& root) {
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
