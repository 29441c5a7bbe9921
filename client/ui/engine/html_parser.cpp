// Turns gumbo's parse tree into our nodes. Gumbo implements the HTML5 parsing algorithm, so a
// page is read as a browser reads it (implied elements, error recovery, entities).
#include <gumbo.h>

#include <string>

#include "client/ui/engine/dom_node.h"
#include "client/ui/pack/text_util.h"

namespace tvl::ui::detail {
namespace {

// A tag gumbo knows comes back under its lower-case standard name. For the others the name is cut
// out of the source text, so `<Widget id="a">` gives "widget". An element with no usable source
// text is named "unknown", so a node's name is not left empty.
std::string TagName(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        return gumbo_normalized_tagname(element.tag);
    }
    // Work on a copy: gumbo_tag_from_original_text narrows the piece in place, from the whole tag
    // to its name.
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name = AsciiLower(std::string_view(piece.data, piece.length));
    return name.empty() ? std::string("unknown") : name;
}

// Builds one node without its children; ConvertChildren links it into the tree. CDATA and
// whitespace become ordinary text nodes. Null means the node type has no counterpart here, and the
// caller then skips it.
NodePtr MakeNode(const GumboNode& g) {
    switch (g.type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            auto node = std::make_shared<Node>(NodeKind::Element);
            node->name = TagName(g.v.element);
            const GumboVector& attrs = g.v.element.attributes;
            node->attributes.reserve(attrs.length);
            for (unsigned i = 0; i < attrs.length; ++i) {
                const auto* attr = static_cast<const GumboAttribute*>(attrs.data[i]);
                node->attributes.emplace_back(attr->name, attr->value);
            }
            return node;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE: {
            auto node = std::make_shared<Node>(NodeKind::Text);
            node->data = g.v.text.text;
            return node;
        }
        case GUMBO_NODE_COMMENT: {
            auto node = std::make_shared<Node>(NodeKind::Comment);
            node->data = g.v.text.text;
            return node;
        }
        default:
            return nullptr;
    }
}

// Null for node types that cannot have children. The type has to be checked first because `v` is a
// union and only the member matching the type may be read.
const GumboVector* ChildrenOf(const GumboNode& g) {
    if (g.type == GUMBO_NODE_ELEMENT || g.type == GUMBO_NODE_TEMPLATE) {
        return &g.v.element.children;
    }
    if (g.type == GUMBO_NODE_DOCUMENT) {
        return &g.v.document.children;
    }
    return nullptr;
}

// Converts the children of `from` into children of `into` without recursion; markup nested
// deeper than kMaxParseDepth is attached to the element at that depth.
void ConvertChildren(const GumboNode& from, Node& into) {
    struct Item {
        const GumboNode* node;
        Node* parent;
        int depth;
    };
    std::vector<Item> stack;
    auto pushChildren = [&stack](const GumboNode& g, Node* parent, int depth) {
        const GumboVector* kids = ChildrenOf(g);
        if (kids == nullptr) {
            return;
        }
        // Pushed last to first, so that popping yields document order: for children a and b, b
        // goes in first, then a comes out and its whole subtree is done before b.
        for (unsigned i = kids->length; i > 0; --i) {
            stack.push_back({static_cast<const GumboNode*>(kids->data[i - 1]), parent, depth});
        }
    };
    pushChildren(from, &into, 1);
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        NodePtr node = MakeNode(*item.node);
        if (!node) {
            continue;
        }
        // Taken before the move empties `node`; the children pushed below need it as their parent.
        Node* raw = node.get();
        AppendChild(*item.parent, std::move(node));
        if (item.depth < kMaxParseDepth) {
            pushChildren(*item.node, raw, item.depth + 1);
        } else {
            // At the limit the children become following siblings of their own parent, at the same
            // depth. If `<b><i>x</i></b>` starts at the limit, b, i and x end up side by side in
            // that order.
            pushChildren(*item.node, item.parent, item.depth);
        }
    }
}

GumboOptions Options() {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // we never read the error list
    return options;
}

}  // namespace

NodePtr ParseDocument(std::string_view html) {
    GumboOptions options = Options();
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    auto document = std::make_shared<Node>(NodeKind::Document);
    const GumboDocument& doc = output->document->v.document;
    // Gumbo keeps the doctype as fields of the document, not as a child, so it is added by hand,
    // ahead of the converted children.
    if (doc.has_doctype) {
        auto doctype = std::make_shared<Node>(NodeKind::Doctype);
        doctype->name = doc.name;
        AppendChild(*document, std::move(doctype));
    }
    ConvertChildren(*output->document, *document);
    // `doc` points into this output and must not be used after this call. The options are the ones
    // used for parsing, since they carry the deallocator.
    gumbo_destroy_output(&options, output);
    return document;
}

// The context decides which markup survives: `<tr>` is kept inside "table" but ignored inside
// "div", as when a browser sets inner HTML. The returned nodes have no parent.
std::vector<NodePtr> ParseFragment(std::string_view html, std::string_view contextTag) {
    GumboOptions options = Options();
    const std::string context(contextTag);
    GumboTag tag = gumbo_tag_enum(context.c_str());
    // Custom elements (widget) take their content like a div.
    options.fragment_context = tag == GUMBO_TAG_UNKNOWN ? GUMBO_TAG_DIV : tag;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    Node holder(NodeKind::Element);
    // For a fragment, gumbo's root is an html element made by the parser, so only its children are
    // wanted.
    ConvertChildren(*output->root, holder);
    gumbo_destroy_output(&options, output);
    std::vector<NodePtr> nodes = std::move(holder.children);
    for (auto& node : nodes) {
        // The parent is still `holder`, a local that is gone after the return.
        node->parent = nullptr;
    }
    return nodes;
}

}  // namespace tvl::ui::detail
