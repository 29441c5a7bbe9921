#include "client/ui/engine/css.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "client/ui/pack/text_util.h"

namespace tvl::ui {
namespace {

// Skips a quoted string starting at `i` (which holds the quote); returns the index after it.
std::size_t SkipString(std::string_view text, std::size_t i) {
    // A backslash takes the next character with it, so for "a\"b" with i at 0 the escaped quote at
    // 3 is passed over and the result is 6.
    const char quote = text[i++];
    while (i < text.size() && text[i] != quote) {
        if (text[i] == '\\') {
            ++i;
        }
        ++i;
    }
    // Clamped because an unclosed string leaves i at the end of the text, and a trailing backslash
    // leaves it one past the end.
    return std::min(i + 1, text.size());
}

// Comments become a space (strings are left alone, even when they hold "/*").
std::string StripComments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    std::size_t i = 0;
    while (i < css.size()) {
        const char c = css[i];
        if (c == '"' || c == '\'') {
            const std::size_t end = SkipString(css, i);
            out.append(css.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
            out += ' ';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The index of the first `stop` character at nesting level 0 (outside strings, parentheses
// and braces opened after `i`), or text.size().
std::size_t FindTopLevel(std::string_view text, std::size_t i, std::string_view stops) {
    // One counter serves all three bracket kinds. In "a(b,c),d" with the stop "," the comma at 3
    // is met at depth 1 and passed over, so the result is 6.
    int depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Tested before the depth changes, so that a brace can itself be a stop, as ScanStyleSheet
        // needs.
        if (depth == 0 && stops.find(c) != std::string_view::npos) {
            return i;
        }
        if (c == '"' || c == '\'') {
            i = SkipString(text, i);
            continue;
        }
        if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == '}' || c == ']') && depth > 0) {
            // A stray closer at level 0 fails the test above and is skipped; a negative depth
            // would hide the stops that follow.
            --depth;
        }
        ++i;
    }
    return text.size();
}

// The quotes go only when both ends carry the same one. After that a backslash is dropped and the
// character behind it kept, so \) gives ), while a lone backslash at the very end stays.
std::string Unquote(std::string_view value) {
    value = TrimAsciiSpace(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        out += value[i];
    }
    return out;
}

// Bytes from 0x80 up count as name characters, so names in UTF-8 stay whole. The cast is needed
// because char may be signed, which would make those bytes negative.
bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The position must not lie past the end of the text: the subtraction is unsigned and would wrap
// to a huge length.
bool StartsWithIgnoreCase(std::string_view text, std::size_t at, std::string_view word) {
    return text.size() - at >= word.size() && EqualsIgnoreCase(text.substr(at, word.size()), word);
}

}  // namespace

std::vector<CssDeclaration> ParseDeclarations(std::string_view block) {
    const std::string text = StripComments(block);
    std::vector<CssDeclaration> out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A semicolon inside parentheses or a string does not end the declaration, so a value such
        // as url(data:a;b) stays in one piece.
        const std::size_t end = FindTopLevel(text, i, ";");
        const std::string_view item(text.data() + i, end - i);
        // Splitting at the first colon leaves later ones in the value: "background:url(http:x)"
        // gives "background" and "url(http:x)". An item without a colon is dropped.
        const std::size_t colon = item.find(':');
        if (colon != std::string_view::npos) {
            CssDeclaration decl;
            decl.property = AsciiLower(TrimAsciiSpace(item.substr(0, colon)));
            std::string_view value = TrimAsciiSpace(item.substr(colon + 1));
            // Space around the word is allowed, so "red ! important" becomes "red". Any other text
            // after the last "!" is left in the value.
            const std::size_t bang = value.rfind('!');
            if (bang != std::string_view::npos &&
                EqualsIgnoreCase(TrimAsciiSpace(value.substr(bang + 1)), "important")) {
                value = TrimAsciiSpace(value.substr(0, bang));
            }
            decl.value = std::string(value);
            // An empty value is kept, so "behavior:" still counts as a declaration and can
            // override an earlier one in BehaviorValue.
            if (!decl.property.empty()) {
                out.push_back(std::move(decl));
            }
        }
        i = end + 1;
    }
    return out;
}

std::vector<std::string> FindCssReferences(std::string_view css) {
    const std::string text = StripComments(css);
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A string met here is outside url() and @import, so text such as content:"url(x)" is not
        // taken as a reference.
        if (c == '"' || c == '\'') {
            i = SkipString(text, i);
            continue;
        }
        // Without this check the tail of a longer name, as in "my-url(x)", would be read as
        // url(x).
        const bool wordStart = i == 0 || !IsIdentChar(text[i - 1]);
        if (wordStart && StartsWithIgnoreCase(text, i, "url(")) {
            std::size_t j = i + 4;
            std::size_t end;
            if (j < text.size()) {
                std::size_t k = j;
                while (k < text.size() && IsAsciiSpace(text[k])) {
                    ++k;
                }
                // A quoted target may hold a closing parenthesis, so the search for the real one
                // starts behind the string: url("a)b.png") gives a)b.png. Unquoted targets are
                // searched from their first character.
                end = (k < text.size() && (text[k] == '"' || text[k] == '\'')) ? SkipString(text, k)
                                                                               : j;
                end = text.find(')', end);
            } else {
                end = std::string::npos;
            }
            // With no closing parenthesis there is no way to tell where the target ends, so the
            // scan stops and keeps what it has found so far.
            if (end == std::string::npos) {
                break;
            }
            std::string target = Unquote(std::string_view(text).substr(j, end - j));
            if (!target.empty()) {
                out.push_back(std::move(target));
            }
            i = end + 1;
            continue;
        }
        if (c == '@' && StartsWithIgnoreCase(text, i, "@import")) {
            // Seven is the length of "@import". A quoted target is taken here, as no url() follows
            // for the other branch to find.
            std::size_t j = i + 7;
            while (j < text.size() && IsAsciiSpace(text[j])) {
                ++j;
            }
            if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
                const std::size_t end = SkipString(text, j);
                std::string target = Unquote(std::string_view(text).substr(j, end - j));
                if (!target.empty()) {
                    out.push_back(std::move(target));
                }
                i = end;
                continue;
            }
            i = j;  // "@import url(...)" is found as a url
            continue;
        }
        ++i;
    }
    return out;
}

