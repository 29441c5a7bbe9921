// The debug log: a few diagnostic lines, off unless asked for. Each call writes one line
// ("YYYY-MM-DD HH:MM:SS.mmm [thread] text"; line breaks inside the text become "\n") to stderr
// when TAVRINNET_DEBUG is set to anything but "0", and appends it to $TAVRINNET_LOG_FILE
// (created owner-only) when that is set. Both variables are read at each call.
//
// Thread safety: any thread; lines never interleave within the process.
#pragma once

#include <string_view>

namespace tvl::platform {

void DebugLog(std::string_view text);
// printf-style convenience.
void DebugLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when a line would go anywhere (lets callers skip building costly text).
bool DebugLogEnabled();

}  // namespace tvl::platform
