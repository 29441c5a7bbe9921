// The sub-account view: the fragments for every documented case (tables), and what
// RenderShareView changes on the page for a main account with 0, 1 and 2 sub-accounts, a
// sub-account, an account without sharing and answers it ignores.
#include "client/billing/share_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/billing/fake_share_page.h"
#include "tests/support/temp_dir.h"

namespace tvl::billing {
namespace {

using testing::FakeSharePage;

// The add button of the empty view has the id add_zzh, not the add_zzh_s of kAdd. The render tests
// tell the two views apart by the id that ends up in `bound`.
const std::string kEmpty =
    R"(<div class="menu_s"><div class="take_mid"><p>还没有子账号</p><div id="add_zzh" class="add_btn"></div></div></div>)";
// Leaves its outer div open, so the expected lists below add "</div>" themselves, after the rows
// and the optional button.
const std::string kListHead = R"(<div class="menu_s"><h6>我的子账号：</h6><br>)";
const std::string kMainHead = R"(<div class="menu_s"><h6>我的主账号：</h6><br>)";
const std::string kAdd = R"(<div id="add_zzh_s" class="add_btn_s"></div>)";

// Pastes both values in unescaped, and the link's href is the bare uid rather than an address. The
// comparisons are exact, so a changed space or quote in the real markup fails them.
std::string Row(const std::string& text, const std::string& uid) {
    return R"(<div class="box_number"><p>)" + text + R"(</p><p><a id="unbind" href=")" + uid +
           R"(">解绑</a></p></div>)";
}

struct ListCase {
    const char* name;
    std::vector<ShareChild> children;
    std::string html;
};

const ListCase kLists[] = {
    {"NoSubAccount", {}, kEmpty},
    {"OneSubAccount",
     {{"13600136000", 42}},
     kListHead + Row("13600136000", "42") + kAdd + "</div>"},
    {"TwoSubAccounts",
     {{"13600136000", 42}, {"13500135000", 43}},
     kListHead + Row("13600136000", "42") + Row("13500135000", "43") + "</div>"},
    {"ThreeStillNoAddButton",
     {{"1", 1}, {"2", 2}, {"3", 3}},
     kListHead + Row("1", "1") + Row("2", "2") + Row("3", "3") + "</div>"},
    {"ServiceTextsAreEscaped",
     {{"<i>x</i>", -7}},
     kListHead + Row("&lt;i&gt;x&lt;/i&gt;", "-7") + kAdd + "</div>"},
    // A forged child cannot add an unbind link of its own.
    {"ForgedUnbindLinkStaysText",
     {{R"(1</p><p><a id="unbind" href="99">&)", 5}},
     kListHead +
         Row("1&lt;/p&gt;&lt;p&gt;&lt;a id=&quot;unbind&quot; href=&quot;99&quot;&gt;&amp;", "5") +
         kAdd + "</div>"},
};

