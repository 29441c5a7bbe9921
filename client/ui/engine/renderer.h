// The display side of a view. The view keeps the page model (dom.h) and the behaviour; a
// renderer shows it and reports the user's input back to the view (click, keyEvent, setFocus,
// userInput). It sees every change of the document as a Mutation, so a renderer that draws
// through a browser engine can mirror the DOM by script instead of owning it.
//
// Back ends: `headless` (nothing drawn; records what would be; tests) and, with the windows,
// a WebKitGTK one. Called on the UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "client/ui/engine/dom.h"
#include "client/ui/engine/events.h"

namespace tvl::ui {

class HtmlView;

class Renderer : public DomObserver {
public:
    // Once, by the view that owns the renderer, before any page is loaded.
    virtual void attach(HtmlView& view) = 0;
    // Bytes the window handed for `uri`, in answer to HtmlView::requestData or unasked.
    virtual void dataReady(std::string_view uri, ResourceKind kind,
                           std::span<const std::uint8_t> bytes) = 0;
    // A widget got its window-system control from the window.
    virtual void controlCreated(const Element& widget, std::uintptr_t control) = 0;
};

}  // namespace tvl::ui
