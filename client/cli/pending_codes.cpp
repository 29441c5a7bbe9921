/*
 * Keeps at most one pending verification per purpose, each in its own section of one INI file.
 * Saving replaces the section, loading hands it back only for the same mobile number, and clearing
 * removes it. All three go through SectionOf and PendingCodesFile, so they agree on where an entry
 * lives.
 */
#include "client/cli/pending_codes.h"

#include "platform/ini.h"

namespace tvl::cli {

namespace {

const char* SectionOf(CodePurpose purpose) {
    switch (purpose) {
        case CodePurpose::Signup:
            return "signup";
        case CodePurpose::Reset:
            return "reset";
        case CodePurpose::Share:
            return "share";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "signup";
}

}  // namespace

std::filesystem::path PendingCodesFile(const std::filesystem::path& settingsDir) {
    return settingsDir / "tavrinctl.ini";
}

bool SavePendingCode(const std::filesystem::path& settingsDir, CodePurpose purpose,
                     const PendingCode& code) {
    const char* section = SectionOf(purpose);
    return platform::UpdateIniFile(PendingCodesFile(settingsDir), [&](platform::IniDocument& doc) {
        // Dropping the section first means no key of an earlier request can survive beside the new
        // ones. The chain of Set calls stops at the first failure and hands false to
        // UpdateIniFile.
        doc.RemoveSection(section);
        return doc.Set(section, "mobile", code.mobile) && doc.Set(section, "id", code.verifyId) &&
               doc.Set(section, "uid", std::to_string(code.uid));
    });
}

std::optional<PendingCode> LoadPendingCode(const std::filesystem::path& settingsDir,
                                           CodePurpose purpose, std::string_view mobile) {
    const platform::IniDocument doc = platform::LoadIniFile(PendingCodesFile(settingsDir));
    const char* section = SectionOf(purpose);
    const std::optional<std::string> savedMobile = doc.Get(section, "mobile");
    // The number must match character for character; a missing section or key ends here as well.
    if (!savedMobile || *savedMobile != mobile) {
        return std::nullopt;
    }
    PendingCode code;
    code.mobile = *savedMobile;
    // Only the mobile number decides whether there is a result: a missing id comes back as an
    // empty string and a missing uid as 0.
    code.verifyId = doc.Get(section, "id").value_or("");
    code.uid = platform::ProfileIntFromText(doc.Get(section, "uid").value_or("0"));
    return code;
}

void ClearPendingCode(const std::filesystem::path& settingsDir, CodePurpose purpose) {
    platform::UpdateIniFile(PendingCodesFile(settingsDir), [&](platform::IniDocument& doc) {
        return doc.RemoveSection(SectionOf(purpose));
    });
}

}  // namespace tvl::cli
