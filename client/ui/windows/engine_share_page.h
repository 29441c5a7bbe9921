// The personal center's page as the sub-account view (billing::RenderShareView) sees it: element
// look-ups by id, inside another element when asked (the offer container "buy" inside
// "packages" shares its id with the buy tab link), and the two hooks the window serves.
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "client/billing/share_view.h"
#include "client/ui/engine/dom.h"

namespace tvl::ui {

class EngineSharePage : public billing::SharePage {
public:
    struct Hooks {
        std::function<void(std::string_view id)> bindAddButton;
        std::function<void(int index)> tabSelected;
    };

    EngineSharePage(Element root, Hooks hooks) : root_(std::move(root)), hooks_(std::move(hooks)) {}

    std::unique_ptr<billing::PageElement> findByIdIn(std::string_view withinId,
                                                     std::string_view id) override;
    void bindAddButton(std::string_view id) override;
    void tabSelected(int index) override;

private:
    Element root_;
    Hooks hooks_;
};

}  // namespace tvl::ui
