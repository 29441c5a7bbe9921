// One window's HTML engine: its page (Document), its renderer, the window's event and
// notification handlers, the behaviours of buttons and links, keyboard focus and the load-data
// protocol by which the window serves style sheets and images from the UI pack.
//
// A window loads its page with loadHtml (no base URL), attaches its handlers and looks its
// elements up by id; the renderer (or a test) reports clicks, keys and typed values, which
// become behaviour and key events. Handlers must not destroy the view while it dispatches.
// Not thread safe: the UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/engine/behavior.h"
#include "client/ui/engine/dom.h"
#include "client/ui/engine/events.h"
#include "client/ui/engine/renderer.h"

namespace tvl::ui {

class HtmlView : private DomObserver {
public:
    // Without a renderer the view makes a headless one.
    explicit HtmlView(std::unique_ptr<Renderer> renderer = nullptr);
    ~HtmlView() override;
    HtmlView(const HtmlView&) = delete;
    HtmlView& operator=(const HtmlView&) = delete;

    // The window's notification handler (create control, load data); null to remove.
    void setNotificationHandler(NotificationHandler* handler);
    // Replaces the page. Resources are asked for through load-data while it loads; widgets
    // get their create-control notification afterwards.
    void loadHtml(std::string_view html);
    // The window's answer to a load-data request (or data pushed unasked). The bytes are used
    // during the call only.
    void dataReady(std::string_view uri, std::span<const std::uint8_t> bytes);
    void dataReady(std::string_view uri, const std::uint8_t* data, std::size_t length) {
        dataReady(uri, std::span<const std::uint8_t>(data, length));
    }

    // Handlers receive the events of the groups in `groups`, in the order they were attached.
    void attachEventHandler(EventHandler* handler, std::uint32_t groups = kGroupAll);
    void detachEventHandler(EventHandler* handler);

    Document& document() { return document_; }
    const Document& document() const { return document_; }
    Element root() const { return document_.documentElement(); }
    Element findById(std::string_view id) const { return document_.findById(id); }
    Renderer& renderer() { return *renderer_; }
    Behavior behaviorOf(const Element& element) const;

    // ---- input, from the renderer (or tests) ----

    // A click on `target`: the nearest element with a behaviour (itself or an ancestor)
    // fires its event, unless it is disabled. True when a handler took the event.
    bool click(const Element& target, ClickReason reason = kByMouse);
    // A key on the focused element (the root when nothing has focus). Enter on a focused
    // button or link and Space on a focused button click it when no handler took the key.
    bool keyEvent(KeyEventType type, std::uint32_t keyCode, std::uint32_t modifiers = 0);
    // Moves the focus (kStateFocus). False for an element of another page or a disabled one;
    // a null element clears the focus.
    bool setFocus(const Element& element);
    // The user moved the focus in the renderer's page: as setFocus, but its state changes are
    // marked byUser, so the renderer does not move the page's focus back to where it was.
    bool userFocus(const Element& element);
    Element focus() const;
    // A value typed into a form control. The control's "filter" attribute (comma-separated
    // characters and ranges such as "0~9") drops other characters and "maxlength" cuts it.
    // False for a disabled, read-only or non-control element.
    bool userInput(const Element& control, std::string_view text);

    // ---- resources, from the renderer ----

    // Asks the window for `uri` (already resolved). True when the window answered with
    // dataReady during the call; the bytes went to the renderer's dataReady.
    bool requestData(std::string_view uri, ResourceKind kind);

private:
    void onMutation(const Mutation& mutation) override;
    bool inThisDocument(const Element& element) const;
    bool moveFocus(const Element& element, bool byUser);
    // Calls the handlers attached for `group` in order until one takes the event.
    bool offer(std::uint32_t group, const std::function<bool(EventHandler&)>& call);
    bool dispatchBehavior(const Element& target, std::uint32_t code, std::uint32_t reason);
    void createControls(const std::vector<Element>& roots);

    struct Attached {
        EventHandler* handler;
        std::uint32_t groups;
    };
    struct PendingRequest {
        std::string uri;
        ResourceKind kind;
        bool answered;
    };

    Document document_;
    std::unique_ptr<Renderer> renderer_;
    NotificationHandler* notifications_ = nullptr;
    std::vector<Attached> handlers_;
    std::vector<PendingRequest> pending_;
    BehaviorRules rules_;
    Element focus_;
};

}  // namespace tvl::ui
