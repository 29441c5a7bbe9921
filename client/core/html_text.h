// Text that goes into page markup. Every value a peer chose (SSIDs, service names, offer texts,
// sub-account texts, device names) is inserted through this, so it can never add markup of its
// own. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tvl::core {

// "&", "<", ">" and the double quote as entities; everything else as it is (byte-wise, so ANSI
// and UTF-8 texts alike keep their other bytes).
void AppendHtmlEscaped(std::string& out, std::string_view text);
std::string HtmlEscaped(std::string_view text);

}  // namespace tvl::core
