// The little of CSS the engine layer reads itself: the resources a style sheet refers to (so the
// headless renderer asks for them as a browser would) and the "behavior" property of style
// rules (which elements act as buttons or links). Drawing is the renderer's business.
//
// Selectors supported: type, "*", #id, .class, [attr], [attr=value], [attr~=value], joined by
// descendant (space) and child (">") combinators. A selector with anything else (pseudo-classes,
// sibling combinators) is invalid and its rule never matches, as a browser drops such a rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/engine/dom.h"

namespace tvl::ui {

struct CssDeclaration {
    std::string property;  // lower case
    std::string value;     // trimmed, without "!important"
};

struct CssRule {
    std::string selectors;  // the prelude, trimmed
    std::vector<CssDeclaration> declarations;
};

struct StyleSheetScan {
    std::vector<CssRule> rules;           // style rules outside at-rule blocks, in order
    std::vector<std::string> references;  // url(...) and @import targets, in order
};

StyleSheetScan ScanStyleSheet(std::string_view css);
// The declarations of a block or of a "style" attribute.
std::vector<CssDeclaration> ParseDeclarations(std::string_view block);
// url(...) and @import targets of any CSS text (a sheet, a style element, a style attribute).
std::vector<std::string> FindCssReferences(std::string_view css);

class Selector {
public:
    static std::optional<Selector> Parse(std::string_view text);
    bool matches(const Element& element) const;
    // Ids, then classes and attributes, then types; a larger value wins the cascade.
    std::uint32_t specificity() const;

private:
    struct AttributeTest {
        enum class Op { Exists, Equals, Includes } op = Op::Exists;
        std::string name;
        std::string value;
    };
    struct Compound {
        std::string type;  // empty: any
        std::vector<std::string> ids;
        std::vector<std::string> classes;
        std::vector<AttributeTest> attributes;
        bool childOfPrevious = false;  // joined to the compound on its left by ">"
        bool matches(const Element& element) const;
    };
    std::vector<Compound> compounds_;
};

// A comma-separated list; nullopt when any member is invalid (the whole rule is dropped).
std::optional<std::vector<Selector>> ParseSelectorList(std::string_view text);

}  // namespace tvl::ui
