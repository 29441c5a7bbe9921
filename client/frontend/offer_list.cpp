#include "client/frontend/offer_list.h"

#include <charconv>
#include <sstream>

#include "client/ui/engine/dom.h"

namespace tvl::frontend {

namespace {

bool HasClass(const ui::Element& e, std::string_view name) {
    std::istringstream classes(e.attributeOr("class", ""));
    std::string word;
    while (classes >> word) {
        if (word == name) {
            return true;
        }
    }
    return false;
}

// The first element below `root` (itself included) with the class, or a null handle.
ui::Element FindByClass(const ui::Element& root, std::string_view name) {
    ui::Element found;
    ui::VisitElements(root, [&](const ui::Element& e) {
        if (!found && HasClass(e, name)) {
            found = e;
        }
    });
    return found;
}

int ProductIdOf(std::string_view orderParam) {
    constexpr std::string_view kKey = "product_id=";
    const auto at = orderParam.find(kKey);
    if (at == std::string_view::npos) {
        return 0;
    }
    const char* first = orderParam.data() + at + kKey.size();
    int id = 0;
    std::from_chars(first, orderParam.data() + orderParam.size(), id);
    return id;
}

}  // namespace

std::vector<OfferEntry> ReadOfferList(std::string_view utf8Html) {
    ui::Document doc;
    doc.load(utf8Html);
    std::vector<OfferEntry> offers;
    ui::VisitElements(doc.body(), [&](const ui::Element& row) {
        if (!HasClass(row, "menus")) {
            return;
        }
        ui::Element anchor;
        ui::VisitElements(row, [&](const ui::Element& e) {
            if (!anchor && e.tag() == "a" && e.attributeOr("name", "") == "goumaitaocan") {
                anchor = e;
            }
        });
        if (!anchor) {
            return;
        }
        OfferEntry offer;
        offer.title = FindByClass(row, "program").text();
        offer.price = FindByClass(row, "money").text();
        offer.promo = FindByClass(row, "minbox").text();
        offer.orderParam = anchor.attributeOr("id", "");
        offer.upgrade = anchor.attributeOr("hint", "") == "shengji";
        offer.productId = ProductIdOf(offer.orderParam);
        offers.push_back(std::move(offer));
    });
    return offers;
}

}  // namespace tvl::frontend
