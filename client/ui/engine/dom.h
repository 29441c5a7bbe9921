// The page model of the HTML engine layer: a DOM kept in C++, parsed with gumbo, changed by the
// window code through element handles and mirrored by a renderer.
//
// Texts are UTF-8 throughout; the windows convert from and to the ANSI code page at their edge.
// Not thread safe: a document and its handles belong to the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvl::ui {

namespace detail {
struct Node;
}

// Element state bits. Disabled is the one the windows set; focus and checked are kept by the
// engine itself.
enum ElementState : std::uint32_t {
    kStateFocus = 0x08,
    kStateChecked = 0x40,
    kStateDisabled = 0x80,
};

// How SetHtml places the parsed markup (the values the windows pass).
enum class InsertMode : int {
    ReplaceContent = 0,   // the markup becomes the element's whole content
    InsertAtStart = 1,    // before the first child
    AppendAfterLast = 2,  // after the last child
};

struct SerializeOptions {
    // For a mirroring renderer: every element carries data-tvl-id="<serial>", elements with
    // state carry data-tvl-state="<bits>", and form controls show their current value.
    bool mirror = false;
};

// A use-counted handle to an element. Copies share the element; the element lives while any
// handle or its document holds it. Like a pointer, a const handle still changes its element. A null
// handle is valid: every operation on it does nothing and every query answers empty, so an element
// missing from a page is harmless.
class Element {
public:
    Element() = default;

    explicit operator bool() const { return node_ != nullptr; }
    friend bool operator==(const Element& a, const Element& b) { return a.node_ == b.node_; }

    std::string_view tag() const;  // lower case; empty for a null handle
    std::uint64_t serial() const;  // the element's name for a mirroring renderer
    long useCount() const;         // handles and owner holding the element (tests)

    // Attributes (names are case-insensitive in HTML; gumbo lowers them, and so do these).
    std::optional<std::string> attribute(std::string_view name) const;
    std::string attributeOr(std::string_view name, std::string_view fallback) const;
    const std::vector<std::pair<std::string, std::string>>& attributes() const;
    void setAttribute(std::string_view name, std::string_view value) const;
    void removeAttribute(std::string_view name) const;
    void setClass(std::string_view value) const { setAttribute("class", value); }

    // The concatenated text of the content (for a form control: its value).
    std::string text() const;
    // Replaces the content by one text node (for a form control: sets its value).
    void setText(std::string_view text) const;
    // Parses `markup` as content of this element and places it by `mode`. False for a null
    // handle or an element that cannot have content (void elements such as img).
    bool setHtml(std::string_view markup, InsertMode mode) const;
    std::string innerHtml(const SerializeOptions& options = {}) const;
    std::string outerHtml(const SerializeOptions& options = {}) const;

    std::uint32_t state() const;
    // Sets the bits of `set`, then clears those of `clear` that are not in `set`; `byUser`
    // when the change only follows what the user did in the renderer's page.
    void setState(std::uint32_t set, std::uint32_t clear, bool byUser = false) const;
    bool isDisabled() const;  // disabled itself or inside a disabled element

    // Value of a form control: input (text kinds: current text; checkbox and radio: "true" or
    // "false"), textarea, select (value of the selected option); any other element: its text.
    std::string value() const;
    void setValue(std::string_view value) const;
    bool isFormControl() const;

    // Removes the element from its page; the handle stays usable. False when it had no parent.
    bool detach() const;

    Element parent() const;                 // null at the top and for detached elements
    std::vector<Element> children() const;  // element children only
    // Depth-first search of this element and its descendants for the first element whose
    // "id" equals `id` (exact, case-sensitive).
    Element findById(std::string_view id) const;
    // Whether the element is attached to a document (not detached, document not reloaded).
    bool isAttached() const;

    // The window-system control created for this element (widget), 0 when none.
    std::uintptr_t control() const;

    // Engine internals and renderers.
    explicit Element(std::shared_ptr<detail::Node> node);
    const std::shared_ptr<detail::Node>& node() const { return node_; }

private:
    std::shared_ptr<detail::Node> node_;
};

// Calls `visit` for `root` and every element below it, depth-first in document order.
void VisitElements(const Element& root, const std::function<void(const Element&)>& visit);

// One change of a document, reported to its observers after it happened.
struct Mutation {
    enum class Kind {
        DocumentLoaded,    // the whole document was replaced (load)
        AttributeChanged,  // target's attribute `name` set to `value`, or removed (nullopt)
        ContentReplaced,   // target's children were replaced (set text, set HTML mode 0)
        ContentInserted,   // `count` children inserted into target at index `first`
        Removed,           // target was detached from `parent` (it was child number `first`)
        StateChanged,      // target's state went from oldState to newState
        ValueChanged,      // target's control value became `value`; byUser when typed
    };
    Kind kind = Kind::DocumentLoaded;
    Element target;
    Element parent;
    std::string name;
    std::optional<std::string> value;
    InsertMode mode = InsertMode::ReplaceContent;
    std::size_t first = 0;
    std::size_t count = 0;
    std::uint32_t oldState = 0;
    std::uint32_t newState = 0;
    bool byUser = false;  // a value typed, or a state the user's focus move in the page set
};

// Receives every change of a document (the renderer mirrors them).
class DomObserver {
public:
    virtual ~DomObserver() = default;
    virtual void onMutation(const Mutation& mutation) = 0;
};

class Document {
public:
    Document();
    ~Document();  // handles that outlive the document keep their (now detached) elements
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Replaces the document with the parsed page (any bytes; invalid UTF-8 becomes U+FFFD).
    void load(std::string_view html);
    Element documentElement() const;  // <html>
    Element head() const;
    Element body() const;
    Element findById(std::string_view id) const;
    std::string serialize(const SerializeOptions& options = {}) const;

    void addObserver(DomObserver* observer);
    void removeObserver(DomObserver* observer);
    // Called by the element operations of this document's elements.
    void notify(const Mutation& mutation);

private:
    std::shared_ptr<detail::Node> root_;  // the document node
    std::vector<DomObserver*> observers_;
};

}  // namespace tvl::ui
