/*
 * Converts text between codesets with iconv and holds one process-wide codeset name for the ANSI
 * side. That name comes from the locale on first request and then stays until it is replaced or
 * cleared under the same mutex. The two UTF-8 helpers take a copy of the name first and convert
 * after the lock is released, so a long conversion does not hold up other threads.
 */
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <mutex>
#include <optional>

namespace tvl::platform {
namespace {

std::mutex& CodesetMutex() {
    static std::mutex m;
    return m;
}

// Holds either an explicitly set name or the cached locale name; the two are not told apart.
// CodesetMutex must be held for each access.
std::optional<std::string>& CodesetOverride() {
    static std::optional<std::string> v;
    return v;
}

std::string LocaleCodeset() {
    std::string codeset = "UTF-8";
    // The empty name reads LC_CTYPE from the environment into a separate locale object, so the
    // process's global locale is neither needed nor changed.
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc != static_cast<locale_t>(0)) {
        const char* name = ::nl_langinfo_l(CODESET, loc);
        if (name != nullptr && *name != '\0') {
            codeset = name;
        }
        ::freelocale(loc);
    }
    if (codeset == "ANSI_X3.4-1968" || codeset == "ASCII") {
        codeset = "UTF-8";
    }
    return codeset;
}

bool IsUtf8Name(const std::string& name) {
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    // 0xF5 to 0xFF land here too and count as one stray byte; 0x80 to 0xC1 fall through to the
    // last return.
    if (lead >= 0xE0) {
        return lead <= 0xEF ? 3 : 1;
    }
    if (lead >= 0xC2) {
        return 2;
    }
    return 1;
}

}  // namespace

std::string AnsiCodeset() {
    std::lock_guard guard(CodesetMutex());
    if (!CodesetOverride()) {
        CodesetOverride() = LocaleCodeset();
    }
    return *CodesetOverride();
}

void SetAnsiCodeset(std::string codeset) {
    std::lock_guard guard(CodesetMutex());
    if (codeset.empty()) {
        CodesetOverride().reset();
    } else {
        CodesetOverride() = std::move(codeset);
    }
}

std::string ConvertCodeset(std::string_view text, const std::string& from, const std::string& to) {
    if (text.empty()) {
        return {};
    }
    iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    bool fromUtf8 = IsUtf8Name(from);
    std::string out;
    char buf[1024];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        std::size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r != static_cast<std::size_t>(-1)) {
            continue;
        }
        // The buffer was full. Its content is already appended and iconv has advanced in and
        // inLeft, so the next round resumes there.
        if (errno == E2BIG) {
            continue;
        }
        if (errno == EILSEQ) {
            // Not valid in the source, or not representable in the target: drop one character.
            std::size_t skip = 1;
            if (fromUtf8) {
                std::size_t want = Utf8SequenceLength(static_cast<unsigned char>(*in));
                // Skips only continuation bytes that are really there. For E4 41 the lead asks for
                // 3 bytes, but skip stays 1 and the "A" survives.
                while (skip < want && skip < inLeft &&
                       (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) {
                    ++skip;
                }
            }
            in += skip;
            inLeft -= skip;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        break;  // EINVAL: an incomplete sequence at the end is dropped
    }
    // A stateful target may need closing bytes to return to its initial state; this call collects
    // them.
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    ::iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<std::size_t>(o - buf));
    ::iconv_close(cd);
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
    std::string codeset = AnsiCodeset();
    return ConvertCodeset(utf8, "UTF-8", codeset);
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::string codeset = AnsiCodeset();
    return ConvertCodeset(ansi, codeset, "UTF-8");
}

}  // namespace tvl::platform
