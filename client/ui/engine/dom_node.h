// Internal node storage of the DOM. Not part of the library's interface: windows and renderers
// work through Element and Document (dom.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvl::ui {
class Document;
}

namespace tvl::ui::detail {

enum class NodeKind { Document, Doctype, Element, Text, Comment };

// Deeper markup is flattened onto the node at this depth while parsing, so every recursive walk
// (conversion, serialization, destruction) stays far from the stack's limit.
inline constexpr int kMaxParseDepth = 512;

struct Node : std::enable_shared_from_this<Node> {
    explicit Node(NodeKind k);
    ~Node();  // children that outlive their parent (retained handles) become parentless
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeKind kind;
    std::uint64_t serial;  // unique in the process; names the node to a mirroring renderer
    std::string name;      // element tag (lower case) or doctype name
    std::string data;      // text or comment
    std::vector<std::pair<std::string, std::string>> attributes;  // in source order
    std::vector<std::shared_ptr<Node>> children;
    Node* parent = nullptr;
    Document* document = nullptr;  // set on the document node only
    std::uint32_t state = 0;
    std::optional<std::string> controlValue;  // value of a form control once set or typed
    std::uintptr_t control = 0;               // control created for a widget (0: none)

    const std::string* findAttribute(std::string_view attr) const;
    bool isElement(std::string_view tag) const { return kind == NodeKind::Element && name == tag; }
};

using NodePtr = std::shared_ptr<Node>;

// The document this node is attached to, or null for a detached subtree.
Document* OwnerDocument(const Node& node);

// Appends `child` to `parent` (child must have no parent).
void AppendChild(Node& parent, NodePtr child);
// Index of `child` among parent's children, or npos.
std::size_t IndexInParent(const Node& child);

// Parsing (gumbo). A document node holding the doctype, if any, and the <html> element.
NodePtr ParseDocument(std::string_view html);
// The nodes of a fragment parsed as the content of an element named `contextTag`.
std::vector<NodePtr> ParseFragment(std::string_view html, std::string_view contextTag);

struct SerializeFlags {
    bool mirror = false;
};
void SerializeNode(const Node& node, const SerializeFlags& flags, std::string& out);
void SerializeChildren(const Node& node, const SerializeFlags& flags, std::string& out);

bool IsVoidElement(std::string_view tag);

}  // namespace tvl::ui::detail
