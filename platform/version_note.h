// The version of our programs, as the file-version resource of the original system gave it:
// every executable carries an ELF note (section ".note.tavrinnet.version", owner "Tavrin",
// type 1, text "1.3.210.0") stamped in at build time by tvl_stamp_version() in CMake.
// GetVersionText reads it by parsing the file's section table; the file is never run.
//
// Thread safety: any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::platform {

inline constexpr std::string_view kVersionNoteSection = ".note.tavrinnet.version";
inline constexpr std::string_view kVersionNoteOwner = "Tavrin";
inline constexpr std::uint32_t kVersionNoteType = 1;

// The version text of an executable, or nullopt when the file is missing, not a 64- or 32-bit
// little-endian ELF file, or carries no version note.
std::optional<std::string> GetVersionText(const std::filesystem::path& executable);
// The same over bytes in memory (tests, the fuzz target).
std::optional<std::string> ParseVersionNote(std::string_view elf);

}  // namespace tvl::platform
