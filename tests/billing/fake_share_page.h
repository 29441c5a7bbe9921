// A stand-in for the personal center page: named elements that record what the share view sets
// on them, and the window's hooks (add buttons bound, tab selected).
//
// Not thread safe; the view runs on one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/billing/share_view.h"

namespace tvl::billing::testing {

struct FakeElement {
    std::string html;  // last markup set
    std::string text;  // last text set
    std::map<std::string, std::string, std::less<>> attributes;
    std::uint32_t state = 0;
    int changes = 0;  // every setter counts
};

class FakeSharePage : public SharePage {
public:
    // The elements of the personal center the view may touch, each with an initial look: the
    // sub-account tab hidden, the "pay" tab selected (so a move to the buy tab shows).
    static std::unique_ptr<FakeSharePage> PersonalCenter();

    // Adds an element; `withinId` names the element it lies in ("" for the page).
    FakeElement& add(std::string_view withinId, std::string_view id);
    // The element (it must exist).
    FakeElement& at(std::string_view id, std::string_view withinId = {});
    // Sum of every element's changes.
    int totalChanges() const;

    std::unique_ptr<PageElement> findByIdIn(std::string_view withinId,
                                            std::string_view id) override;
    void bindAddButton(std::string_view id) override { bound.emplace_back(id); }
    void tabSelected(int index) override { tabs.push_back(index); }

    std::vector<std::string> bound;  // add buttons bound, in order
    std::vector<int> tabs;           // tabs selected, in order

private:
    static std::string Key(std::string_view withinId, std::string_view id);
    std::map<std::string, FakeElement, std::less<>> elements_;
};

}  // namespace tvl::billing::testing
