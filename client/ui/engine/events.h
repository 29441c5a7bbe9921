// Events and notifications between the engine layer and a window.
//
// Behaviour events travel in two phases, like the engine the windows were written for: first
// the sinking phase (the event value carries kSinking), then, when no handler took it, the
// bubbling phase after the element's own behaviour acted (the value carries kHandled). A
// handler returning true ends the event. Handlers attached to a view see the events of the
// whole page; `he` is then the root element.
#pragma once

#include <cstdint>
#include <string>

#include "client/ui/engine/dom.h"

namespace tvl::ui {

inline constexpr std::uint32_t kSinking = 0x8000;
inline constexpr std::uint32_t kHandled = 0x10000;

enum BehaviorEventCode : std::uint32_t {
    kButtonPress = 0x01,
    kHyperlinkClick = 0x80,
};

// The values windows compare with.
inline constexpr std::uint32_t kButtonPressHandled = kButtonPress | kHandled;        // 0x10001
inline constexpr std::uint32_t kButtonPressSinking = kButtonPress | kSinking;        // 0x8001
inline constexpr std::uint32_t kHyperlinkClickHandled = kHyperlinkClick | kHandled;  // 0x10080

enum ClickReason : std::uint32_t {
    kByMouse = 0,
    kByKey = 1,        // Enter or Space on the focused element
    kBySynthesis = 2,  // the program clicked
};

enum KeyEventType : std::uint32_t {
    kKeyDown = 0,
    kKeyUp = 1,
    kKeyChar = 2,
};

enum KeyModifier : std::uint32_t {
    kShiftKey = 0x1,
    kControlKey = 0x2,
    kAltKey = 0x4,
};

inline constexpr std::uint32_t kKeyEnter = 13;
inline constexpr std::uint32_t kKeySpace = 32;

// Event groups a handler subscribes to when it is attached.
enum EventGroup : std::uint32_t {
    kGroupKey = 0x0004,
    kGroupBehavior = 0x0100,
    kGroupAll = 0xFFFF,
};

struct BehaviorEventParams {
    Element he;                // the element the handler is attached to (the root for a view)
    Element target;            // the element whose behaviour fired (the link, the button)
    std::uint32_t event = 0;   // code | kSinking, or code | kHandled
    std::uint32_t reason = 0;  // ClickReason
};

struct KeyEventParams {
    Element he;
    Element target;          // the focused element, or the root
    std::uint32_t type = 0;  // KeyEventType, | kSinking in the sinking phase
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
};

// A window's element event handler: one operation per event group, all answering
// "not handled" unless overridden.
class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual bool handleBehaviorEvent(const BehaviorEventParams& /*params*/) { return false; }
    virtual bool handleKey(const KeyEventParams& /*params*/) { return false; }
};

// Notification codes, for windows that route notifications by number.
enum NotificationCode : std::uint32_t {
    kNotifyCreateControl = 0xB00,
    kNotifyLoadData = 0xB01,
};

enum class ResourceKind { StyleSheet, Image, Other };

struct LoadDataParams {
    std::string uri;  // resolved (see uri.h); answered with HtmlView::dataReady
    ResourceKind kind = ResourceKind::Other;
};

struct CreateControlParams {
    Element element;             // a <widget>; its "type" says which control it wants
    std::uintptr_t control = 0;  // set by the window: its control for the element (0: none)
};

// A window's notification handler. Answers are 0, as the engine ignores them.
class NotificationHandler {
public:
    virtual ~NotificationHandler() = default;
    virtual int onCreateControl(CreateControlParams& /*params*/) { return 0; }
    virtual int onLoadData(LoadDataParams& /*params*/) { return 0; }
};

}  // namespace tvl::ui
