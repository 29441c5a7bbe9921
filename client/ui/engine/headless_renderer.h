// The renderer that draws nothing: it asks for the resources a browser would load (style
// sheets, images, and what the sheets refer to), once per page, and records what would have
// been drawn and changed. Window tests read its records.
// Not thread safe: the UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "client/ui/engine/renderer.h"

namespace tvl::ui {

class HeadlessRenderer : public Renderer {
public:
    struct ResourceRecord {
        std::string uri;  // resolved
        ResourceKind kind = ResourceKind::Other;
        bool loaded = false;   // the window answered with data
        std::size_t size = 0;  // bytes received
    };
    struct ControlRecord {
        Element widget;
        std::uintptr_t control = 0;
    };

    void attach(HtmlView& view) override;
    void onMutation(const Mutation& mutation) override;
    void dataReady(std::string_view uri, ResourceKind kind,
                   std::span<const std::uint8_t> bytes) override;
    void controlCreated(const Element& widget, std::uintptr_t control) override;

    // Resources of the current page, in the order they were asked for.
    const std::vector<ResourceRecord>& resources() const { return resources_; }
    const ResourceRecord* resource(std::string_view uri) const;
    std::vector<std::string> failedResources() const;
    const std::vector<ControlRecord>& controls() const { return controls_; }
    // One line per change since the last clear, e.g. `attr a#close class="hide"`.
    const std::vector<std::string>& changes() const { return changes_; }
    void clearChanges() { changes_.clear(); }
    int pagesLoaded() const { return pagesLoaded_; }
    // The page as it would be drawn now (its markup, as a mirror would hold it).
    std::string snapshot() const;

private:
    void discover(const Element& under);
    void discoverCss(std::string_view css, std::string_view base);
    void enqueue(const std::string& uri, ResourceKind kind);
    void drain();

    HtmlView* view_ = nullptr;
    std::vector<ResourceRecord> resources_;
    std::set<std::string, std::less<>> asked_;
    std::deque<ResourceRecord> queue_;
    bool draining_ = false;
    std::vector<ControlRecord> controls_;
    std::vector<std::string> changes_;
    int pagesLoaded_ = 0;
};

}  // namespace tvl::ui
