#include "client/billing/share_view.h"

#include "client/billing/answer_values.h"
#include "client/core/html_text.h"
#include "client/service/answer.h"
#include "platform/codepage.h"

namespace tvl::billing {

namespace {

constexpr int kMainAccount = 1;
constexpr int kSubAccount = 2;
constexpr int kNoSharing = 0;

constexpr std::string_view kShown = "display:block;";
constexpr std::string_view kHidden = "display:none";

std::string Ansi(std::string_view utf8) {
    return platform::Utf8ToAnsi(utf8);
}

// An element that is not on the page is skipped silently. `withinId` narrows the search where an
// id alone is ambiguous.
void SetStyle(SharePage& page, std::string_view id, std::string_view style,
              std::string_view withinId = {}) {
    if (const auto element = page.findByIdIn(withinId, id)) {
        element->setAttribute("style", style);
    }
}

void SetAreaHtml(SharePage& page, const std::string& ansiMarkup) {
    if (const auto area = page.findById(share_ids::kArea)) {
        area->setHtml(platform::AnsiToUtf8(ansiMarkup));
    }
}

}  // namespace

ShareInfo ParseShareInfo(std::string_view answer) {
    // Kept as a named local because `data` and the element pointers below refer into it.
    const Json::Value json = service::ParseAnswer(platform::AnsiToUtf8(answer));
    const Json::Value& data = service::Member(json, "data");
    ShareInfo info;
    info.status = service::StatusOf(json);
    info.userPackageType = service::IntegerOf(service::Member(data, "userPackageType"));
    for (const Json::Value* element : ElementsOf(service::Member(data, "shareuserlist"))) {
        info.children.push_back({service::TextOf(service::Member(*element, "childMobile")),
                                 service::IntegerOf(service::Member(*element, "childUid"))});
    }
    info.mainInfo = service::TextOf(service::Member(data, "main_info"));
    return info;
}

std::string ShareEmptyListHtml() {
    return Ansi(
        R"(<div class="menu_s"><div class="take_mid"><p>还没有子账号</p><div id="add_zzh" class="add_btn"></div></div></div>)");
}

std::string ShareRowHtml(std::string_view text, int uid) {
    std::string row = R"(<div class="box_number"><p>)";
    core::AppendHtmlEscaped(row, text);
    row += R"(</p><p><a id="unbind" href=")";
    row += std::to_string(uid);
    row += Ansi(R"(">解绑</a></p></div>)");
    return row;
}

std::string ShareListHtml(const std::vector<ShareChild>& children) {
    if (children.empty()) {
        return ShareEmptyListHtml();
    }
    std::string html = Ansi(R"(<div class="menu_s"><h6>我的子账号：</h6><br>)");
    for (const ShareChild& child : children) {
        html += ShareRowHtml(child.mobile, child.uid);
    }
    // One sub-account gives 1 < 2 and the button is added; with two it is left out. Zero never
    // gets here, since the empty list returned above with its own button.
    if (children.size() < kSubAccountsOffered) {
        html += R"(<div id="add_zzh_s" class="add_btn_s"></div>)";
    }
    html += "</div>";
    return html;
}

std::string ShareMainAccountHtml(std::string_view mainInfo, int ownUid) {
    return Ansi(R"(<div class="menu_s"><h6>我的主账号：</h6><br>)") +
           ShareRowHtml(mainInfo, ownUid);
}

void RenderShareView(SharePage& page, std::string_view answer, int ownUid) {
    const ShareInfo info = ParseShareInfo(answer);
    if (info.status != 200) {
        return;
    }
    switch (info.userPackageType) {
        case kMainAccount:
            SetAreaHtml(page, ShareListHtml(info.children));
            // Must follow SetAreaHtml, which creates the button. The id has to match the fragment
            // just drawn: "add_zzh" for no children, "add_zzh_s" for one.
            page.bindAddButton(info.children.empty() ? share_ids::kAddButton
                                                     : share_ids::kAddButton2);
            // Makes the tab visible again if an earlier answer without sharing hid it.
            SetStyle(page, share_ids::kTab, kShown);
            break;
        case kSubAccount:
            SetAreaHtml(page, ShareMainAccountHtml(info.mainInfo, ownUid));
            SetStyle(page, share_ids::kTab, kShown);
            break;
        // An answer with status 200 but no "userPackageType" also lands here, as a missing number
        // reads as 0.
        case kNoSharing:
            if (const auto buyTab = page.findById(share_ids::kBuyTab)) {
                buyTab->setAttribute("class", "buy clicks-buy");
                buyTab->setState(kSelectedTabState, 0);
            }
            page.tabSelected(0);
            // The buy tab link and the offer list both have the id "buy", so the list is looked up
            // inside "packages"; a search of the whole page could hit the link.
            SetStyle(page, share_ids::kOfferList, kShown, share_ids::kPackages);
            SetStyle(page, share_ids::kArea, kHidden);
            SetStyle(page, share_ids::kTab, kHidden);
            break;
        default:
            break;
    }
}

}  // namespace tvl::billing
