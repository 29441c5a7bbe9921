// Resolution of the URIs a page or a style sheet refers to, into the paths the UI pack is
// looked up with.
//
// A page loaded without a base has the base "" (the top of the pack); a style sheet at
// "css/main.css" is the base of what it refers to. The rules are those of a browser resolving
// against "hsf://pack/<base>" (so the WebKit renderer, which loads pages through such a scheme,
// asks for the same paths): dot segments are removed, a leading "/" means the top of the pack,
// and the query and fragment are dropped. A reference with a scheme ("http://...") or a
// network path ("//host/...") comes back unchanged; the pack never holds it.
#pragma once

#include <string>
#include <string_view>

namespace tvl::ui {

bool HasUriScheme(std::string_view reference);
// Empty when the reference names nothing to load (empty, a bare fragment, a data: URI).
std::string ResolveUri(std::string_view base, std::string_view reference);

}  // namespace tvl::ui