class ShareList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ShareList, Fragments) {
    EXPECT_EQ(ShareListHtml(GetParam().children), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(SubAccounts, ShareList, ::testing::ValuesIn(kLists),
                         platform::testing::CaseName<ListCase>);

TEST(ShareFragments, EmptyListAndMainAccount) {
    EXPECT_EQ(ShareEmptyListHtml(), kEmpty);
    EXPECT_EQ(ShareMainAccountHtml("主账号13700137000", 10004),
              kMainHead + Row("主账号13700137000", "10004"));
    EXPECT_EQ(ShareRowHtml("", 0), Row("", "0"));
    EXPECT_EQ(ShareMainAccountHtml("<b>main</b>", 1),
              kMainHead + Row("&lt;b&gt;main&lt;/b&gt;", "1"));
}

struct ParseCase {
    const char* name;
    const char* answer;
    int status;
    int type;
    std::size_t children;
    const char* mainInfo;
};

// Unreadable input gives defaults, not an error: "<" yields status 0, and a missing "data" keeps
// status 200 with type 0. Numbers are read by JSON type: 200.7 is cut to 200, while the string "1"
// is not converted and leaves the type 0. A list sent as an object counts its members, so x and
// the empty y make two children.
const ParseCase kParses[] = {
    {"Main",
     R"({"status":200,"data":{"userPackageType":1,"shareuserlist":[{"childMobile":"a","childUid":1}]}})",
     200, 1, 1, ""},
    {"ListAsObject",
     R"({"status":200,"data":{"userPackageType":1,"shareuserlist":{"x":{"childMobile":"a"},"y":{}}}})",
     200, 1, 2, ""},
    {"Sub", R"({"status":200,"data":{"userPackageType":2,"main_info":"m"}})", 200, 2, 0, "m"},
    {"NoData", R"({"status":200})", 200, 0, 0, ""},
    {"NotJson", "<", 0, 0, 0, ""},
    {"StatusAsReal", R"({"status":200.7,"data":{"userPackageType":"1"}})", 200, 0, 0, ""},
};

class ShareParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ShareParse, ReadsTheMembers) {
    const ShareInfo info = ParseShareInfo(GetParam().answer);
    EXPECT_EQ(info.status, GetParam().status);
    EXPECT_EQ(info.userPackageType, GetParam().type);
    EXPECT_EQ(info.children.size(), GetParam().children);
    EXPECT_EQ(info.mainInfo, GetParam().mainInfo);
}

INSTANTIATE_TEST_SUITE_P(SubAccounts, ShareParse, ::testing::ValuesIn(kParses),
                         platform::testing::CaseName<ParseCase>);

class ShareRender : public ::testing::Test {
protected:
    // 10004 stands for the logged-in user's own uid. It shows up in the page only for a
    // sub-account, as the target of its unbind link.
    void Render(const std::string& answer) { RenderShareView(*page_, answer, 10004); }
    FakeSharePage& page() { return *page_; }

