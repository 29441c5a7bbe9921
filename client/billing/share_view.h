// The sub-account area of the personal center, drawn from a share-info answer: a main account
// sees its sub-accounts (with unbind links and, while fewer than two are bound, an add button), a
// sub-account sees its main account, and an account without a sharing package is moved to the
// buy tab with the sub-account tab hidden.
//
// RenderShareView works on the page through SharePage, the few element operations it needs, so
// the personal center plugs in its engine page and tests a fake. Called on the UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::billing {

// The element state bit of a selected tab link (it cannot be clicked again).
inline constexpr std::uint32_t kSelectedTabState = 0x80;

// A main account is offered the add button while fewer sub-accounts than this are bound.
inline constexpr std::size_t kSubAccountsOffered = 2;

// Ids of the personal center page that the view touches.
namespace share_ids {
inline constexpr std::string_view kArea = "zzhdiv";           // the sub-account area
inline constexpr std::string_view kTab = "zzh";               // the sub-account tab link
inline constexpr std::string_view kBuyTab = "buy";            // the buy tab link
inline constexpr std::string_view kPackages = "packages";     // holds the offer list...
inline constexpr std::string_view kOfferList = "buy";         // ...whose container is "buy" too
inline constexpr std::string_view kAddButton = "add_zzh";     // in the empty-list fragment
inline constexpr std::string_view kAddButton2 = "add_zzh_s";  // in the list fragment
}  // namespace share_ids

// One element as the view changes it. Texts and markup are UTF-8.
class PageElement {
public:
    virtual ~PageElement() = default;
    // Replaces the element's content with the parsed markup.
    virtual void setHtml(std::string_view markup) = 0;
    // Replaces the element's content with one text.
    virtual void setText(std::string_view text) = 0;
    virtual std::optional<std::string> attribute(std::string_view name) const = 0;
    virtual void setAttribute(std::string_view name, std::string_view value) = 0;
    virtual std::uint32_t state() const = 0;
    // Sets the bits of `set`, then clears those of `clear` that are not in `set`.
    virtual void setState(std::uint32_t set, std::uint32_t clear) = 0;
};

// The page the view draws on, and the two things only the window can do.
class SharePage {
public:
    virtual ~SharePage() = default;

    // The element whose id is `id`, searched inside the element `withinId` (the whole page when
    // empty); null when there is none. The handle may be kept while the page lives.
    virtual std::unique_ptr<PageElement> findByIdIn(std::string_view withinId,
                                                    std::string_view id) = 0;
    std::unique_ptr<PageElement> findById(std::string_view id) { return findByIdIn({}, id); }

    // The view has put new markup into the area: the window binds its add button `id` (which is
    // missing from the page when two sub-accounts are bound).
    virtual void bindAddButton(std::string_view id) = 0;
    // The view selected tab `index` (0: buy): the window records it as its current tab and
    // leaves the tab it had selected before.
    virtual void tabSelected(int index) = 0;
};

// A bound sub-account of the main account's list. Texts are ANSI.
struct ShareChild {
    std::string mobile;
    int uid = 0;
};

// What the view reads from a share-info answer.
struct ShareInfo {
    int status = 0;
    // 1 main account of a sharing package, 2 sub-account, 0 neither; other values show nothing.
    int userPackageType = 0;
    std::vector<ShareChild> children;  // "shareuserlist": "childMobile", "childUid"
    std::string mainInfo;              // "main_info"
};

// Reads a share-info answer text (ANSI). Anything that is not JSON reads as status 0.
ShareInfo ParseShareInfo(std::string_view answer);

// Fragments of the area (ANSI).
// No sub-account yet: a note and the "add_zzh" button.
std::string ShareEmptyListHtml();
// One bound account: its text and an unbind link whose href is the user id.
std::string ShareRowHtml(std::string_view text, int uid);
// The main account's list: head, one row per sub-account, the "add_zzh_s" button while fewer than
// kSubAccountsOffered are bound, the closing tag. An empty list gives ShareEmptyListHtml().
std::string ShareListHtml(const std::vector<ShareChild>& children);
// A sub-account's view: the main-account head and one row with the main account's description
// and the account's own user id (the unbind link leaves the main account). No closing tag.
std::string ShareMainAccountHtml(std::string_view mainInfo, int ownUid);

// Draws `answer` (a UM_SHARE_INFO_RESULT text, ANSI) on `page`. `ownUid` is the account's own
// user id (the context's `uid`), the unbind target of a sub-account's view. An answer whose
// "status" is not 200 changes nothing.
void RenderShareView(SharePage& page, std::string_view answer, int ownUid);

}  // namespace tvl::billing
