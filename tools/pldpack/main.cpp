// pldpack: builds, lists, retags and unpacks installer payload containers.
//
//   pldpack pack --stub STUB --manifest LIST --out FILE [--marker M] [--tags T] [--level N]
//   pldpack list FILE
//   pldpack retag FILE [--marker M | --no-marker] [--tags T | --no-tags]
//   pldpack extract FILE DIR
//
// A manifest has one line per entry, "name|kind|file" (file relative to the manifest's folder;
// "#" starts a comment). Stamps are the files' last-write times, or SOURCE_DATE_EPOCH when set,
// so a build is reproducible.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "installer/dos_time.h"
#include "installer/extract.h"
#include "installer/payload_reader.h"
#include "installer/payload_writer.h"
#include "platform/file_util.h"

namespace {

using namespace tvl::installer;
namespace fs = std::filesystem;

int Usage() {
    std::cerr << "usage:\n"
                 "  pldpack pack --stub STUB --manifest LIST --out FILE [--marker M] [--tags T]"
                 " [--level N]\n"
                 "  pldpack list FILE\n"
                 "  pldpack retag FILE [--marker M | --no-marker] [--tags T | --no-tags]\n"
                 "  pldpack extract FILE DIR\n";
    return 2;
}

int Fail(const std::string& why) {
    std::cerr << "pldpack: " << why << "\n";
    return 1;
}

struct Args {
    std::vector<std::string> positional;
    std::optional<std::string> stub, manifest, out, marker, tags, level;
    bool noMarker = false, noTags = false;
};

std::optional<Args> ParseArgs(int argc, char** argv) {
    Args a;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::optional<std::string>& slot) {
            if (i + 1 >= argc) {
                return false;
            }
            slot = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--stub") {
            ok = value(a.stub);
        } else if (arg == "--manifest") {
            ok = value(a.manifest);
        } else if (arg == "--out") {
            ok = value(a.out);
        } else if (arg == "--marker") {
            ok = value(a.marker);
        } else if (arg == "--tags") {
            ok = value(a.tags);
        } else if (arg == "--level") {
            ok = value(a.level);
        } else if (arg == "--no-marker") {
            a.noMarker = true;
        } else if (arg == "--no-tags") {
            a.noTags = true;
        } else if (arg.starts_with("--")) {
            ok = false;
        } else {
            a.positional.push_back(arg);
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    return a;
}

std::optional<std::uint32_t> SourceDateStamp() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == '\0') {
        return std::nullopt;
    }
    return UnixToDosStamp(static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10)));
}

std::string CheckMarker(const std::string& marker) {
    if (!marker.empty() && (marker.size() != 10 || !marker.starts_with("PLDXAZFS:"))) {
        return "a marker is \"PLDXAZFS:\" and one character";
    }
    return {};
}

