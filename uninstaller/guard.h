// Whether the uninstaller's own folder is the installation it may delete from. A copy started
// from elsewhere (a downloads folder) must not delete the config.ini, log.txt or cache/ it
// finds beside itself.
//
// Thread safety: any thread; reads the file system only.
#pragma once

#include <filesystem>
#include <string>

namespace tvl::uninstaller {

struct GuardInput {
    std::filesystem::path ownFolder;    // the folder of our own program file
    std::filesystem::path recorded;     // folder recorded by the installer (empty: none)
    std::filesystem::path machineRoot;  // MachineRoot()
    std::filesystem::path home;         // the user's home folder
};

struct GuardResult {
    bool passed = false;
    std::filesystem::path folder;  // the installation folder when passed
    std::string reason;            // why not, when not passed
};

GuardResult CheckInstallationFolder(const GuardInput& in);

// The folder recorded in the registry store: the uninstall key's "UninstallString" (its
// folder), else "SOFTWARE\tavrinnet" "path". Empty when neither is there.
std::filesystem::path RecordedInstallFolder();

}  // namespace tvl::uninstaller
