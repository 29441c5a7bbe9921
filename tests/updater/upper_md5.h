// The upper-case MD5 text the update lists carry, worked out apart from the updater's own code.
#pragma once

#include <cctype>
#include <string>

#include "platform/md5.h"

namespace tvl::updater {

inline std::string Md5Upper(const std::string& s) {
    std::string d = platform::Md5Hex(s);
    for (char& c : d) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return d;
}

}  // namespace tvl::updater
