#include "client/ui/engine/dom.h"

#include <algorithm>
#include <atomic>

#include "client/ui/engine/dom_node.h"
#include "client/ui/pack/text_util.h"

namespace tvl::ui {
namespace detail {
namespace {
// Starts at 1 because Element::serial() returns 0 for an empty handle. Relaxed order is enough, as
// the numbers need only be distinct.
std::atomic<std::uint64_t> g_nextSerial{1};
}

Node::Node(NodeKind k) : kind(k), serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

// A handle elsewhere may keep a child alive after this node is gone, and its raw parent pointer
// would then dangle.
Node::~Node() {
    for (auto& child : children) {
        child->parent = nullptr;
    }
}

const std::string* Node::findAttribute(std::string_view attr) const {
    for (const auto& [key, value] : attributes) {
        if (key == attr) {
            return &value;
        }
    }
    return nullptr;
}

// Climbs to the topmost node on each call, at a cost that grows with depth. The result is null for
// a detached tree, and also for an old root whose Document was destroyed or has loaded another
// page.
Document* OwnerDocument(const Node& node) {
    const Node* top = &node;
    while (top->parent != nullptr) {
        top = top->parent;
    }
    return top->kind == NodeKind::Document ? top->document : nullptr;
}

// The child must be non-null and not in another parent's list, since nothing is removed there. The
// node is not announced; that is left to the caller.
void AppendChild(Node& parent, NodePtr child) {
    child->parent = &parent;
    parent.children.push_back(std::move(child));
}

// A linear search that compares addresses, because siblings may have equal content. It counts text
// nodes as well as elements.
std::size_t IndexInParent(const Node& child) {
    if (child.parent == nullptr) {
        return std::string::npos;
    }
    const auto& siblings = child.parent->children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == &child) {
            return i;
        }
    }
    return std::string::npos;
}

}  // namespace detail

using detail::Node;
using detail::NodeKind;
using detail::NodePtr;

namespace {

void Notify(const Node& node, Mutation&& mutation) {
    if (Document* doc = detail::OwnerDocument(node)) {
        doc->notify(mutation);
    }
}

// Joins the text of all descendants in document order with nothing between the pieces; node kinds
// other than text and element add nothing.
void CollectText(const Node& node, std::string& out) {
    for (const auto& child : node.children) {
        if (child->kind == NodeKind::Text) {
            out += child->data;
        } else if (child->kind == NodeKind::Element) {
            CollectText(*child, out);
        }
    }
}

// Drops every child, leaving retained children parentless.
void ClearChildren(Node& node) {
    for (auto& child : node.children) {
        child->parent = nullptr;
    }
    node.children.clear();
}

// A missing type counts as "text", but an empty one is returned as it is.
std::string InputType(const Node& node) {
    const std::string* type = node.findAttribute("type");
    return type != nullptr ? AsciiLower(*type) : std::string("text");
}

bool IsCheckable(const Node& node) {
    if (!node.isElement("input")) {
        return false;
    }
    const std::string type = InputType(node);
    return type == "checkbox" || type == "radio";
}

// Looks through wrappers such as optgroup, but does not descend into an option once it is found.
void CollectOptions(const Node& node, std::vector<const Node*>& out) {
    for (const auto& child : node.children) {
        if (child->kind != NodeKind::Element) {
            continue;
        }
        if (child->name == "option") {
            out.push_back(child.get());
        } else {
            CollectOptions(*child, out);
        }
    }
}

// An empty value attribute still counts as the value; the text is used only when the attribute is
// absent.
std::string OptionValue(const Node& option) {
    if (const std::string* v = option.findAttribute("value")) {
        return *v;
    }
    std::string text;
    CollectText(option, text);
    return text;
}

// The option a select shows: the one whose value was set, else the first marked "selected",
// else the first option.
const Node* SelectedOption(const Node& select) {
    std::vector<const Node*> options;
    CollectOptions(select, options);
    // A set value that fits no option is not an error: the search goes on to the marked option.
    // With duplicates the first one wins.
    if (select.controlValue) {
        for (const Node* option : options) {
            if (OptionValue(*option) == *select.controlValue) {
                return option;
            }
        }
    }
    for (const Node* option : options) {
        if (option->findAttribute("selected") != nullptr) {
            return option;
        }
    }
    return options.empty() ? nullptr : options.front();
}

}  // namespace

// ---- Element ----

Element::Element(std::shared_ptr<Node> node) : node_(std::move(node)) {}

std::string_view Element::tag() const {
    return node_ ? std::string_view(node_->name) : std::string_view();
}