    std::unique_ptr<FakeSharePage> page_ = FakeSharePage::PersonalCenter();
};

// `list` goes between the brackets as it is: "" makes an empty array, and a caller with two
// entries supplies the comma. shareCount stays 0 whatever the list holds, so the rows expected
// below have to follow from the list itself.
std::string MainAnswer(const std::string& list) {
    return R"({"status":200,"message":"","data":{"userPackageType":1,"shareCount":0,"shareuserlist":[)" +
           list + "]}}";
}

TEST_F(ShareRender, MainAccountWithoutSubAccounts) {
    Render(MainAnswer(""));
    EXPECT_EQ(page().at("zzhdiv").html, kEmpty);
    EXPECT_EQ(page().bound, std::vector<std::string>{"add_zzh"});
    EXPECT_EQ(page().at("zzh").attributes["style"], "display:block;");
    EXPECT_TRUE(page().tabs.empty());
    // Counts changes instead of looking at values, so even rewriting the buy tab with what it
    // already had would fail.
    EXPECT_EQ(page().at("buy").changes, 0);
}

TEST_F(ShareRender, MainAccountWithOneSubAccount) {
    Render(MainAnswer(R"({"childMobile":"13600136000","childUid":42})"));
    EXPECT_EQ(page().at("zzhdiv").html, kListHead + Row("13600136000", "42") + kAdd + "</div>");
    EXPECT_EQ(page().bound, std::vector<std::string>{"add_zzh_s"});
    EXPECT_EQ(page().at("zzh").attributes["style"], "display:block;");
}

TEST_F(ShareRender, MainAccountWithTwoSubAccountsGetsNoAddButton) {
    Render(MainAnswer(R"({"childMobile":"13600136000","childUid":42},)"
                      R"({"childMobile":"13500135000","childUid":43})"));
    EXPECT_EQ(page().at("zzhdiv").html,
              kListHead + Row("13600136000", "42") + Row("13500135000", "43") + "</div>");
    // "add_zzh" is also the beginning of "add_zzh_s", so this one search rules out both buttons.
    EXPECT_EQ(page().at("zzhdiv").html.find("add_zzh"), std::string::npos);
    EXPECT_EQ(page().at("zzh").attributes["style"], "display:block;");
}

TEST_F(ShareRender, SubAccountSeesItsMainAccountAndItsOwnUnbindLink) {
    Render(R"({"status":200,"data":{"userPackageType":2,"shareCount":0,"shareuserlist":[],)"
           R"("main_info":"13700137000"}})");
    // The row's text is main_info, the main account, but its link carries 10004, the viewer's own
    // uid: a sub-account unbinds itself.
    EXPECT_EQ(page().at("zzhdiv").html, kMainHead + Row("13700137000", "10004"));
    EXPECT_TRUE(page().bound.empty());
    EXPECT_EQ(page().at("zzh").attributes["style"], "display:block;");
}

TEST_F(ShareRender, NoSharingMovesToTheBuyTab) {
    Render(R"({"status":200,"data":{"userPackageType":0,"shareuserlist":[]}})");
    EXPECT_EQ(page().at("buy").attributes["class"], "buy clicks-buy");
    // Masked, so other state bits of the button may be set as well.
    EXPECT_EQ(page().at("buy").state & kSelectedTabState, kSelectedTabState);
    EXPECT_EQ(page().tabs, std::vector<int>{0});
    EXPECT_EQ(page().at("buy", "packages").attributes["style"], "display:block;");
    EXPECT_EQ(page().at("zzhdiv").attributes["style"], "display:none");
    EXPECT_EQ(page().at("zzh").attributes["style"], "display:none");
    EXPECT_EQ(page().at("zzhdiv").html, "");
    // The two-argument lookup above and this one name different elements; the plain "packages"
    // must stay untouched.
    EXPECT_EQ(page().at("packages").changes, 0);
}

// On a GBK system the answer text arrives in GBK; the page still gets UTF-8 markup.
TEST_F(ShareRender, MarkupIsUtf8WhateverTheCodePage) {
    platform::SetAnsiCodeset("GBK");
    const std::string answer = platform::Utf8ToAnsi(
        R"({"status":200,"data":{"userPackageType":2,"main_info":"主账号13700137000"}})");
    Render(answer);
    platform::SetAnsiCodeset("");
    EXPECT_EQ(page().at("zzhdiv").html, kMainHead + Row("主账号13700137000", "10004"));
}

struct IgnoredCase {
    const char* name;
    const char* answer;
};

// The first two cases matter most. Type 0 with status 200 would switch to the buy tab, and an
// unreadable answer also parses to type 0, so the status has to be checked before the type. Types
// 3 and -1 lie just outside the known 0 to 2.
const IgnoredCase kIgnored[] = {
    {"StatusNot200", R"({"status":401,"data":{"userPackageType":0}})"},
    {"NotJson", "userPackageType"},
    {"UnknownType", R"({"status":200,"data":{"userPackageType":3,"shareuserlist":[]}})"},
    {"NegativeType", R"({"status":200,"data":{"userPackageType":-1}})"},
};

// Takes WithParamInterface instead of TestWithParam because ShareRender already derives from
// ::testing::Test, and a second copy of that base would be ambiguous.
class ShareRenderIgnores : public ShareRender, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(ShareRenderIgnores, ChangesNothing) {
    Render(GetParam().answer);
    EXPECT_EQ(page().totalChanges(), 0);
    EXPECT_TRUE(page().bound.empty());
    EXPECT_TRUE(page().tabs.empty());
}

INSTANTIATE_TEST_SUITE_P(SubAccounts, ShareRenderIgnores, ::testing::ValuesIn(kIgnored),
                         platform::testing::CaseName<IgnoredCase>);

}  // namespace
}  // namespace tvl::billing
