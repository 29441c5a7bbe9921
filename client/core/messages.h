// The client's private window messages and the text that travels with most of them.
// Workers post these to the window that started them; the window frees the text with the message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/message_queue.h"

namespace tvl::core {

using platform::kWmUser;

enum ClientMessage : std::uint32_t {
    UM_LOGIN_RESULT = kWmUser + 1,           // 1025
    UM_NETWORK_RESULT = kWmUser + 2,         // 1026
    UM_STOP_RESULT = kWmUser + 3,            // 1027
    UM_MONITOR_STATE = kWmUser + 4,          // 1028
    UM_BALANCE_RESULT = kWmUser + 5,         // 1029
    UM_UPGRADES_RESULT = kWmUser + 6,        // 1030
    UM_TRAY = kWmUser + 7,                   // 1031
    UM_ORDER_RESULT = kWmUser + 8,           // 1032
    UM_DEPOSIT_RESULT = kWmUser + 9,         // 1033
    UM_CHANGE_USER = kWmUser + 10,           // 1034
    UM_REGISTER_CODE_RESULT = kWmUser + 11,  // 1035
    UM_SIGNUP_RESULT = kWmUser + 12,         // 1036
    UM_SHOW_ABOUT = kWmUser + 13,            // 1037
    UM_RESET_CODE_RESULT = kWmUser + 14,     // 1038
    UM_RESET_RESULT = kWmUser + 15,          // 1039
    UM_PASSWORD_RESULT = kWmUser + 16,       // 1040
    UM_SERVICES_RESULT = kWmUser + 17,       // 1041
    UM_RESERVED_18 = kWmUser + 18,           // 1042
    UM_SIGNED_IN_ELSEWHERE = kWmUser + 19,   // 1043
    UM_SHARE_INFO_RESULT = kWmUser + 20,     // 1044
    UM_SHARE_BIND_RESULT = kWmUser + 21,     // 1045
    UM_SHARE_CODE_RESULT = kWmUser + 22,     // 1046
    UM_SHARE_UNBIND_RESULT = kWmUser + 23,   // 1047
    UM_KICK_REQUIRED = kWmUser + 24,         // 1048
    UM_PAY_CONFIRM = kWmUser + 25,           // 1049
    UM_AUTOPAY_RESULT = kWmUser + 26,        // 1050
};

// The name of a private message ("UM_LOGIN_RESULT"), or empty for any other value.
std::string_view MessageName(std::uint32_t id);

// The message-text holder: one text (ANSI, as the service's message or an error text).
struct MessageText : platform::MessagePayload {
    explicit MessageText(std::string t) : text(std::move(t)) {}
    std::string text;
};

// Posts a result with a text holder (lParam 0; the holder travels as the message's payload).
// False when the window is gone; the text is freed then, so a late worker leaks nothing.
bool PostResult(platform::WindowId window, std::uint32_t id, std::uintptr_t flag, std::string text);
bool PostResult(platform::WindowId window, std::uint32_t id, std::uintptr_t flag,
                std::unique_ptr<MessageText> text);

// The text of a message's holder, or empty when it carries none.
std::string_view MessageTextOf(const platform::Message& msg);

}  // namespace tvl::core