std::uint64_t Element::serial() const {
    return node_ ? node_->serial : 0;
}

// Counts this handle too, along with the reference held by the parent's child list; an empty
// handle gives 0.
long Element::useCount() const {
    return node_.use_count();
}

// Returns a copy, which stays good when the attribute later changes. nullopt means absent, while
// an attribute without a value is an empty string.
std::optional<std::string> Element::attribute(std::string_view name) const {
    if (!node_) {
        return std::nullopt;
    }
    const std::string* value = node_->findAttribute(AsciiLower(name));
    return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

std::string Element::attributeOr(std::string_view name, std::string_view fallback) const {
    auto value = attribute(name);
    return value ? *value : std::string(fallback);
}

// The result is a reference, so an empty handle needs a list that outlives the call. Adding or
// removing an attribute can invalidate references to its entries.
const std::vector<std::pair<std::string, std::string>>& Element::attributes() const {
    static const std::vector<std::pair<std::string, std::string>> kNone;
    return node_ ? node_->attributes : kNone;
}

// Const because the handle itself stays the same; the shared node is what changes, so other
// handles to it see the new value.
void Element::setAttribute(std::string_view name, std::string_view value) const {
    if (!node_ || name.empty()) {
        return;
    }
    const std::string key = AsciiLower(name);
    auto it = std::find_if(node_->attributes.begin(), node_->attributes.end(),
                           [&](const auto& a) { return a.first == key; });
    if (it != node_->attributes.end()) {
        // Writing the same value again sends no notification, which also lets an observer write
        // back an unchanged value without starting a loop.
        if (it->second == value) {
            return;
        }
        it->second = std::string(value);
    } else {
        node_->attributes.emplace_back(key, std::string(value));
    }
    Mutation m;
    m.kind = Mutation::Kind::AttributeChanged;
    m.target = *this;
    m.name = key;
    m.value = std::string(value);
    Notify(*node_, std::move(m));
}

void Element::removeAttribute(std::string_view name) const {
    if (!node_) {
        return;
    }
    const std::string key = AsciiLower(name);
    auto it = std::find_if(node_->attributes.begin(), node_->attributes.end(),
                           [&](const auto& a) { return a.first == key; });
    if (it == node_->attributes.end()) {
        return;
    }
    node_->attributes.erase(it);
    Mutation m;
    m.kind = Mutation::Kind::AttributeChanged;
    m.target = *this;
    m.name = key;
    Notify(*node_, std::move(m));
}

// For a form control this is the current value, so a checkbox reads as "true" or "false".
std::string Element::text() const {
    if (!node_) {
        return {};
    }
    if (isFormControl()) {
        return value();
    }
    std::string out;
    CollectText(*node_, out);
    return out;
}

void Element::setText(std::string_view text) const {
    if (!node_) {
        return;
    }
    // Hands over to setValue for form controls, and setValue comes back here for the rest. The two
    // tests are exact opposites, so the calls cannot loop.
    if (isFormControl()) {
        setValue(text);
        return;
    }
    ClearChildren(*node_);
    if (!text.empty()) {
        auto textNode = std::make_shared<Node>(NodeKind::Text);
        textNode->data = std::string(text);
        detail::AppendChild(*node_, std::move(textNode));
    }
    Mutation m;
    m.kind = Mutation::Kind::ContentReplaced;
    m.target = *this;
    m.count = node_->children.size();
    Notify(*node_, std::move(m));
}

bool Element::setHtml(std::string_view markup, InsertMode mode) const {
    // Void elements such as br cannot have content, so they are refused before anything is parsed.
    if (!node_ || node_->kind != NodeKind::Element || detail::IsVoidElement(node_->name)) {
        return false;
    }
    // The element's name is passed as context for the parser. The old children are still in place
    // here, so they are lost only once the new ones exist.
    std::vector<NodePtr> parsed = detail::ParseFragment(markup, node_->name);
    for (auto& n : parsed) {
        n->parent = node_.get();
    }
    Mutation m;
    m.target = *this;
    m.mode = mode;
    m.count = parsed.size();
    auto& kids = node_->children;
    switch (mode) {
        case InsertMode::ReplaceContent:
            ClearChildren(*node_);
            kids = std::move(parsed);
            m.kind = Mutation::Kind::ContentReplaced;
            break;
        case InsertMode::InsertAtStart:
            kids.insert(kids.begin(), std::make_move_iterator(parsed.begin()),
                        std::make_move_iterator(parsed.end()));
            m.kind = Mutation::Kind::ContentInserted;
            m.first = 0;
            break;
        case InsertMode::AppendAfterLast:
            // Read before the insert, when it is the index the first new node will get: adding 2
            // nodes to 3 gives first 3 and count 2.
            m.first = kids.size();
            kids.insert(kids.end(), std::make_move_iterator(parsed.begin()),
                        std::make_move_iterator(parsed.end()));
            m.kind = Mutation::Kind::ContentInserted;
            break;
        default:
            // The parsed nodes are about to be dropped, so the parent link set above is undone.
            for (auto& n : parsed) {
                n->parent = nullptr;
            }
            return false;
    }
    Notify(*node_, std::move(m));
    return true;
}

std::string Element::innerHtml(const SerializeOptions& options) const {
    std::string out;
    if (node_) {
        detail::SerializeChildren(*node_, {options.mirror}, out);
    }
    return out;
}

std::string Element::outerHtml(const SerializeOptions& options) const {
    std::string out;
    if (node_) {
        detail::SerializeNode(*node_, {options.mirror}, out);
    }
    return out;
}

std::uint32_t Element::state() const {
    return node_ ? node_->state : 0;
}

void Element::setState(std::uint32_t set, std::uint32_t clear, bool byUser) const {
    if (!node_) {
        return;
    }
    const std::uint32_t before = node_->state;
    const std::uint32_t after = (before & ~clear) | set;
    if (after == before) {
        return;
    }
    node_->state = after;
    Mutation m;
    m.kind = Mutation::Kind::StateChanged;
    m.target = *this;
    m.oldState = before;
    m.newState = after;
    m.byUser = byUser;
    Notify(*node_, std::move(m));
}

// A disabled ancestor disables everything inside it, although the descendants' own state bits stay
// unchanged.
bool Element::isDisabled() const {
    for (const Node* n = node_.get(); n != nullptr; n = n->parent) {
        if ((n->state & kStateDisabled) != 0) {
            return true;
        }
    }
    return false;
}

bool Element::isFormControl() const {
    return node_ && (node_->isElement("input") || node_->isElement("textarea") ||
                     node_->isElement("select"));
}

std::string Element::value() const {
    if (!node_) {
        return {};
    }
    const Node& n = *node_;
    if (IsCheckable(n)) {
        return (n.state & kStateChecked) != 0 ? "true" : "false";
    }
    if (n.isElement("input")) {
        // Once a value has been set it hides the attribute, so a later change of the "value"
        // attribute no longer shows here.
        if (n.controlValue) {
            return *n.controlValue;
        }
        const std::string* v = n.findAttribute("value");
        return v != nullptr ? *v : std::string();
    }
    if (n.isElement("textarea")) {
        if (n.controlValue) {
            return *n.controlValue;
        }
        std::string out;
        CollectText(n, out);
        return out;
    }
    if (n.isElement("select")) {
        // The stored value is not returned directly but has to match an option, so a select
        // reports only values it really offers, or an empty string when it has no options.
        const Node* option = SelectedOption(n);
        return option != nullptr ? OptionValue(*option) : std::string();
    }
    std::string out;
    CollectText(n, out);
    return out;
}

void Element::setValue(std::string_view value) const {
    if (!node_) {
        return;
    }
    if (IsCheckable(*node_)) {
        // The match is exact: "TRUE", "1" or an empty string all clear the check. setState sends
        // the notification, as StateChanged instead of ValueChanged.
        if (value == "true") {
            setState(kStateChecked, 0);
        } else {
            setState(0, kStateChecked);
        }
        return;
    }
    if (!isFormControl()) {
        setText(value);
        return;
    }
    // Compared with the stored value, not with what value() returns. The first call therefore
    // stores and announces even a text equal to the "value" attribute, and from then on the
    // attribute is hidden.
    if (node_->controlValue && *node_->controlValue == value) {
        return;
    }
    node_->controlValue = std::string(value);
    Mutation m;
    m.kind = Mutation::Kind::ValueChanged;
    m.target = *this;
    m.value = std::string(value);
    Notify(*node_, std::move(m));
}

bool Element::detach() const {
    if (!node_ || node_->parent == nullptr) {
        return false;
    }
    Node* parentNode = node_->parent;
    // Index, document and parent handle are all found through the parent link, so they must be
    // read before it is cleared below.
    const std::size_t index = detail::IndexInParent(*node_);
    Document* doc = detail::OwnerDocument(*node_);
    // Keep the parent alive for the notification even if only this child held it.
    Element parentHandle = parent();
    parentNode->children.erase(parentNode->children.begin() + static_cast<std::ptrdiff_t>(index));
    node_->parent = nullptr;
    if (doc != nullptr) {
        Mutation m;
        m.kind = Mutation::Kind::Removed;
        m.target = *this;
        // Empty when the parent is the document node itself, since parent() returns elements only.
        m.parent = parentHandle;
        m.first = index;
        doc->notify(m);
    }
    return true;
}

Element Element::parent() const {
    if (!node_ || node_->parent == nullptr || node_->parent->kind != NodeKind::Element) {
        return {};
    }
    return Element(node_->parent->shared_from_this());
}

// Text nodes are left out, so positions in this list can differ from Mutation::first, which counts
// every child node.
std::vector<Element> Element::children() const {
    std::vector<Element> out;
    if (node_) {
        for (const auto& child : node_->children) {
            if (child->kind == NodeKind::Element) {
                out.emplace_back(child);
            }
        }
    }
    return out;
}

Element Element::findById(std::string_view id) const {
    if (!node_) {
        return {};
    }
    // An explicit stack spares deep pages the recursion. It holds pointers into the child lists,
    // which is sound because nothing edits the tree during the search.
    std::vector<const NodePtr*> stack{&node_};
    while (!stack.empty()) {
        const NodePtr& n = *stack.back();
        stack.pop_back();
        if (n->kind == NodeKind::Element) {
            const std::string* value = n->findAttribute("id");
            if (value != nullptr && *value == id) {
                return Element(n);
            }
        }
        // Pushed in reverse so that the first child is popped first. The search thus runs in
        // document order, starts with this element itself and returns the earliest of duplicate
        // ids.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
            stack.push_back(&*it);
        }
    }
    return {};
}

