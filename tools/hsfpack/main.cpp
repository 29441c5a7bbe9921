// hsfpack FOLDER OUTPUT: writes the UI pack of every file under FOLDER to OUTPUT.
// Names must be XML names (they become the pack's index elements); anything else is refused.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/ui/pack/hsf_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hsfpack FOLDER OUTPUT\n");
        return 2;
    }
    const std::filesystem::path output = argv[2];
    std::string pack;
    try {
        pack = tvl::ui::BuildPackFromFolder(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hsfpack: %s\n", e.what());
        return 1;
    }
    // Written beside the target and renamed, so a failed run never leaves half a pack.
    std::filesystem::path temp = output;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(pack.data(), static_cast<std::streamsize>(pack.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "hsfpack: cannot write %s\n", temp.c_str());
            std::filesystem::remove(temp);
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, output, ec);
    if (ec) {
        std::fprintf(stderr, "hsfpack: cannot write %s: %s\n", output.c_str(),
                     ec.message().c_str());
        std::filesystem::remove(temp, ec);
        return 1;
    }
    return 0;
}
