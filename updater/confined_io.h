// Reading and writing below the staging and installation folders by names from the file list:
// every folder on the way is opened with O_NOFOLLOW (platform/confined_files.h), so a link put
// in place of a sub-folder or a file is never followed.
//
// Thread safety: any thread; functions hold no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/confined_files.h"

namespace tvl::updater {

// The folder itself (which may be a link: the user's or installer's choice).
platform::UniqueFd OpenFolder(const std::filesystem::path& folder);
// The folder of `relative` below `base` (created owner-only with `create`); invalid when a
// part is a link or a file.
platform::UniqueFd OpenParentBelow(int base, const std::filesystem::path& relative, bool create,
                                   mode_t mode = 0700);
// The regular file `relative` below `base` opened for reading; invalid when it is missing, a
// link or anything but a regular file.
platform::UniqueFd OpenFileBelow(int base, const std::filesystem::path& relative);
// Upper-case MD5 of that file; nullopt when OpenFileBelow finds none.
std::optional<std::string> UpperMd5Below(int base, const std::filesystem::path& relative);
// Upper-case MD5 of an open file from its start; "D41D8..." (empty) when it cannot be read.
std::string UpperMd5OfFd(int fd);
std::string Upper(std::string text);

}  // namespace tvl::updater
