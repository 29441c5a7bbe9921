/*
 * Names the private messages and carries a result text through the platform queue. Both PostResult
 * forms end in one PostMessage call that takes ownership of the holder, and MessageTextOf reads
 * the text back on the receiving side.
 */
#include "client/core/messages.h"

#include <array>

namespace tvl::core {
namespace {

// Indexed by id - kWmUser - 1, so the order must match ClientMessage without gaps; UM_RESERVED_18
// keeps the later names in place.
constexpr std::array<std::string_view, 26> kNames = {
    "UM_LOGIN_RESULT",
    "UM_NETWORK_RESULT",
    "UM_STOP_RESULT",
    "UM_MONITOR_STATE",
    "UM_BALANCE_RESULT",
    "UM_UPGRADES_RESULT",
    "UM_TRAY",
    "UM_ORDER_RESULT",
    "UM_DEPOSIT_RESULT",
    "UM_CHANGE_USER",
    "UM_REGISTER_CODE_RESULT",
    "UM_SIGNUP_RESULT",
    "UM_SHOW_ABOUT",
    "UM_RESET_CODE_RESULT",
    "UM_RESET_RESULT",
    "UM_PASSWORD_RESULT",
    "UM_SERVICES_RESULT",
    "UM_RESERVED_18",
    "UM_SIGNED_IN_ELSEWHERE",
    "UM_SHARE_INFO_RESULT",
    "UM_SHARE_BIND_RESULT",
    "UM_SHARE_CODE_RESULT",
    "UM_SHARE_UNBIND_RESULT",
    "UM_KICK_REQUIRED",
    "UM_PAY_CONFIRM",
    "UM_AUTOPAY_RESULT",
};

}  // namespace

std::string_view MessageName(std::uint32_t id) {
    if (id <= kWmUser || id > kWmUser + kNames.size())
        return {};
    return kNames[id - kWmUser - 1];
}

bool PostResult(platform::WindowId window, std::uint32_t id, std::uintptr_t flag,
                std::string text) {
    return PostResult(window, id, flag, std::make_unique<MessageText>(std::move(text)));
}

bool PostResult(platform::WindowId window, std::uint32_t id, std::uintptr_t flag,
                std::unique_ptr<MessageText> text) {
    return platform::PostMessage(window, id, flag, 0, std::move(text));
}

std::string_view MessageTextOf(const platform::Message& msg) {
    // A missing payload or one of another type gives null here. The returned view points into the
    // payload, so it must not outlive the message.
    const auto* holder = dynamic_cast<const MessageText*>(msg.payload.get());
    return holder != nullptr ? std::string_view(holder->text) : std::string_view();
}

}  // namespace tvl::core
