// The input checks of the windows, with their exact texts, for the commands that take the same
// input: the log-in, registration and password-reset windows, the personal center's recharge
// and password tabs, and the add-sub-account dialog. Each check returns the window's text for
// the first problem it finds, or nothing. Texts are UTF-8.
//
// A window's digit-only input cannot receive anything but digits; on the command line anything
// can be typed, so a mobile number or recharge code with other characters fails the length
// check's text too. Lengths count characters (UTF-8 code points), as the windows count the
// characters of their inputs.
//
// Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvl::frontend {

namespace texts {
// Log-in and registration windows.
inline constexpr std::string_view kMobile11 = "请输入11位长度的手机号码";
inline constexpr std::string_view kPassword6 = "请输入大于等于6位长度的密码";
inline constexpr std::string_view kCodeMissing = "请输入验证码";
// The SMS-code link of the registration and reset windows.
inline constexpr std::string_view kMobileForCode = "请输入正确的手机号码";
// Password-reset window.
inline constexpr std::string_view kMobile11Reset = "请输入11位长度的手机号";
inline constexpr std::string_view kSamePassword = "请输入相同的密码";
// Personal center.
inline constexpr std::string_view kNewPasswordsDiffer = "新密码两次输入不一致";
inline constexpr std::string_view kWrongCurrentPassword = "当前密码错误";
inline constexpr std::string_view kRechargeCode = "请输入14或者20位充值密码";
// Add-sub-account dialog.
inline constexpr std::string_view kShareMobile = "请输入正确的手机号";
// Any window: a text the ANSI code page cannot hold (see ExactAnsi).
inline constexpr std::string_view kUnusableCharacters = "输入内容含有无法使用的字符";
}  // namespace texts

using CheckResult = std::optional<std::string_view>;

// Characters of a UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);
// Exactly 11 decimal digits.
bool IsMobileNumber(std::string_view text);

// The log-in window: number, then password.
CheckResult CheckLogin(std::string_view mobile, std::string_view password);
// The SMS-code link of the registration and reset windows.
CheckResult CheckCodeRequest(std::string_view mobile);
// The registration window: number, password, code.
CheckResult CheckSignup(std::string_view mobile, std::string_view password, std::string_view code);
// The reset window: number, code, both passwords, their equality. `repeated` is the second
// entry of the new password; without a second entry pass the password itself.
CheckResult CheckReset(std::string_view mobile, std::string_view password,
                       std::string_view repeated, std::string_view code);
// The personal center's password tab: the three lengths, the two new entries, the current
// password against the saved one.
CheckResult CheckPasswordChange(std::string_view current, std::string_view fresh,
                                std::string_view repeated, std::string_view saved);
// The personal center's recharge tab: 14 or 20 digits.
CheckResult CheckRechargeCode(std::string_view code);
// The add-sub-account dialog: the code button (number) and the bind button (number, code).
CheckResult CheckShareCodeRequest(std::string_view mobile);
CheckResult CheckShareBind(std::string_view mobile, std::string_view code);

}  // namespace tvl::frontend