bool Element::isAttached() const {
    return node_ && detail::OwnerDocument(*node_) != nullptr;
}

std::uintptr_t Element::control() const {
    return node_ ? node_->control : 0;
}

void VisitElements(const Element& root, const std::function<void(const Element&)>& visit) {
    if (!root) {
        return;
    }
    std::vector<Element> stack{root};
    while (!stack.empty()) {
        const Element e = std::move(stack.back());
        stack.pop_back();
        visit(e);
        // Read after the visit, so elements the callback adds below this one are visited too.
        // Siblings already on the stack are still visited even if the callback detaches them, as
        // the stack holds handles to them.
        const std::vector<Element> kids = e.children();
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
}

// ---- Document ----

Document::Document() : root_(std::make_shared<Node>(NodeKind::Document)) {
    root_->document = this;
}

Document::~Document() {
    // Handles can keep the root's descendants or the root itself alive, and a later edit through
    // them must not reach a destroyed Document.
    root_->document = nullptr;
}

void Document::load(std::string_view html) {
    NodePtr fresh = detail::ParseDocument(html);
    // Cuts the old tree loose: handles into it stay readable but are no longer attached, and their
    // edits reach no observer. The new root is linked before the notification, so observers can
    // already edit the new page.
    root_->document = nullptr;
    root_ = std::move(fresh);
    root_->document = this;
    Mutation m;
    m.kind = Mutation::Kind::DocumentLoaded;
    m.target = documentElement();
    notify(m);
}

Element Document::documentElement() const {
    for (const auto& child : root_->children) {
        if (child->kind == NodeKind::Element) {
            return Element(child);
        }
    }
    return {};
}

Element Document::head() const {
    // With no root element the handle is empty and has no children, so the result is an empty
    // handle.
    for (const Element& e : documentElement().children()) {
        if (e.tag() == "head") {
            return e;
        }
    }
    return {};
}

Element Document::body() const {
    for (const Element& e : documentElement().children()) {
        if (e.tag() == "body") {
            return e;
        }
    }
    return {};
}

Element Document::findById(std::string_view id) const {
    return documentElement().findById(id);
}

std::string Document::serialize(const SerializeOptions& options) const {
    std::string out;
    detail::SerializeChildren(*root_, {options.mirror}, out);
    return out;
}

void Document::addObserver(DomObserver* observer) {
    // Adding an observer twice has no effect, so it is told once per change. The pointer is not
    // owned; an observer must be removed before it is destroyed.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void Document::removeObserver(DomObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Document::notify(const Mutation& mutation) {
    // Observers may add or remove observers while being told.
    const std::vector<DomObserver*> current = observers_;
    for (DomObserver* observer : current) {
        // An observer removed by an earlier one in this round may already be destroyed, so it is
        // skipped. One added during the round is not in the copy and first hears of the next
        // change.
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
            observer->onMutation(mutation);
        }
    }
}

}  // namespace tvl::ui
