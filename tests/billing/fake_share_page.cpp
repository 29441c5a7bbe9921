/*
 * Keeps a page as a map of plain records and hands them to the share view through PageElement
 * handles. A test fills the map with add() or PersonalCenter(), the view looks elements up with
 * findByIdIn() and writes through the handles, and the test reads the same records back with at().
 * A handle holds a reference to its record, so a write shows in the page at once and the page must
 * outlive the handle. The setters also raise the record's change count, which totalChanges() sums.
 */
#include "tests/billing/fake_share_page.h"

#include <stdexcept>

namespace tvl::billing::testing {

namespace {

class FakeHandle : public PageElement {
public:
    explicit FakeHandle(FakeElement& e) : e_(e) {}

    void setHtml(std::string_view markup) override {
        e_.html = markup;
        ++e_.changes;
    }
    void setText(std::string_view text) override {
        e_.text = text;
        ++e_.changes;
    }
    std::optional<std::string> attribute(std::string_view name) const override {
        const auto it = e_.attributes.find(name);
        return it == e_.attributes.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void setAttribute(std::string_view name, std::string_view value) override {
        e_.attributes[std::string(name)] = value;
        ++e_.changes;
    }
    std::uint32_t state() const override { return e_.state; }
    void setState(std::uint32_t set, std::uint32_t clear) override {
        // A bit named in both masks ends up set. With state 1, set 2 and clear 3, the OR gives 3,
        // the clear is narrowed to 1, and 2 remains.
        e_.state = (e_.state | set) & ~(clear & ~set);
        ++e_.changes;
    }

private:
    FakeElement& e_;
};

}  // namespace

std::unique_ptr<FakeSharePage> FakeSharePage::PersonalCenter() {
    auto page = std::make_unique<FakeSharePage>();
    page->add("", "buy").attributes = {{"class", "buy normals-buy"}};
    page->add("", "pay").attributes = {{"class", "recharges clicks-re"}};
    page->at("pay").state = kSelectedTabState;
    page->add("", "zzh").attributes = {{"class", "zzh_a normals-zzh"}, {"style", "display:none;"}};
    page->add("", "packages").attributes = {{"class", "footer-right hide"}};
    page->add("packages", "buy").attributes = {{"style", "display:none;"}};
    page->add("", "zzhdiv").attributes = {{"style", "display:none;"}};
    page->add("", "paydiv").attributes = {{"style", "display:block;"}};
    for (auto& [key, element] : page->elements_) {
        element.changes = 0;
    }
    return page;
}

std::string FakeSharePage::Key(std::string_view withinId, std::string_view id) {
    // An element inside another is keyed like "packages/buy", which keeps it apart from the page's
    // own "buy".
    return withinId.empty() ? std::string(id) : std::string(withinId) + "/" + std::string(id);
}

FakeElement& FakeSharePage::add(std::string_view withinId, std::string_view id) {
    // Adding a key that exists returns the old record with its contents.
    return elements_[Key(withinId, id)];
}

FakeElement& FakeSharePage::at(std::string_view id, std::string_view withinId) {
    const auto it = elements_.find(Key(withinId, id));
    if (it == elements_.end()) {
        throw std::out_of_range("no element " + Key(withinId, id));
    }
    return it->second;
}

int FakeSharePage::totalChanges() const {
    int total = 0;
    for (const auto& [key, element] : elements_) {
        total += element.changes;
    }
    return total;
}

std::unique_ptr<PageElement> FakeSharePage::findByIdIn(std::string_view withinId,
                                                       std::string_view id) {
    const auto it = elements_.find(Key(withinId, id));
    if (it == elements_.end()) {
        // Unlike at(), which throws, a lookup by the view reports a missing element as null.
        return nullptr;
    }
    return std::make_unique<FakeHandle>(it->second);
}

}  // namespace tvl::billing::testing
