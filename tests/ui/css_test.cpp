/*
 * Checks how style sheet text is read and applied: finding referenced files, splitting a sheet
 * into rules, parsing, weighing and matching selectors, and deriving an element's behavior. The
 * two tables run one test per row. Selector rows share one document, built before the first of
 * them and deleted after the last, so they should only read it; behavior rows load a document and
 * rules of their own. A new selector row must name an id that the shared document contains.
 */
#include "client/ui/engine/css.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "client/ui/engine/behavior.h"

namespace tvl::ui {
namespace {

using Strings = std::vector<std::string>;

TEST(CssReferencesTest, FindsUrlsAndImportsInOrder) {
    // Three of the texts must not be found: the one in a comment, the one inside a quoted string,
    // and myurl(, which merely ends in the wanted name. URL( in capitals with blanks around its
    // quotes does count.
    const char* css = R"css(
        @import "base.css";
        @import url(theme.css);
        /* url(commented.png) */
        .a { background: url(images/a.png) no-repeat; }
        .b { background-image: URL( "images/b c.png" ); }
        .c { background: url('images/c.png'), url(images/d.png); }
        .d::after { content: "url(not-a-reference.png)"; }
        .e { background: myurl(x.png); }
    )css";
    EXPECT_EQ(FindCssReferences(css), (Strings{"base.css", "theme.css", "images/a.png",
                                               "images/b c.png", "images/c.png", "images/d.png"}));
}

TEST(CssReferencesTest, UnterminatedInputEndsQuietly) {
    // The inputs break off inside a url, a string and a comment; each must give an empty list
    // rather than a partial name.
    EXPECT_EQ(FindCssReferences("a { background: url(x.png"), Strings{});
    EXPECT_EQ(FindCssReferences("a { content: \"open"), Strings{});
    EXPECT_EQ(FindCssReferences("/* open comment url(a.png)"), Strings{});
}

TEST(StyleSheetScanTest, ReadsRulesAndSkipsAtRuleBlocks) {
    const StyleSheetScan scan = ScanStyleSheet(R"(
        @charset "utf-8";
        .mydiv, a.tab { behavior: button; cursor: pointer !important }
        @media print { .x { behavior: hyperlink } }
        #close{behavior:hyperlink}
    )");
    // Two rules remain: the @media block goes together with the .x rule nested in it, and @charset
    // has no block. The selector list stays one string, and !important is cut from the value.
    ASSERT_EQ(scan.rules.size(), 2u);
    EXPECT_EQ(scan.rules[0].selectors, ".mydiv, a.tab");
    ASSERT_EQ(scan.rules[0].declarations.size(), 2u);
    EXPECT_EQ(scan.rules[0].declarations[0].property, "behavior");
    EXPECT_EQ(scan.rules[0].declarations[0].value, "button");
    EXPECT_EQ(scan.rules[0].declarations[1].value, "pointer");
    EXPECT_EQ(scan.rules[1].selectors, "#close");
}

struct SelectorCase {
    const char* selector;
    const char* elementId;
    bool matches;
};
// GoogleTest finds this by argument type, so it has to stay in the namespace of SelectorCase.
void PrintTo(const SelectorCase& c, std::ostream* os) {
    *os << c.selector << " on " << c.elementId;
}

class SelectorTest : public ::testing::TestWithParam<SelectorCase> {
protected:
    static void SetUpTestSuite() {
        doc_ = new Document;
        doc_->load(R"(<div id="main" class="panel big"><ul id="list"><li id="li1" class="item">
                        <a id="link" href="x" hint="shengji up">x</a></li></ul>
                      <div class="open mydiv" id="row"><p id="label">t</p></div></div>)");
    }
    static void TearDownTestSuite() { delete doc_; }
    static Document* doc_;
};
Document* SelectorTest::doc_ = nullptr;

TEST_P(SelectorTest, Matches) {
    const SelectorCase& c = GetParam();
    auto selector = Selector::Parse(c.selector);
    ASSERT_TRUE(selector) << c.selector;
    Element e = doc_->findById(c.elementId);
    ASSERT_TRUE(e) << c.elementId;
    EXPECT_EQ(selector->matches(e), c.matches) << c.selector << " on #" << c.elementId;
}

// Type names ignore case but ids do not. [hint~=shen] fails because ~= compares whole words, here
// shengji and up. ul > a fails as the li stands between. .big .panel a fails because both classes
// sit on the same div, and an element is not its own ancestor.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectorTest,
    ::testing::Values(
        SelectorCase{"a", "link", true}, SelectorCase{"A", "link", true},
        SelectorCase{"*", "link", true}, SelectorCase{"#link", "link", true},
        SelectorCase{"#Link", "link", false}, SelectorCase{".mydiv", "row", true},
        SelectorCase{".open.mydiv", "row", true}, SelectorCase{"div.close", "row", false},
        SelectorCase{"[href]", "link", true}, SelectorCase{"[href=x]", "link", true},
        SelectorCase{"a[href=\"y\"]", "link", false}, SelectorCase{"[hint~=up]", "link", true},
        SelectorCase{"[hint~=shen]", "link", false}, SelectorCase{"div a", "link", true},
        SelectorCase{".panel li > a", "link", true}, SelectorCase{"ul > a", "link", false},
        SelectorCase{"div > ul > li > a", "link", true},
        SelectorCase{"#main > .mydiv > p", "label", true},
        SelectorCase{".big .panel a", "link", false}, SelectorCase{"div div p", "label", true},
        SelectorCase{"ul p", "label", false}));

