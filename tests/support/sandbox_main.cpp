// Linked into a test binary: every test of the binary runs inside one temporary sandbox folder.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"

namespace {

class SandboxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root_.emplace();
        tvl::test::EnterSandbox(root_->path());
    }

private:
    std::optional<tvl::platform::testing::TempDir> root_;
};

[[maybe_unused]] ::testing::Environment* const kSandbox =
    ::testing::AddGlobalTestEnvironment(new SandboxEnvironment);

}  // namespace
