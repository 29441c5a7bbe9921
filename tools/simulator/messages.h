// The texts the simulated service puts into "message" when it refuses a request (UTF-8). The
// client shows them to the user inside its own failure formats.
#pragma once

namespace tvl::sim::msg {

inline constexpr const char* kNotAccepted = "用户验证失败";  // status 401
inline constexpr const char* kNoSuchPath = "no such path";
inline constexpr const char* kMethodNotAllowed = "method not allowed";
inline constexpr const char* kCannotOpen = "请求数据无法解密";
inline constexpr const char* kMissingField = "缺少参数";
inline constexpr const char* kBadMobile = "手机号格式错误";
inline constexpr const char* kMobileTaken = "该手机号已注册";
inline constexpr const char* kMobileUnknown = "该手机号未注册";
inline constexpr const char* kCodeInvalid = "验证码无效或已过期";
inline constexpr const char* kCodeWrong = "验证码错误";
inline constexpr const char* kPasswordShort = "密码长度不能少于6位";
inline constexpr const char* kLoginFailed = "用户名或密码错误";
inline constexpr const char* kOldPasswordWrong = "原密码错误";
inline constexpr const char* kBalanceLow = "余额不足";
inline constexpr const char* kPayMismatch = "支付参数错误";
inline constexpr const char* kOrderUnknown = "订单不存在";
inline constexpr const char* kOrderDone = "订单已完成";
inline constexpr const char* kOrderNotFree = "订单需要支付";
inline constexpr const char* kCardInvalid = "充值卡无效";
inline constexpr const char* kCardUsed = "充值卡已使用";
inline constexpr const char* kProductUnknown = "套餐不存在";
inline constexpr const char* kServiceUnknown = "服务不存在";
// One text for any gateway field that differs from the topology and for an empty MAC.
inline constexpr const char* kGatewayParams = "网关信息错误";
inline constexpr const char* kNoClientId = "缺少设备标识";
// Sent with 402 when the world demands a package and neither the account nor its main account has
// a current service.
inline constexpr const char* kNoPackage = "没有可用的套餐";
inline constexpr const char* kKickTargetOffline = "要下线的设备不在线";
inline constexpr const char* kNotOnline = "设备不在线";
// Not a refusal: startNetwork() passes it to takeOffline() for the device that has to make room.
inline constexpr const char* kKicked = "您的设备已被其他设备挤下线";
inline constexpr const char* kNoSharing = "当前套餐不支持共享";
inline constexpr const char* kShareFull = "子账号数量已达上限";
inline constexpr const char* kShareSelf = "不能绑定自己";
// With kShareIsMain this keeps sharing one level deep: an account that has a main account or
// sub-accounts of its own cannot be bound.
inline constexpr const char* kShareBound = "该账号已绑定其他主账号";
inline constexpr const char* kShareIsMain = "该账号已有子账号";
// Covers an unreadable uid, an unknown account and an account bound to somebody else, so the
// caller cannot tell these apart.
inline constexpr const char* kChildUnknown = "子账号不存在";
inline constexpr const char* kWrongSession = "登录信息不一致";
// This and kGatewayLoggedOut go out with status 200; they are the gateway's success texts.
inline constexpr const char* kGatewayAuthorised = "认证成功";
// The same text answers a ticket that was not found and a ticket whose account is gone.
inline constexpr const char* kGatewayTicketBad = "认证失败";
inline constexpr const char* kGatewayLoggedOut = "已下线";
inline constexpr const char* kGatewayLogoutBad = "下线失败";

}  // namespace tvl::sim::msg
