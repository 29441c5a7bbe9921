#include "client/ui/windows/engine_share_page.h"

#include <string>

namespace tvl::ui {

namespace {

class EngineElement : public billing::PageElement {
public:
    explicit EngineElement(Element element) : element_(std::move(element)) {}

    void setHtml(std::string_view markup) override {
        element_.setHtml(markup, InsertMode::ReplaceContent);
    }
    void setText(std::string_view text) override { element_.setText(text); }
    std::optional<std::string> attribute(std::string_view name) const override {
        return element_.attribute(name);
    }
    void setAttribute(std::string_view name, std::string_view value) override {
        element_.setAttribute(name, value);
    }
    std::uint32_t state() const override { return element_.state(); }
    void setState(std::uint32_t set, std::uint32_t clear) override {
        element_.setState(set, clear & ~set);
    }

private:
    Element element_;
};

}  // namespace

std::unique_ptr<billing::PageElement> EngineSharePage::findByIdIn(std::string_view withinId,
                                                                  std::string_view id) {
    Element within = withinId.empty() ? root_ : root_.findById(withinId);
    Element found = within ? within.findById(id) : Element();
    if (!found) {
        return nullptr;
    }
    return std::make_unique<EngineElement>(std::move(found));
}

void EngineSharePage::bindAddButton(std::string_view id) {
    if (hooks_.bindAddButton) {
        hooks_.bindAddButton(id);
    }
}

void EngineSharePage::tabSelected(int index) {
    if (hooks_.tabSelected) {
        hooks_.tabSelected(index);
    }
}

}  // namespace tvl::ui
