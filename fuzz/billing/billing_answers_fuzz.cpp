// The billing readers of service answers: the offer list, the choice of the current package and
// the share view (on a page of fakes), fed any bytes as an answer body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/billing/current_service.h"
#include "client/billing/share_view.h"
#include "client/billing/upgrade_offers.h"
#include "client/service/answer.h"
#include "tests/billing/fake_share_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const Json::Value answer = tvl::service::ParseAnswer(body);
    (void)tvl::billing::OfferListHtml(answer);
    (void)tvl::billing::FindCurrentPackage(tvl::service::Member(answer, "data"), 1718000000);
    auto page = tvl::billing::testing::FakeSharePage::PersonalCenter();
    tvl::billing::RenderShareView(*page, body, 42);
    return 0;
}