int Pack(const Args& a) {
    if (!a.stub || !a.manifest || !a.out) {
        return Usage();
    }
    PackOptions options;
    if (a.marker) {
        options.marker = *a.marker;
    }
    if (std::string why = CheckMarker(options.marker); !why.empty()) {
        return Fail(why);
    }
    if (a.tags) {
        if (a.tags->size() > 1024) {
            return Fail("tag block over 1024 bytes");
        }
        options.tagBlock = *a.tags;
    }
    if (a.level) {
        options.level = std::atoi(a.level->c_str());
        if (options.level < 0 || options.level > 9) {
            return Fail("zlib level is 0..9");
        }
    }
    std::optional<std::uint32_t> fixedStamp = SourceDateStamp();
    std::ifstream list(*a.manifest);
    if (!list) {
        return Fail("cannot read " + *a.manifest);
    }
    fs::path folder = fs::path(*a.manifest).parent_path();
    std::vector<PackEntry> entries;
    std::string line;
    int lineNo = 0;
    while (std::getline(list, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::size_t a1 = line.find('|');
        std::size_t a2 = a1 == std::string::npos ? a1 : line.find('|', a1 + 1);
        if (a2 == std::string::npos) {
            return Fail(*a.manifest + ":" + std::to_string(lineNo) + ": expected name|kind|file");
        }
        PackEntry e;
        e.name = line.substr(0, a1);
        e.kind = line.substr(a1 + 1, a2 - a1 - 1);
        if (std::string why = CheckPackName(e.name, e.kind); !why.empty()) {
            return Fail(*a.manifest + ":" + std::to_string(lineNo) + ": " + why);
        }
        fs::path file = folder / line.substr(a2 + 1);
        std::optional<std::string> content = tvl::platform::ReadWholeFile(file);
        struct stat st {};
        if (!content || ::stat(file.c_str(), &st) != 0) {
            return Fail("cannot read " + file.string());
        }
        e.content = std::move(*content);
        e.stamp = fixedStamp ? *fixedStamp : UnixToDosStamp(st.st_mtime);
        entries.push_back(std::move(e));
    }
    if (entries.empty()) {
        return Fail("the manifest lists no file");
    }
    std::optional<std::string> stub = tvl::platform::ReadWholeFile(*a.stub);
    if (!stub) {
        return Fail("cannot read " + *a.stub);
    }
    std::string whole = *stub + BuildContainer(entries, options);
    if (!tvl::platform::WriteFileAtomically(*a.out, whole, 0755)) {
        return Fail("cannot write " + *a.out);
    }
    ::chmod(a.out->c_str(), 0755);
    return 0;
}

int List(const Args& a) {
    if (a.positional.size() != 1) {
        return Usage();
    }
    FileSource file(a.positional[0]);
    if (!file.ok()) {
        return Fail("cannot read " + a.positional[0]);
    }
    ReadResult<PayloadIndex> index = ReadPayloadIndex(file);
    if (!index) {
        return Fail(index.error);
    }
    const PayloadLayout& l = index.value->layout;
    std::cout << "marker: " << (l.marker.empty() ? "(none)" : l.marker) << "\n";
    if (l.hasTagBlock) {
        std::cout << "tags: " << l.tagBlock << "\n";
    }
    std::cout << "container: offset " << l.start << ", header " << l.headerLength << ", block "
              << l.blockLength << ", content " << index.value->uncompressed << "\n";
    for (const PayloadEntry& e : index.value->entries) {
        std::cout << e.name << "\t" << e.kind << "\t" << e.size << "\t" << e.stamp << "\n";
    }
    return 0;
}

int Retag(const Args& a) {
    if (a.positional.size() != 1) {
        return Usage();
    }
    const std::string& path = a.positional[0];
    std::optional<std::string> whole = tvl::platform::ReadWholeFile(path);
    if (!whole) {
        return Fail("cannot read " + path);
    }
    MemorySource source(*whole);
    ReadResult<PayloadLayout> layout = LocatePayload(source);
    if (!layout) {
        return Fail(layout.error);
    }
    PackOptions options;
    options.marker = a.noMarker ? "" : (a.marker ? *a.marker : layout.value->marker);
    if (std::string why = CheckMarker(options.marker); !why.empty()) {
        return Fail(why);
    }
    if (a.tags) {
        options.tagBlock = *a.tags;
    } else if (!a.noTags && layout.value->hasTagBlock) {
        options.tagBlock = layout.value->tagBlock;
    }
    if (options.tagBlock && options.tagBlock->size() > 1024) {
        return Fail("tag block over 1024 bytes");
    }
    whole->resize(whole->size() - layout.value->tailLength);
    *whole += PayloadTailBytes(options);
    struct stat st {};
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
    if (!tvl::platform::WriteFileAtomically(path, *whole, mode)) {
        return Fail("cannot write " + path);
    }
    return 0;
}

int Extract(const Args& a) {
    if (a.positional.size() != 2) {
        return Usage();
    }
    FileSource file(a.positional[0]);
    if (!file.ok()) {
        return Fail("cannot read " + a.positional[0]);
    }
    ExtractTarget target;
    target.installDir = a.positional[1];
    target.appDataDir = fs::path(a.positional[1]) / "appdata";
    ExtractSinks sinks;
    sinks.entryFailed = [](const std::string& text) { std::cerr << text << "\n"; };
    ExtractResult r = ExtractPayload(file, target, sinks);
    if (r.status != ExtractStatus::Done) {
        return Fail(r.error);
    }
    return r.failedEntries.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    std::optional<Args> args = ParseArgs(argc, argv);
    if (!args) {
        return Usage();
    }
    std::string command = argv[1];
    if (command == "pack") {
        return Pack(*args);
    }
    if (command == "list") {
        return List(*args);
    }
    if (command == "retag") {
        return Retag(*args);
    }
    if (command == "extract") {
        return Extract(*args);
    }
    return Usage();
}
