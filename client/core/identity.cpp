#include "client/core/identity.h"

#include <fstream>

#include "build_settings.h"

namespace tvl::core {
namespace {

class NoWindowsVersion final : public OsVersionSource {
public:
    std::optional<OsVersion> query() const override { return std::nullopt; }
};

const char* const kUnknown = "未知";

std::string& LineStorage() {
    // Built on first use; callers of UserAgentLine hold a reference to this same object, so a
    // later InitUserAgentLine changes the text they see.
    static std::string line = FormatUserAgentLine(kUnknown, OemInfo{});
    return line;
}

// A DMI attribute when present, non-empty and shorter than `bufferChars` (which counts the NUL).
std::optional<std::string> ReadDmiValue(const std::string& path, std::size_t bufferChars) {
    std::ifstream in(path);
    std::string value;
    if (!in || !std::getline(in, value))
        return std::nullopt;
    // Trimming comes before the length check, so trailing padding does not count against the
    // buffer and a value of blanks alone ends as nullopt. A value that is still too long is
    // refused whole, never cut.
    while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
        value.pop_back();
    if (value.empty() || value.size() >= bufferChars)
        return std::nullopt;
    return value;
}

}  // namespace

const OsVersionSource& SystemOsVersionSource() {
    static const NoWindowsVersion source;
    return source;
}

std::string OsDisplayName(const std::optional<OsVersion>& version) {
    if (!version)
        return kUnknown;
    const OsVersion& v = *version;
    // A listed major with an unlisted minor gives an empty name (6.3 gives ""), while an unlisted
    // major such as 10 gives kUnknown.
    switch (v.major) {
        case 4:
            if (v.minor == 0)
                return v.platformNt ? "NT4.0" : "95";
            if (v.minor == 10)
                return "98";
            if (v.minor == 90)
                return "Me";
            return "";
        case 5:
            if (v.minor == 0)
                return "2000";
            if (v.minor == 1)
                return "XP";
            if (v.minor == 2) {
                if (v.workstation && v.x64)
                    return "XPProX64";
                return v.serverR2 ? "Server2003R2" : "Server2003";
            }
            return "";
        case 6:
            if (v.minor == 0)
                return v.workstation ? "Vista" : "Server2008";
            if (v.minor == 1)
                return v.workstation ? "7" : "Server2008R2";
            if (v.minor == 2)
                return v.workstation ? "8" : "Server2012";
            return "";
        default:
            return kUnknown;
    }
}

OemInfo ReadOemInfo(const std::string& dmiDir) {
    OemInfo info;
    if (auto v = ReadDmiValue(dmiDir + "/sys_vendor", 40))
        info.manufacturer = *v;
    if (auto v = ReadDmiValue(dmiDir + "/product_name", 50))
        info.model = *v;
    return info;
}

std::string FormatUserAgentLine(const std::string& osName, const OemInfo& oem) {
    // The version is the build's one value, also shown by the about page.
    return std::string("User-Agent: tavrinlink/") + build::kVersion + ";windows/" + osName + ";" +
           oem.manufacturer + "/" + oem.model + ";zh;pctavrinnet\r\n";
}

void InitUserAgentLine(const OsVersionSource& source, const OemInfo& oem) {
    LineStorage() = FormatUserAgentLine(OsDisplayName(source.query()), oem);
}

const std::string& UserAgentLine() {
    return LineStorage();
}

}  // namespace tvl::core
