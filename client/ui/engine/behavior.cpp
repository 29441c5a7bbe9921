#include "client/ui/engine/behavior.h"

#include "client/ui/pack/text_util.h"

namespace tvl::ui {
namespace {

std::string BehaviorValue(const std::vector<CssDeclaration>& declarations) {
    std::string value;
    for (const CssDeclaration& decl : declarations) {
        if (decl.property == "behavior") {
            value = AsciiLower(decl.value);  // the last declaration wins
        }
    }
    return value;
}

Behavior FromName(std::string_view name) {
    if (name == "button") {
        return Behavior::Button;
    }
    if (name == "hyperlink") {
        return Behavior::Hyperlink;
    }
    return Behavior::None;
}

}  // namespace

void BehaviorRules::clear() {
    rules_.clear();
}

void BehaviorRules::addStyleSheet(std::string_view css) {
    for (const CssRule& rule : ScanStyleSheet(css).rules) {
        std::string value = BehaviorValue(rule.declarations);
        if (value.empty()) {
            continue;
        }
        auto selectors = ParseSelectorList(rule.selectors);
        if (!selectors) {
            continue;
        }
        for (Selector& selector : *selectors) {
            // Taken before the move below empties the selector. "a, #b" gives two entries,
            // weighing 1 and 1048576, that share one value.
            const std::uint32_t specificity = selector.specificity();
            rules_.push_back({std::move(selector), specificity, rules_.size(), value});
        }
    }
}

std::string BehaviorRules::lookup(const Element& element) const {
    if (auto attr = element.attribute("behavior")) {
        return AsciiLower(TrimAsciiSpace(*attr));
    }
    if (auto style = element.attribute("style")) {
        std::string value = BehaviorValue(ParseDeclarations(*style));
        if (!value.empty()) {
            return value;
        }
    }
    const Rule* best = nullptr;
    for (const Rule& rule : rules_) {
        // The cheap weight test comes before the tree match, and >= lets a later rule replace an
        // earlier one of equal weight.
        if ((best == nullptr || rule.specificity >= best->specificity) &&
            rule.selector.matches(element)) {
            best = &rule;
        }
    }
    return best != nullptr ? best->value : std::string();
}

Behavior BehaviorOf(const Element& element, const BehaviorRules& rules) {
    if (!element) {
        return Behavior::None;
    }
    const std::string named = rules.lookup(element);
    // A name that is given but unknown, such as "none", ends here as None, so it turns a button
    // element off; an empty one falls through to the tag.
    if (!named.empty()) {
        return FromName(named);
    }
    const std::string_view tag = element.tag();
    if (tag == "a" && element.attribute("href")) {
        return Behavior::Hyperlink;
    }
    if (tag == "button") {
        return Behavior::Button;
    }
    if (tag == "input") {
        const std::string type = AsciiLower(element.attributeOr("type", "text"));
        if (type == "button" || type == "submit" || type == "reset" || type == "image") {
            return Behavior::Button;
        }
    }
    return Behavior::None;
}

}  // namespace tvl::ui