TEST(SelectorParseTest, RejectsWhatItCannotEvaluate) {
    // One part that cannot be read, such as :hover, fails the whole list; so does a dangling comma
    // or combinator.
    for (const char* text : {"", "a:hover", "a + b", "a ~ b", "a >", "> a", "#", ".", "[href",
                             "[href^=x]", "a::after", "a,"}) {
        EXPECT_FALSE(ParseSelectorList(text)) << text;
    }
    auto list = ParseSelectorList(".a, #b > c");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);
}

TEST(SelectorParseTest, SpecificityOrdersIdsClassesTypes) {
    auto weight = [](const char* s) { return Selector::Parse(s)->specificity(); };
    // One id outweighs three classes, and one class outweighs three type names, so counts of a
    // lower kind must not spill into a higher one.
    EXPECT_GT(weight("#a"), weight(".a.b.c"));
    EXPECT_GT(weight(".a"), weight("div p span"));
    EXPECT_GT(weight("div.a"), weight(".a"));
    EXPECT_EQ(weight("[x]"), weight(".y"));
    EXPECT_EQ(weight("*"), 0u);
}

TEST(SelectorMatchTest, LongDescendantChainsStayFast) {
    // Without remembering failures this would try every ancestor combination.
    std::string deep;
    for (int k = 0; k < 200; ++k) {
        deep += "<div>";
    }
    deep += "<p id=\"leaf\"></p>";
    Document doc;
    doc.load(deep);
    // The 200 nested divs satisfy the 40 div steps in a vast number of ways, but the document has
    // no ul, so none of them can complete the match.
    std::string text = "ul";
    for (int k = 0; k < 40; ++k) {
        text += " div";
    }
    auto selector = Selector::Parse(text + " p");
    ASSERT_TRUE(selector);
    EXPECT_FALSE(selector->matches(doc.findById("leaf")));
}

// The element under test must carry the id t, which the test looks up in html.
struct BehaviorCase {
    const char* css;
    const char* html;
    Behavior expected;
};
void PrintTo(const BehaviorCase& c, std::ostream* os) {
    *os << c.html;
    if (*c.css != '\0') {
        *os << " with " << c.css;
    }
}

class BehaviorTest : public ::testing::TestWithParam<BehaviorCase> {};

TEST_P(BehaviorTest, ComesFromAttributeStyleRulesOrKind) {
    const BehaviorCase& c = GetParam();
    Document doc;
    doc.load(c.html);
    BehaviorRules rules;
    rules.addStyleSheet(c.css);
    EXPECT_EQ(BehaviorOf(doc.findById("t"), rules), c.expected) << c.html;
}

// Rows with empty css and neither a behavior nor a style attribute test the element's kind: an a
// needs href to be a Hyperlink, and an input of type submit is a Button while one of type text is
// not.
INSTANTIATE_TEST_SUITE_P(
    Table, BehaviorTest,
    ::testing::Values(
        BehaviorCase{"", R"(<a id="t" href="#">x</a>)", Behavior::Hyperlink},
        BehaviorCase{"", R"(<a id="t">x</a>)", Behavior::None},
        BehaviorCase{"", R"(<button id="t">x</button>)", Behavior::Button},
        BehaviorCase{"", R"(<input id="t" type="submit">)", Behavior::Button},
        BehaviorCase{"", R"(<input id="t" type="text">)", Behavior::None},
        BehaviorCase{"", R"(<div id="t">x</div>)", Behavior::None},
        BehaviorCase{".mydiv { behavior: button }", R"(<div id="t" class="open mydiv">x</div>)",
                     Behavior::Button},
        BehaviorCase{"", R"(<div id="t" behavior="hyperlink">x</div>)", Behavior::Hyperlink},
        BehaviorCase{"", R"(<div id="t" style="color: red; behavior: button">x</div>)",
                     Behavior::Button},
        // The attribute beats the style attribute beats the rules beats the kind.
        BehaviorCase{"#t { behavior: button }", R"(<a id="t" href="#" behavior="none">x</a>)",
                     Behavior::None},
        BehaviorCase{"#t { behavior: hyperlink }",
                     R"(<div id="t" style="behavior: button">x</div>)", Behavior::Button},
        BehaviorCase{"a { behavior: none }", R"(<a id="t" href="#">x</a>)", Behavior::None},
        // More specific wins; equal specificity: the later rule.
        BehaviorCase{"#t { behavior: hyperlink } div { behavior: button }",
                     R"(<div id="t">x</div>)", Behavior::Hyperlink},
        BehaviorCase{".a { behavior: hyperlink } .b { behavior: button }",
                     R"(<div id="t" class="a b">x</div>)", Behavior::Button},
        // A rule with a selector we cannot read is dropped, not misapplied.
        BehaviorCase{"div:hover { behavior: button }", R"(<div id="t">x</div>)", Behavior::None}));

}  // namespace
}  // namespace tvl::ui
