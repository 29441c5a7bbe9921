// The User-Agent line every request carries: client version, OS name, PC maker and model.
// Built once on the UI thread before any worker starts; read-only afterwards.
#pragma once

#include <optional>
#include <string>

namespace tvl::core {

// What a Windows version query would report. On Linux no such version exists; the table is
// still served for injected versions (tests, and any future source).
struct OsVersion {
    int major = 0;
    int minor = 0;
    bool platformNt = true;   // NT family (as opposed to Windows 9x)
    bool workstation = true;  // product type: workstation rather than server
    bool x64 = false;         // AMD64 processor architecture
    bool serverR2 = false;    // the second server release flag
};

class OsVersionSource {
public:
    virtual ~OsVersionSource() = default;
    virtual std::optional<OsVersion> query() const = 0;  // nullopt: the query failed
};

// The source for this platform: reports no Windows version.
const OsVersionSource& SystemOsVersionSource();

std::string OsDisplayName(const std::optional<OsVersion>& version);

struct OemInfo {
    std::string manufacturer = "pc";
    std::string model = "pc";
};
// Maker and model from DMI (sys_vendor, product_name under `dmiDir`); "pc" where missing,
// unreadable or too long (39 and 49 characters at most, as the buffers allow).
OemInfo ReadOemInfo(const std::string& dmiDir = "/sys/class/dmi/id");

std::string FormatUserAgentLine(const std::string& osName, const OemInfo& oem);

// Builds the process-wide line (once, at start-up). Later calls replace it (tests only).
void InitUserAgentLine(const OsVersionSource& source = SystemOsVersionSource(),
                       const OemInfo& oem = ReadOemInfo());
// The line, with its CR LF. Until InitUserAgentLine ran: the line for an unknown OS and "pc".
const std::string& UserAgentLine();

}  // namespace tvl::core
