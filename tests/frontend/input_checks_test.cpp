// The windows' input checks as the commands apply them: which problem each window reports first,
// with its exact text.
#include "client/frontend/input_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tvl::frontend {
namespace {

struct CheckCase {
    const char* name;
    std::function<CheckResult()> check;
    const char* expected;  // nullptr: accepted
};

class InputCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(InputCheck, GivesTheWindowsText) {
    const CheckCase& c = GetParam();
    const CheckResult r = c.check();
    if (c.expected == nullptr) {
        EXPECT_FALSE(r.has_value()) << *r;
    } else {
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.expected);
    }
}

constexpr const char* kMobile = "13800138000";

INSTANTIATE_TEST_SUITE_P(
    Login, InputCheck,
    ::testing::Values(
        CheckCase{"ok", [] { return CheckLogin(kMobile, "123456"); }, nullptr},
        CheckCase{"ten_digits", [] { return CheckLogin("1380013800", "123456"); },
                  "请输入11位长度的手机号码"},
        CheckCase{"twelve_digits", [] { return CheckLogin("138001380001", "123456"); },
                  "请输入11位长度的手机号码"},
        CheckCase{"letters", [] { return CheckLogin("1380013800a", "123456"); },
                  "请输入11位长度的手机号码"},
        CheckCase{"number_first", [] { return CheckLogin("1", ""); }, "请输入11位长度的手机号码"},
        CheckCase{"five_characters", [] { return CheckLogin(kMobile, "12345"); },
                  "请输入大于等于6位长度的密码"},
        CheckCase{"empty_password", [] { return CheckLogin(kMobile, ""); },
                  "请输入大于等于6位长度的密码"},
        // Six characters of two bytes each are six characters, not twelve.
        CheckCase{"six_wide_characters", [] { return CheckLogin(kMobile, "密码密码密码"); },
                  nullptr},
        CheckCase{"five_wide_characters", [] { return CheckLogin(kMobile, "密码密码密"); },
                  "请输入大于等于6位长度的密码"}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CodeRequest, InputCheck,
    ::testing::Values(CheckCase{"ok", [] { return CheckCodeRequest(kMobile); }, nullptr},
                      CheckCase{"short", [] { return CheckCodeRequest("138"); },
                                "请输入正确的手机号码"},
                      CheckCase{"share_ok", [] { return CheckShareCodeRequest(kMobile); }, nullptr},
                      CheckCase{"share_short", [] { return CheckShareCodeRequest("1380013800"); },
                                "请输入正确的手机号"}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Signup, InputCheck,
    ::testing::Values(
        CheckCase{"ok", [] { return CheckSignup(kMobile, "123456", "654321"); }, nullptr},
        CheckCase{"mobile_first", [] { return CheckSignup("1", "1", ""); },
                  "请输入11位长度的手机号码"},
        CheckCase{"password_before_code", [] { return CheckSignup(kMobile, "1", ""); },
                  "请输入大于等于6位长度的密码"},
        CheckCase{"code_missing", [] { return CheckSignup(kMobile, "123456", ""); },
                  "请输入验证码"}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Reset, InputCheck,
    ::testing::Values(
        CheckCase{"ok", [] { return CheckReset(kMobile, "123456", "123456", "1"); }, nullptr},
        CheckCase{"mobile_text_of_the_reset_window",
                  [] { return CheckReset("1380013800", "123456", "123456", "1"); },
                  "请输入11位长度的手机号"},
        // The reset window asks for the code before it looks at the passwords.
        CheckCase{"code_before_passwords", [] { return CheckReset(kMobile, "1", "2", ""); },
                  "请输入验证码"},
        CheckCase{"short_first", [] { return CheckReset(kMobile, "12345", "123456", "1"); },
                  "请输入大于等于6位长度的密码"},
        CheckCase{"short_repeat", [] { return CheckReset(kMobile, "123456", "12345", "1"); },
                  "请输入大于等于6位长度的密码"},
        CheckCase{"differ", [] { return CheckReset(kMobile, "123456", "1234567", "1"); },
                  "请输入相同的密码"}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    PasswordChange, InputCheck,
    ::testing::Values(
        CheckCase{"ok", [] { return CheckPasswordChange("old-pw", "new-pw", "new-pw", "old-pw"); },
                  nullptr},
        // A short current password is reported even when the new ones differ.
        CheckCase{"short_current_first",
                  [] { return CheckPasswordChange("12345", "new-pw1", "new-pw2", "12345"); },
                  "请输入大于等于6位长度的密码"},
        CheckCase{"short_new", [] { return CheckPasswordChange("old-pw", "new", "new", "old-pw"); },
                  "请输入大于等于6位长度的密码"},
        CheckCase{"new_ones_differ",
                  [] { return CheckPasswordChange("wrong!", "new-pw1", "new-pw2", "old-pw"); },
                  "新密码两次输入不一致"},
        CheckCase{"wrong_current",
                  [] { return CheckPasswordChange("wrong!", "new-pw", "new-pw", "old-pw"); },
                  "当前密码错误"}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Recharge, InputCheck,
    ::testing::Values(
        CheckCase{"fourteen", [] { return CheckRechargeCode("12345678901234"); }, nullptr},
        CheckCase{"twenty", [] { return CheckRechargeCode("98765432109876543210"); }, nullptr},
        CheckCase{"thirteen", [] { return CheckRechargeCode("1234567890123"); },
                  "请输入14或者20位充值密码"},
        CheckCase{"fifteen", [] { return CheckRechargeCode("123456789012345"); },
                  "请输入14或者20位充值密码"},
        CheckCase{"nineteen", [] { return CheckRechargeCode("1234567890123456789"); },
                  "请输入14或者20位充值密码"},
        CheckCase{"letters", [] { return CheckRechargeCode("1234567890123a"); },
                  "请输入14或者20位充值密码"}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ShareBind, InputCheck,
    ::testing::Values(
        CheckCase{"ok", [] { return CheckShareBind(kMobile, "123456"); }, nullptr},
        CheckCase{"mobile_first", [] { return CheckShareBind("1", ""); }, "请输入正确的手机号"},
        CheckCase{"code_missing", [] { return CheckShareBind(kMobile, ""); }, "请输入验证码"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(InputChecks, CharacterCountCountsCodePoints) {
    EXPECT_EQ(CharacterCount(""), 0u);
    EXPECT_EQ(CharacterCount("abc"), 3u);
    EXPECT_EQ(CharacterCount("密码"), 2u);
    EXPECT_EQ(CharacterCount("a😀"), 2u);
}

}  // namespace
}  // namespace tvl::frontend
