// HTML serialization of the DOM, following the HTML fragment serialization rules so that a
// browser engine parsing the output builds the same tree (the mirroring renderer relies on it).
#include <array>
#include <string>

#include "client/ui/engine/dom.h"
#include "client/ui/engine/dom_node.h"

namespace tvl::ui::detail {
namespace {

// Written as a start tag alone, with neither content nor end tag.
constexpr std::array<std::string_view, 17> kVoidElements = {
    "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",
    "img",  "input", "keygen",   "link",    "meta", "param", "source", "track"};

// A parser does not decode entities in these, so their text must be written as is: an escaped `a <
// b` in a script would be read back as `a &lt; b`.
constexpr std::array<std::string_view, 7> kRawTextElements = {
    "style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"};

// The comparison is exact, so names have to be in lower case, as TagName in the parser delivers
// them.
template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view name) {
    for (std::string_view entry : list) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

// Quotes matter only inside an attribute and angle brackets only in text: `a<"b"` becomes
// `a&lt;"b"` as text and `a<&quot;b&quot;` as an attribute value.
void Escape(std::string_view text, bool inAttribute, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            // U+00A0 is the two bytes C2 A0 in UTF-8, so the second one is skipped too. A C2
            // followed by anything else is copied unchanged.
            out += "&nbsp;";
            ++i;
        } else if (inAttribute && c == '"') {
            out += "&quot;";
        } else if (!inAttribute && c == '<') {
            out += "&lt;";
        } else if (!inAttribute && c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
}

void Attribute(std::string_view name, std::string_view value, std::string& out) {
    out += ' ';
    out += name;
    out += "=\"";
    Escape(value, true, out);
    out += '"';
}

void SerializeElement(const Node& node, const SerializeFlags& flags, std::string& out) {
    // In mirror mode the current value of a control replaces the one in the markup.
    const bool mirroredValue = flags.mirror && node.controlValue.has_value();
    out += '<';
    out += node.name;
    for (const auto& [name, value] : node.attributes) {
        if (mirroredValue && node.name == "input" && name == "value") {
            // The current value is written further down. A parser keeps the first of two
            // attributes with the same name, so the old one must not come out before it.
            continue;
        }
        Attribute(name, value, out);
    }
    if (flags.mirror) {
        Attribute("data-tvl-id", std::to_string(node.serial), out);
        if (node.state != 0) {
            Attribute("data-tvl-state", std::to_string(node.state), out);
        }
        if (mirroredValue && node.name == "input") {
            Attribute("value", *node.controlValue, out);
        }
    }
    out += '>';
    if (IsVoidElement(node.name)) {
        return;
    }
    if (mirroredValue && node.name == "textarea") {
        if (!node.controlValue->empty() && node.controlValue->front() == '\n') {
            // A parser drops one newline directly after the `<textarea>` tag. Doubling it keeps
            // the value: "\nab" is written as "\n\nab" and read back as "\nab".
            out += '\n';
        }
        Escape(*node.controlValue, false, out);
    } else {
        if ((node.name == "pre" || node.name == "textarea" || node.name == "listing") &&
            !node.children.empty() && node.children.front()->kind == NodeKind::Text &&
            !node.children.front()->data.empty() && node.children.front()->data.front() == '\n') {
            // The same newline rule holds for these three elements when their content starts with
            // text.
            out += '\n';
        }
        SerializeChildren(node, flags, out);
    }
    out += "</";
    out += node.name;
    out += '>';
}

}  // namespace

bool IsVoidElement(std::string_view tag) {
    return Contains(kVoidElements, tag);
}

// Appends to `out` without clearing it. This function, SerializeElement and SerializeChildren call
// each other, so stack use grows with the depth of the tree; kMaxParseDepth bounds that depth for
// what a single parse yields.
void SerializeNode(const Node& node, const SerializeFlags& flags, std::string& out) {
    switch (node.kind) {
        case NodeKind::Document:
            SerializeChildren(node, flags, out);
            break;
        case NodeKind::Doctype:
            out += "<!DOCTYPE ";
            out += node.name;
            out += '>';
            break;
        case NodeKind::Element:
            SerializeElement(node, flags, out);
            break;
        case NodeKind::Text:
            // Whether text is raw depends on its parent, so a text node without a parent is
            // escaped.
            if (node.parent != nullptr && node.parent->kind == NodeKind::Element &&
                Contains(kRawTextElements, node.parent->name)) {
                out += node.data;
            } else {
                Escape(node.data, false, out);
            }
            break;
        case NodeKind::Comment:
            out += "<!--";
            out += node.data;
            out += "-->";
            break;
    }
}

// Writes the content only, without the tags of `node` itself.
void SerializeChildren(const Node& node, const SerializeFlags& flags, std::string& out) {
    for (const auto& child : node.children) {
        SerializeNode(*child, flags, out);
    }
}

}  // namespace tvl::ui::detail
