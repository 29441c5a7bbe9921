// Which elements act as buttons and hyperlinks, the way the page asks for it.
//
// An element's behaviour comes from, in order: its "behavior" attribute, the "behavior"
// property of its "style" attribute, the "behavior" property of the style rules that match it
// (the most specific rule wins, then the latest), and last the element's kind: <a href> is a
// hyperlink; <button> and <input type=button|submit|reset|image> are buttons.
// Not thread safe (UI thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/engine/css.h"
#include "client/ui/engine/dom.h"

namespace tvl::ui {

enum class Behavior { None, Button, Hyperlink };

class BehaviorRules {
public:
    void clear();
    // Adds the rules of a style sheet or <style> element after those already known.
    void addStyleSheet(std::string_view css);
    // The behaviour name the page gives the element, or empty when it gives none.
    std::string lookup(const Element& element) const;
    bool empty() const { return rules_.empty(); }

private:
    struct Rule {
        Selector selector;
        std::uint32_t specificity;
        std::size_t order;
        std::string value;
    };
    std::vector<Rule> rules_;
};

Behavior BehaviorOf(const Element& element, const BehaviorRules& rules);

}  // namespace tvl::ui
