// TVLrpc FOLDER/: installs the files the updater staged for the installation in FOLDER.
// Exit status: 0 installed, 1 nothing installed (refused folder, checks failed, rolled back).
#include <cstring>
#include <iostream>

#include "platform/endpoints.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "updater/replacement.h"

// The exit status is all the caller gets from here: the details of a failed replacement stay in
// the report, which is reduced to 0 or 1 at the end.
int main(int argc, char** argv) {
    using namespace tvl;
    // Help is recognised only as the sole argument; "--help" beside a second argument falls
    // through to the count check and exits with 1.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout
            << "Usage: TVLrpc FOLDER/\n"
               "Installs the update staged by TVLupd into the installation FOLDER (absolute,\n"
               "holding UpConfig.ini): stops the client, checks every staged file, replaces\n"
               "the files with a rollback journal, records the versions, starts the client.\n"
               "Exit status: 0 installed, 1 not.\n";
        return 0;
    }
    if (argc != 2) {
        std::cerr << "TVLrpc: one argument, the installation folder\n";
        return 1;
    }
    // From here on the folder returned by this check is used, not argv[1], so the replacement
    // works on exactly the path that was accepted.
    std::optional<std::filesystem::path> folder = updater::ReplacementFolder(argv[1]);
    if (!folder) {
        platform::DebugLogF("TVLrpc: refused folder %s", argv[1]);
        std::cerr << "TVLrpc: not an installation folder: " << argv[1] << "\n";
        return 1;
    }
    updater::ReplaceConfig config;
    config.installDir = *folder;
    config.userDir = platform::AppDataDir() / "tavrinnet";
    config.publicKey = platform::CurrentEndpoints().updatePublicKey;
    const updater::ReplaceReport report = updater::RunReplacement(config);
    return report.installed() ? 0 : 1;
}