StyleSheetScan ScanStyleSheet(std::string_view css) {
    StyleSheetScan scan;
    // References come from the whole text, including blocks such as @media, while the loop below
    // turns only blocks outside at-rules into rules.
    scan.references = FindCssReferences(css);
    const std::string text = StripComments(css);
    std::size_t i = 0;
    while (i < text.size()) {
        // A semicolon or closing brace found before an opening one means there is no block. Text
        // left over with no stop at all is dropped.
        const std::size_t brace = FindTopLevel(text, i, "{;}");
        if (brace >= text.size()) {
            break;
        }
        const std::string_view prelude =
            TrimAsciiSpace(std::string_view(text).substr(i, brace - i));
        if (text[brace] != '{') {
            i = brace + 1;  // an at-rule statement (@import ...;) or a stray character
            continue;
        }
        // Nested braces are counted, so an at-rule's block is passed over whole: "@media print { a
        // {} } b {}" yields one rule, for b.
        const std::size_t close = FindTopLevel(text, brace + 1, "}");
        if (!prelude.empty() && prelude.front() != '@') {
            CssRule rule;
            rule.selectors = std::string(prelude);
            // When the block is never closed, close is the length of the text, so its declarations
            // are still read up to the end.
            rule.declarations =
                ParseDeclarations(std::string_view(text).substr(brace + 1, close - brace - 1));
            scan.rules.push_back(std::move(rule));
        }
        i = close + 1;
    }
    return scan;
}

// ---- selectors ----

