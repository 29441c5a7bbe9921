// The offers as the personal center sees them: the offer list markup of UM_UPGRADES_RESULT, read
// back with the page engine. Each offer's anchor ("goumaitaocan") carries the order parameter in
// its id and "shengji" (upgrade) or "goumai" in its hint, exactly what the personal center hands
// to the order worker when the user picks it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvl::frontend {

struct OfferEntry {
    std::string title;  // the heading: the name, "升级为" before it for an upgrade (UTF-8)
    std::string price;  // the money heading: price with one decimal and the currency
    std::string promo;
    std::string orderParam;  // "product_id=..&auto_pay=..&time_add_type=..&amount=1"
    bool upgrade = false;    // hint "shengji"
    int productId = 0;       // from the order parameter
};

// The offers in page order. Markup without offers gives none.
std::vector<OfferEntry> ReadOfferList(std::string_view utf8Html);

}  // namespace tvl::frontend
