// Every core test runs in its own sandbox: XDG folders, machine root, program folder and the
// endpoints file point into a temporary folder, and the endpoints are reloaded around the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/endpoints.h"
#include "tests/support/temp_dir.h"

namespace tvl::core::testing {

class CoreSandbox : public ::testing::Test {
protected:
    using Env = platform::testing::ScopedEnv;

    void SetUp() override {
        env_.emplace(root_.path());
        std::filesystem::create_directories(programDir());
        platform::ReloadCurrentEndpoints();
    }
    void TearDown() override {
        endpointsFile_.reset();  // restored in the reverse order of setting
        env_.reset();
        platform::ReloadCurrentEndpoints();
    }

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path configHome() const { return root() / "config"; }
    std::filesystem::path programDir() const { return root() / "program"; }
    std::filesystem::path settingsDir() const { return configHome() / "tavrinnet"; }
    std::filesystem::path settingsFile() const { return settingsDir() / "tavrinnet.ini"; }

    // Points TAVRINNET_ENDPOINTS at a file with these lines in section "endpoints".
    void UseEndpoints(const std::string& lines) {
        const auto file = root() / "endpoints.ini";
        platform::testing::WriteText(file, "[endpoints]\n" + lines);
        endpointsFile_.emplace("TAVRINNET_ENDPOINTS", file.string());
        platform::ReloadCurrentEndpoints();
    }

private:
    struct Vars {
        explicit Vars(const std::filesystem::path& r)
            : home("HOME", (r / "home").string()),
              config("XDG_CONFIG_HOME", (r / "config").string()),
              data("XDG_DATA_HOME", (r / "data").string()),
              runtime("XDG_RUNTIME_DIR", (r / "runtime").string()),
              documents("XDG_DOCUMENTS_DIR", (r / "documents").string()),
              desktop("XDG_DESKTOP_DIR", (r / "desktop").string()),
              appdata("APPDATA", (r / "appdata").string()),
              machine("TAVRINNET_MACHINE_ROOT", (r / "machine").string()),
              program("TAVRINNET_PROGRAM_DIR", (r / "program").string()),
              endpoints("TAVRINNET_ENDPOINTS", std::nullopt) {}
        Env home, config, data, runtime, documents, desktop, appdata, machine, program, endpoints;
    };

    platform::testing::TempDir root_;
    std::optional<Vars> env_;
    std::optional<Env> endpointsFile_;
};

}  // namespace tvl::core::testing
