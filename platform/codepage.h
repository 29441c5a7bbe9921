// The ANSI code page: the single-byte/multi-byte text the programs keep in memory and in their
// INI and text files. On Linux it is the codeset of the user's locale (LC_ALL, LC_CTYPE, LANG):
// UTF-8 on a UTF-8 locale, GBK on a GBK locale. The plain "C" locale counts as UTF-8, so text
// from the service is not lost on a minimal system. All conversions go through this module.
//
// Characters the target cannot hold, and bytes that are not valid in the source, are dropped;
// a conversion never fails.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

namespace tvl::platform {

// The iconv name of the ANSI code page ("UTF-8", "GBK", ...), found once from the locale.
std::string AnsiCodeset();
// Fixes the ANSI code page (tests; a program that knows better). Empty returns to the locale's.
void SetAnsiCodeset(std::string codeset);

std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

// Between any two iconv codesets, with the same dropping rule.
std::string ConvertCodeset(std::string_view text, const std::string& from, const std::string& to);

}  // namespace tvl::platform
