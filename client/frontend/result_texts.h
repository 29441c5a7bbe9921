// The texts the windows show for a worker's result when the result carries none of its own
// (UTF-8), shared by every front end.
#pragma once

#include <string_view>

namespace tvl::frontend::texts {

// Log-in, registration and password-reset windows; personal center's password tab.
inline constexpr std::string_view kLoginFailed = "登录失败!";
inline constexpr std::string_view kSignupFailed = "注册失败!";
inline constexpr std::string_view kCodeFailed = "注册码获取失败!";
inline constexpr std::string_view kResetFailed = "找回密码失败!";
inline constexpr std::string_view kPasswordChangeFailed = "修改失败!";
inline constexpr std::string_view kPasswordChanged = "修改成功!";
// The account was signed in on another device (main window and log-in).
inline constexpr std::string_view kSignedInElsewhere = "你的账号已在其他地方登录";
// Main window.
inline constexpr std::string_view kStartFailed = "上网失败!";
inline constexpr std::string_view kStopFailed = "断网失败!";
// Personal center and the add-sub-account dialog.
inline constexpr std::string_view kBought = "购买成功!";
inline constexpr std::string_view kBuyFailed = "购买失败!";
inline constexpr std::string_view kRecharged = "充值成功!";
inline constexpr std::string_view kRechargeFailed = "充值失败!";
inline constexpr std::string_view kUnbound = "解绑成功!";
inline constexpr std::string_view kUnbindFailed = "解绑失败!";
inline constexpr std::string_view kShareCodeSent = "验证码已发送成功";
inline constexpr std::string_view kShareCodeFailed = "验证码获取失败!";
inline constexpr std::string_view kBindFailed = "绑定失败!";

}  // namespace tvl::frontend::texts
