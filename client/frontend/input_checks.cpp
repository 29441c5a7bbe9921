#include "client/frontend/input_checks.h"

#include <algorithm>

namespace tvl::frontend {

namespace {

bool IsDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ShortPassword(std::string_view password) {
    return CharacterCount(password) < 6;
}

}  // namespace

std::size_t CharacterCount(std::string_view utf8) {
    // Every byte that is not a continuation byte starts a character.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool IsMobileNumber(std::string_view text) {
    return text.size() == 11 && IsDigits(text);
}

CheckResult CheckLogin(std::string_view mobile, std::string_view password) {
    if (!IsMobileNumber(mobile)) {
        return texts::kMobile11;
    }
    if (ShortPassword(password)) {
        return texts::kPassword6;
    }
    return std::nullopt;
}

CheckResult CheckCodeRequest(std::string_view mobile) {
    if (!IsMobileNumber(mobile)) {
        return texts::kMobileForCode;
    }
    return std::nullopt;
}

CheckResult CheckSignup(std::string_view mobile, std::string_view password, std::string_view code) {
    if (!IsMobileNumber(mobile)) {
        return texts::kMobile11;
    }
    if (ShortPassword(password)) {
        return texts::kPassword6;
    }
    if (code.empty()) {
        return texts::kCodeMissing;
    }
    return std::nullopt;
}

CheckResult CheckReset(std::string_view mobile, std::string_view password,
                       std::string_view repeated, std::string_view code) {
    // The reset window asks for the code before it looks at the passwords.
    if (!IsMobileNumber(mobile)) {
        return texts::kMobile11Reset;
    }
    if (code.empty()) {
        return texts::kCodeMissing;
    }
    if (ShortPassword(password) || ShortPassword(repeated)) {
        return texts::kPassword6;
    }
    if (password != repeated) {
        return texts::kSamePassword;
    }
    return std::nullopt;
}

CheckResult CheckPasswordChange(std::string_view current, std::string_view fresh,
                                std::string_view repeated, std::string_view saved) {
    if (ShortPassword(current) || ShortPassword(fresh) || ShortPassword(repeated)) {
        return texts::kPassword6;
    }
    if (fresh != repeated) {
        return texts::kNewPasswordsDiffer;
    }
    if (current != saved) {
        return texts::kWrongCurrentPassword;
    }
    return std::nullopt;
}

CheckResult CheckRechargeCode(std::string_view code) {
    if ((code.size() != 14 && code.size() != 20) || !IsDigits(code)) {
        return texts::kRechargeCode;
    }
    return std::nullopt;
}

CheckResult CheckShareCodeRequest(std::string_view mobile) {
    if (!IsMobileNumber(mobile)) {
        return texts::kShareMobile;
    }
    return std::nullopt;
}

CheckResult CheckShareBind(std::string_view mobile, std::string_view code) {
    if (!IsMobileNumber(mobile)) {
        return texts::kShareMobile;
    }
    if (code.empty()) {
        return texts::kCodeMissing;
    }
    return std::nullopt;
}

}  // namespace tvl::frontend