std::optional<Selector> Selector::Parse(std::string_view text) {
    text = TrimAsciiSpace(text);
    if (text.empty()) {
        return std::nullopt;
    }
    Selector selector;
    std::size_t i = 0;
    auto readIdent = [&](std::string& out) {
        const std::size_t start = i;
        while (i < text.size() && IsIdentChar(text[i])) {
            ++i;
        }
        out = std::string(text.substr(start, i - start));
        return !out.empty();
    };
    bool child = false;
    // One turn reads one compound and the combinator after it. In "ul > li.on a" the turns store
    // ul, then li.on with childOfPrevious set, then a without it. The flag is carried to the next
    // turn because it belongs to the compound on the right.
    while (i < text.size()) {
        Compound compound;
        compound.childOfPrevious = child;
        // Becomes true once this turn has read something. It rejects text with no compound where
        // one must start, such as "> a" or ":hover", and lets "*" through although its type stays
        // empty.
        bool any = false;
        if (text[i] == '*') {
            ++i;
            any = true;
        } else if (IsIdentChar(text[i])) {
            readIdent(compound.type);
            compound.type = AsciiLower(compound.type);
            any = true;
        }
        while (i < text.size()) {
            const char c = text[i];
            std::string ident;
            if (c == '#' || c == '.') {
                ++i;
                if (!readIdent(ident)) {
                    return std::nullopt;
                }
                (c == '#' ? compound.ids : compound.classes).push_back(std::move(ident));
            } else if (c == '[') {
                const std::size_t close = text.find(']', i);
                if (close == std::string_view::npos) {
                    return std::nullopt;
                }
                const std::string_view inside = text.substr(i + 1, close - i - 1);
                AttributeTest test;
                const std::size_t eq = inside.find('=');
                if (eq == std::string_view::npos) {
                    test.name = AsciiLower(TrimAsciiSpace(inside));
                } else {
                    std::string_view name = inside.substr(0, eq);
                    test.op = AttributeTest::Op::Equals;
                    // The split was made at "=", so for [class~=big] the name still ends in "~";
                    // removing it leaves "class" with the value "big".
                    if (!name.empty() && name.back() == '~') {
                        test.op = AttributeTest::Op::Includes;
                        name.remove_suffix(1);
                    } else if (!name.empty() && !IsIdentChar(name.back()) &&
                               !IsAsciiSpace(name.back())) {
                        return std::nullopt;  // ^= $= *= |=
                    }
                    test.name = AsciiLower(TrimAsciiSpace(name));
                    test.value = Unquote(inside.substr(eq + 1));
                }
                // Rejects "[]" and names with inner spaces or punctuation.
                if (test.name.empty() ||
                    !std::all_of(test.name.begin(), test.name.end(), IsIdentChar)) {
                    return std::nullopt;
                }
                compound.attributes.push_back(std::move(test));
                i = close + 1;
            } else {
                break;
            }
            any = true;
        }
        if (!any) {
            return std::nullopt;
        }
        selector.compounds_.push_back(std::move(compound));
        // Combinator.
        bool space = false;
        while (i < text.size() && IsAsciiSpace(text[i])) {
            ++i;
            space = true;
        }
        if (i >= text.size()) {
            break;
        }
        if (text[i] == '>') {
            ++i;
            while (i < text.size() && IsAsciiSpace(text[i])) {
                ++i;
            }
            child = true;
        } else if (space) {
            child = false;
        } else {
            return std::nullopt;  // pseudo-classes, sibling combinators, stray characters
        }
        if (i >= text.size()) {
            return std::nullopt;  // a combinator with nothing on its right
        }
    }
    return selector;
}

