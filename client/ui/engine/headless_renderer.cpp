#include "client/ui/engine/headless_renderer.h"

#include <cstdio>

#include "client/ui/engine/css.h"
#include "client/ui/engine/html_view.h"
#include "client/ui/engine/uri.h"
#include "client/ui/pack/text_util.h"

namespace tvl::ui {
namespace {

// "tag#id", or "tag@serial" for an element without id.
std::string Describe(const Element& e) {
    std::string out(e.tag());
    if (auto id = e.attribute("id")) {
        out += '#';
        out += *id;
    } else {
        out += '@';
        out += std::to_string(e.serial());
    }
    return out;
}

// The longest result, "0xffffffff", takes 11 bytes with its terminator, so the buffer cannot
// truncate it.
std::string Hex(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", value);
    return buf;
}

// A reference found in CSS carries no kind, so the ending decides, in any letter case: "Theme.CSS"
// is a style sheet, "bg.png" an image.
ResourceKind KindOfCssReference(std::string_view uri) {
    return AsciiLower(uri).ends_with(".css") ? ResourceKind::StyleSheet : ResourceKind::Image;
}

}  // namespace

void HeadlessRenderer::attach(HtmlView& view) {
    view_ = &view;
}

void HeadlessRenderer::onMutation(const Mutation& m) {
    using Kind = Mutation::Kind;
    switch (m.kind) {
        case Kind::DocumentLoaded:
            // Forgetting the old page's URIs must come before discover, or resources shared by
            // both pages would not be asked for again. The change log is kept across loads.
            resources_.clear();
            asked_.clear();
            queue_.clear();
            controls_.clear();
            ++pagesLoaded_;
            changes_.push_back("load");
            discover(m.target);
            break;
        case Kind::AttributeChanged:
            // A removed attribute is logged with a minus, as in "attr a#close -class".
            changes_.push_back("attr " + Describe(m.target) + " " +
                               (m.value ? m.name + "=\"" + *m.value + "\"" : "-" + m.name));
            if (m.value && (m.name == "src" || m.name == "href" || m.name == "style")) {
                discover(m.target);
            }
            break;
        case Kind::ContentReplaced:
            changes_.push_back("content " + Describe(m.target));
            for (const Element& child : m.target.children()) {
                discover(child);
            }
            break;
        case Kind::ContentInserted: {
            changes_.push_back("insert " + Describe(m.target) + " at " + std::to_string(m.first) +
                               " +" + std::to_string(m.count));
            // Discovery of the whole element is cheap and skips what was already asked for.
            discover(m.target);
            break;
        }
        case Kind::Removed:
            changes_.push_back("remove " + Describe(m.target) + " from " + Describe(m.parent));
            break;
        case Kind::StateChanged:
            changes_.push_back("state " + Describe(m.target) + " " + Hex(m.oldState) + " -> " +
                               Hex(m.newState));
            break;
        case Kind::ValueChanged:
            changes_.push_back(std::string(m.byUser ? "input " : "value ") + Describe(m.target) +
                               " \"" + m.value.value_or("") + "\"");
            break;
    }
    // The change is logged before its requests go out, so changes made while they are answered
    // appear after it.
    drain();
}

void HeadlessRenderer::discover(const Element& under) {
    VisitElements(under, [this](const Element& e) {
        const std::string_view tag = e.tag();
        if (tag == "link" && e.attribute("href")) {
            const std::string rel = e.attributeOr("rel", "");
            // rel is a list of words, so "alternate stylesheet" matches too.
            for (std::string_view r : SplitAsciiSpace(rel)) {
                if (EqualsIgnoreCase(r, "stylesheet")) {
                    enqueue(ResolveUri("", *e.attribute("href")), ResourceKind::StyleSheet);
                    break;
                }
            }
        } else if ((tag == "img" ||
                    (tag == "input" && EqualsIgnoreCase(e.attributeOr("type", ""), "image"))) &&
                   e.attribute("src")) {
            enqueue(ResolveUri("", *e.attribute("src")), ResourceKind::Image);
        } else if (tag == "style") {
            discoverCss(e.text(), "");
        }
        // Separate from the chain above, because an element of any tag can carry a style
        // attribute.
        if (auto style = e.attribute("style")) {
            discoverCss(*style, "");
        }
    });
}

void HeadlessRenderer::discoverCss(std::string_view css, std::string_view base) {
    for (const std::string& reference : FindCssReferences(css)) {
        const std::string uri = ResolveUri(base, reference);
        enqueue(uri, KindOfCssReference(uri));
    }
}

void HeadlessRenderer::enqueue(const std::string& uri, ResourceKind kind) {
    if (uri.empty() || asked_.count(uri) != 0) {
        return;
    }
    // Marked when queued, not when answered, so a URI still waiting is not queued twice.
    asked_.insert(uri);
    queue_.push_back({uri, kind, false, 0});
}

void HeadlessRenderer::drain() {
    // If requestData leads back here through dataReady or a mutation, the nested call returns and
    // the outer loop takes what was queued meanwhile, so chains of sheets do not deepen the stack.
    if (draining_ || view_ == nullptr) {
        return;
    }
    draining_ = true;
    while (!queue_.empty()) {
        // The record must be in resources_ before the request, so that an immediate answer finds
        // it.
        resources_.push_back(queue_.front());
        queue_.pop_front();
        // Copies, because resources_ may grow or be cleared during requestData, which would
        // invalidate references into it.
        const std::string uri = resources_.back().uri;
        const ResourceKind kind = resources_.back().kind;
        view_->requestData(uri, kind);
    }
    draining_ = false;
}

void HeadlessRenderer::dataReady(std::string_view uri, ResourceKind kind,
                                 std::span<const std::uint8_t> bytes) {
    ResourceRecord* record = nullptr;
    for (auto it = resources_.rbegin(); it != resources_.rend(); ++it) {
        if (it->uri == uri) {
            record = &*it;
            break;
        }
    }
    if (record == nullptr) {
        // Pushed unasked: keep it, so it is not asked for again.
        asked_.insert(std::string(uri));
        resources_.push_back({std::string(uri), kind, false, 0});
        record = &resources_.back();
    }
    // The record is finished before drain, which may reallocate resources_ and leave the pointer
    // dangling. Empty data still counts as loaded, with size 0.
    record->loaded = true;
    record->size = bytes.size();
    if (kind == ResourceKind::StyleSheet) {
        // References inside a sheet resolve against the sheet's own URI.
        discoverCss(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    uri);
    }
    drain();
}

// The record's handle keeps the widget element alive until the next page load. The log shows only
// the low 32 bits of the control; controls_ holds the full value.
void HeadlessRenderer::controlCreated(const Element& widget, std::uintptr_t control) {
    controls_.push_back({widget, control});
    changes_.push_back("control " + Describe(widget) + " " +
                       Hex(static_cast<std::uint32_t>(control)));
}

// Null for a URI without a record, including one still queued. The pointer is valid only until
// resources_ next changes.
const HeadlessRenderer::ResourceRecord* HeadlessRenderer::resource(std::string_view uri) const {
    for (const ResourceRecord& r : resources_) {
        if (r.uri == uri) {
            return &r;
        }
    }
    return nullptr;
}

// Lists whatever has had no dataReady yet, so a request still awaiting its answer is included.
std::vector<std::string> HeadlessRenderer::failedResources() const {
    std::vector<std::string> out;
    for (const ResourceRecord& r : resources_) {
        if (!r.loaded) {
            out.push_back(r.uri);
        }
    }
    return out;
}

std::string HeadlessRenderer::snapshot() const {
    return view_ != nullptr ? view_->document().serialize() : std::string();
}

}  // namespace tvl::ui