// Every part of the compound must hold, and parts that are absent ask for nothing, so "*" matches
// any element.
bool Selector::Compound::matches(const Element& element) const {
    if (!type.empty() && element.tag() != type) {
        return false;
    }
    if (!ids.empty()) {
        const auto id = element.attribute("id");
        // An element has a single id, so "#a#b" can match nothing, while "#a#a" still matches a.
        for (const std::string& wanted : ids) {
            if (!id || *id != wanted) {
                return false;
            }
        }
    }
    if (!classes.empty()) {
        const auto cls = element.attribute("class");
        const auto names = SplitAsciiSpace(cls ? *cls : std::string_view());
        for (const std::string& wanted : classes) {
            if (std::find(names.begin(), names.end(), wanted) == names.end()) {
                return false;
            }
        }
    }
    for (const AttributeTest& test : attributes) {
        const auto value = element.attribute(test.name);
        if (!value) {
            return false;
        }
        if (test.op == AttributeTest::Op::Equals && *value != test.value) {
            return false;
        }
        // Compares whole words: "big" is found in "big red" but not in "bigger".
        if (test.op == AttributeTest::Op::Includes) {
            const auto words = SplitAsciiSpace(*value);
            if (std::find(words.begin(), words.end(), test.value) == words.end()) {
                return false;
            }
        }
    }
    return true;
}

bool Selector::matches(const Element& element) const {
    if (compounds_.empty() || !element) {
        return false;
    }
    // Right to left; failed (compound, element) pairs are remembered so that descendant
    // combinators cannot make the search exponential.
    std::set<std::pair<std::size_t, const void*>> failed;
    std::function<bool(std::size_t, const Element&)> matchAt = [&](std::size_t index,
                                                                   const Element& e) -> bool {
        // The empty handle must be ruled out before its node is used; it arrives here when a child
        // combinator asks for the parent of the topmost element.
        if (!e || failed.count({index, e.node().get()}) != 0) {
            return false;
        }
        bool ok = compounds_[index].matches(e);
        if (ok && index > 0) {
            if (compounds_[index].childOfPrevious) {
                ok = matchAt(index - 1, e.parent());
            } else {
                ok = false;
                // Tries each ancestor in turn, not just the nearest that fits: in "ul > li a" the
                // closest li may lack a ul parent while one further out has it.
                for (Element p = e.parent(); p && !ok; p = p.parent()) {
                    ok = matchAt(index - 1, p);
                }
            }
        }
        if (!ok) {
            // The result of a pair depends only on the compounds to its left and on the ancestors,
            // which do not change during the call, so a failure may be reused whichever path leads
            // back to it.
            failed.insert({index, e.node().get()});
        }
        return ok;
    };
    return matchAt(compounds_.size() - 1, element);
}

std::uint32_t Selector::specificity() const {
    std::uint32_t ids = 0;
    std::uint32_t classes = 0;
    std::uint32_t types = 0;
    for (const Compound& c : compounds_) {
        ids += static_cast<std::uint32_t>(c.ids.size());
        classes += static_cast<std::uint32_t>(c.classes.size() + c.attributes.size());
        types += c.type.empty() ? 0 : 1;
    }
    // Ten bits per group, capped at 1023 so that one group cannot carry into the next: "#a .b c"
    // gives 1048576 + 1024 + 1 = 1049601, and 2000 classes still weigh less than one id.
    return (std::min(ids, 1023u) << 20) | (std::min(classes, 1023u) << 10) | std::min(types, 1023u);
}

std::optional<std::vector<Selector>> ParseSelectorList(std::string_view text) {
    std::vector<Selector> list;
    std::size_t i = 0;
    // Includes the end position on purpose: for "a," the last turn parses an empty member and
    // fails, so a trailing comma or an empty list invalidates everything.
    while (i <= text.size()) {
        // Commas inside brackets do not split, so [title="x,y"] stays one member.
        const std::size_t comma = FindTopLevel(text, i, ",");
        auto selector = Selector::Parse(text.substr(i, comma - i));
        if (!selector) {
            return std::nullopt;
        }
        list.push_back(std::move(*selector));
        i = comma + 1;
    }
    return list;
}

}  // namespace tvl::ui
