/*
 * Loads pages into a Document, changes them through Element handles, and checks the result both by
 * reading the elements back and by comparing the mutations the document reported. The fixture
 * registers a Recorder as observer for the length of a test, and the log is emptied after the
 * fixture's load(), so the expected lines hold only what the test body did. Logs are compared as
 * whole vectors, so an extra, missing or reordered notification fails a test just as a wrong one
 * does. The later tests cover handle lifetime, serialization and limits of the parser.
 */
#include "client/ui/engine/dom.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>
#include <vector>

namespace tvl::ui {
namespace {

// Records every mutation as a short line.
class Recorder : public DomObserver {
public:
    // Which fields of the mutation are meaningful depends on its kind, so each case reads its own:
    // an insertion uses first and count, a replacement only count.
    void onMutation(const Mutation& m) override {
        using Kind = Mutation::Kind;
        // Elements without an id are logged by their tag name.
        std::string id = m.target.attributeOr("id", std::string(m.target.tag()));
        switch (m.kind) {
            case Kind::DocumentLoaded:
                lines.push_back("loaded");
                break;
            case Kind::AttributeChanged:
                // A mutation without a value means the attribute was removed; a value, even an
                // empty one, prints as name=value.
                lines.push_back("attr " + id + " " + m.name +
                                (m.value ? "=" + *m.value : " removed"));
                break;
            case Kind::ContentReplaced:
                lines.push_back("replaced " + id + " " + std::to_string(m.count));
                break;
            case Kind::ContentInserted:
                // first is the child index where the new nodes start and count is how many came.
                lines.push_back("inserted " + id + " " + std::to_string(m.first) + "+" +
                                std::to_string(m.count));
                break;
            case Kind::Removed:
                // The former parent comes from the mutation, and first is the index the target had
                // among its children.
                lines.push_back("removed " + id + " from " + m.parent.attributeOr("id", "?") +
                                " at " + std::to_string(m.first));
                break;
            case Kind::StateChanged:
                // State bits print in decimal, so setting the disabled bit on a fresh element
                // reads 0->128.
                lines.push_back("state " + id + " " + std::to_string(m.oldState) + "->" +
                                std::to_string(m.newState));
                break;
            case Kind::ValueChanged:
                lines.push_back("value " + id + " " + m.value.value_or("") +
                                (m.byUser ? " user" : ""));
                break;
        }
    }
    std::vector<std::string> lines;
};

class DomTest : public ::testing::Test {
protected:
    // The clearing has to follow doc.load(), which itself reports a loaded mutation.
    void load(const std::string& html) {
        doc.load(html);
        recorder.lines.clear();
    }
    Document doc;
    Recorder recorder;
    void SetUp() override { doc.addObserver(&recorder); }
    // Members are destroyed in reverse order, recorder before doc, so without this call the
    // document would still point to an observer that is gone.
    void TearDown() override { doc.removeObserver(&recorder); }
};

TEST_F(DomTest, FindByIdIsDepthFirstAndTakesTheFirstMatch) {
    // The id x occurs three times: deep inside the first div, on the second div, and again inside
    // that second div.
    load(R"(<div id="a"><p><span id="x" class="deep"></span></p></div><div id="x" class="shallow">
            <i id="x" class="inner"></i></div>)");
    // The deep one comes first in depth-first order.
    EXPECT_EQ(doc.findById("x").attributeOr("class", ""), "deep");
    // A search below an element starts with the element itself.
    Element shallow = doc.findById("a").parent().children()[1];
    EXPECT_EQ(shallow.findById("x").attributeOr("class", ""), "shallow");
    EXPECT_FALSE(doc.findById("X"));  // case-sensitive
    EXPECT_FALSE(doc.findById("missing"));
}

// A failed lookup yields a null handle. Setters on it change nothing and report nothing, and
// queries return false, empty or zero, so a caller need not test the handle first.
TEST_F(DomTest, NullHandlesDoNothing) {
    load("<p id=p>x</p>");
    Element missing = doc.findById("nope");
    missing.setText("t");
    missing.setClass("hide");
    missing.setState(kStateDisabled, 0);
    EXPECT_FALSE(missing.setHtml("<b></b>", InsertMode::ReplaceContent));
    EXPECT_FALSE(missing.detach());
    EXPECT_FALSE(missing.attribute("class"));
    EXPECT_EQ(missing.text(), "");
    EXPECT_EQ(missing.state(), 0u);
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(doc.findById("p").text(), "x");
}

TEST_F(DomTest, SetTextReplacesTheContentAndIsEscapedWhenSerialized) {
    load(R"(<div id="msg"><b>old</b> text</div>)");
    Element msg = doc.findById("msg");
    msg.setText("a <b> & \"c\"");
    EXPECT_EQ(msg.text(), "a <b> & \"c\"");
    // In text the angle brackets and the ampersand are escaped while a double quote stays as it
    // is; in an attribute value the quote is escaped too, as SerializationRoundTrips shows.
    EXPECT_EQ(msg.innerHtml(), "a &lt;b&gt; &amp; \"c\"");
    // children() lists elements only, so a lone text node leaves it empty.
    EXPECT_TRUE(msg.children().empty());
    msg.setText("");
    EXPECT_EQ(msg.innerHtml(), "");
    // The count is the number of nodes that took the place of the old content: one text node, then
    // none, since an empty text creates no node.
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"replaced msg 1", "replaced msg 0"}));
}

// An insertion mode with the inner markup and the mutation line it must produce for a div that
// holds two spans.
struct SetHtmlCase {
    const char* name;
    InsertMode mode;
    const char* expected;
    const char* mutation;
};
// gtest finds this overload by argument-dependent lookup and prints the name when a case fails,
// instead of the bytes of the struct.
void PrintTo(const SetHtmlCase& c, std::ostream* os) {
    *os << c.name;
}

class SetHtmlTest : public DomTest, public ::testing::WithParamInterface<SetHtmlCase> {};

TEST_P(SetHtmlTest, PlacesTheMarkupByMode) {
    const SetHtmlCase& c = GetParam();
    load(R"(<div id="p"><span>a</span><span>b</span></div>)");
    Element p = doc.findById("p");
    ASSERT_TRUE(p.setHtml("<i>x</i><i>y</i>", c.mode));
    EXPECT_EQ(p.innerHtml(), c.expected);
    // Two elements arrive, yet the call reports a single mutation that covers both.
    EXPECT_EQ(recorder.lines, std::vector<std::string>{c.mutation});
}

// The div starts with two spans, so Append reports 2+2, two nodes starting at index 2, while
// AtStart reports 0+2. The lambda names each test after its mode.
INSTANTIATE_TEST_SUITE_P(
    Modes, SetHtmlTest,
    ::testing::Values(
        SetHtmlCase{"Replace", InsertMode::ReplaceContent, "<i>x</i><i>y</i>", "replaced p 2"},
        SetHtmlCase{"Append", InsertMode::AppendAfterLast,
                    "<span>a</span><span>b</span><i>x</i><i>y</i>", "inserted p 2+2"},
        SetHtmlCase{"AtStart", InsertMode::InsertAtStart,
                    "<i>x</i><i>y</i><span>a</span><span>b</span>", "inserted p 0+2"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DomTest, AppendedTableIsParsedInItsContext) {
    // The wireless list appends a whole table to its panel, and rows can go into a table.
    load(R"(<div id="wifipanel"></div><table id="t"></table>)");
    Element panel = doc.findById("wifipanel");
    ASSERT_TRUE(
        panel.setHtml(R"(<table id="wifitable"><tr title="a"><td class="one">a</td></tr></table>)",
                      InsertMode::AppendAfterLast));
    Element table = doc.findById("wifitable");
    ASSERT_TRUE(table);
    EXPECT_EQ(table.parent(), panel);
    Element t = doc.findById("t");
    // Parsed as content of a table, the bare row is kept and gains the tbody that HTML implies. In
    // the context of a div the tr and td tags would be dropped and only the text 1 would remain.
    ASSERT_TRUE(t.setHtml("<tr><td>1</td></tr>", InsertMode::AppendAfterLast));
    EXPECT_EQ(t.innerHtml(), "<tbody><tr><td>1</td></tr></tbody>");
}

// An img is a void element and can have no content, so setHtml() returns false and leaves no
// mutation behind.
TEST_F(DomTest, SetHtmlRefusesVoidElements) {
    load(R"(<img id="i" src="a.png">)");
    EXPECT_FALSE(doc.findById("i").setHtml("<b>x</b>", InsertMode::ReplaceContent));
    EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(DomTest, AttributesAreReadAndSet) {
    load(R"(<a id="l" HREF="x.html" Class="A b">t</a>)");
    Element link = doc.findById("l");
    EXPECT_EQ(link.attribute("href"), "x.html");
    EXPECT_EQ(link.attribute("HREF"), "x.html");  // names are case-insensitive
    EXPECT_EQ(link.attribute("class"), "A b");    // values keep their case
    EXPECT_FALSE(link.attribute("hint"));
    link.setClass("text_info success hide");
    link.setClass("text_info success hide");  // unchanged: no mutation
    // Set as Hint, the attribute is reported as hint: names are lowered when they are set, not
    // just when they are compared.
    link.setAttribute("Hint", "shengji");
    link.removeAttribute("href");
    // The second removal finds nothing to remove and reports nothing, so the log has one removed
    // line.
    link.removeAttribute("href");
    EXPECT_EQ(link.attribute("class"), "text_info success hide");
    EXPECT_EQ(link.attribute("hint"), "shengji");
    EXPECT_FALSE(link.attribute("href"));
    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"attr l class=text_info success hide",
                                        "attr l hint=shengji", "attr l href removed"}));
}

TEST_F(DomTest, StateBitsAreSetClearedAndInherited) {
    load(R"(<div id="wifipanel"><div id="row" class="open mydiv"><p id="label">x</p></div></div>)");
    Element panel = doc.findById("wifipanel");
    Element label = doc.findById("label");
    // The first argument holds the bits to set, the second the bits to clear, and other bits stay.
    // Disabling and then checking therefore gives 128 and then 128 + 64 = 192.
    panel.setState(kStateDisabled, 0);
    EXPECT_EQ(panel.state(), kStateDisabled);
    EXPECT_TRUE(panel.isDisabled());
    EXPECT_TRUE(label.isDisabled());  // inside a disabled element
    // The label counts as disabled through its ancestor while its own bits stay 0. Nothing is
    // copied down the tree, so clearing the panel's bit below frees the label at once.
    EXPECT_EQ(label.state(), 0u);
    panel.setState(kStateChecked, 0);
    EXPECT_EQ(panel.state(), kStateDisabled | kStateChecked);
    panel.setState(0, kStateDisabled);
    EXPECT_FALSE(label.isDisabled());
    EXPECT_EQ(panel.state(), kStateChecked);
    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"state wifipanel 0->128", "state wifipanel 128->192",
                                        "state wifipanel 192->64"}));
}

TEST_F(DomTest, ControlValues) {
    // The value has a different source in each kind of control: the value attribute of an input,
    // the text of a textarea, the selected option of a select, the checked state of a checkbox.
    // The plain div gives its text.
    load(R"(<input id="name" value="138"><input id="pwd" type="password">
            <textarea id="t">hello</textarea>
            <select id="s"><option value="1">one</option><option selected>two</option></select>
            <input id="c" type="checkbox"><div id="d">text</div>)");
    EXPECT_EQ(doc.findById("name").value(), "138");
    EXPECT_EQ(doc.findById("pwd").value(), "");
    EXPECT_EQ(doc.findById("t").value(), "hello");
    // The selected option has no value attribute, so its text serves as the value.
    EXPECT_EQ(doc.findById("s").value(), "two");
    EXPECT_EQ(doc.findById("c").value(), "false");
    EXPECT_EQ(doc.findById("d").value(), "text");

    doc.findById("name").setValue("13800138000");
    doc.findById("pwd").setText("secret");  // the text of a control is its value
    doc.findById("s").setValue("1");
    // A checkbox keeps its value in its state, so this sets the checked bit and is logged as a
    // state change, 0->64, not as a value change.
    doc.findById("c").setValue("true");
    EXPECT_EQ(doc.findById("name").value(), "13800138000");
    EXPECT_EQ(doc.findById("name").attribute("value"), "138");  // the default stays
    EXPECT_EQ(doc.findById("pwd").text(), "secret");
    EXPECT_EQ(doc.findById("s").value(), "1");
    EXPECT_EQ(doc.findById("c").value(), "true");
    EXPECT_EQ(doc.findById("c").state(), kStateChecked);
    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"value name 13800138000", "value pwd secret", "value s 1",
                                        "state c 0->64"}));
}

TEST_F(DomTest, DetachRemovesTheElementButKeepsTheHandle) {
    load(
        R"(<div id="wifipanel"><p>a</p><table id="wifitable"><tr><td id="cell">x</td></tr></table></div>)");
    Element table = doc.findById("wifitable");
    EXPECT_TRUE(table.detach());
    EXPECT_FALSE(doc.findById("wifitable"));
    EXPECT_FALSE(doc.findById("cell"));
    EXPECT_FALSE(table.isAttached());
    // A detached element is the top of its own small tree: it has no parent, but its content still
    // hangs below it.
    EXPECT_FALSE(table.parent());
    EXPECT_EQ(table.findById("cell").text(), "x");  // still usable
    EXPECT_FALSE(table.detach());
    table.setClass("gone");  // detached elements change silently
    // Index 1 because one paragraph stands before the table. The second detach() fails and adds no
    // line.
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"removed wifitable from wifipanel at 1"});
}

TEST_F(DomTest, HandlesAreUseCountedAndOutliveTheirDocument) {
    Element kept;
    {
        auto local = std::make_unique<Document>();
        local->load(R"(<div id="a"><span id="b">x</span></div>)");
        // kept is declared outside the block, so it is still there when local destroys the
        // document at the closing brace.
        kept = local->findById("b");
        // The count may include references held by the tree itself, so the test compares against
        // this starting value and not against a fixed number.
        const long held = kept.useCount();
        {
            Element copy = kept;
            EXPECT_EQ(kept.useCount(), held + 1);
        }
        EXPECT_EQ(kept.useCount(), held);
        EXPECT_TRUE(kept.isAttached());
    }
    // The document is gone; the element the handle holds is still there, detached.
    EXPECT_FALSE(kept.isAttached());
    EXPECT_EQ(kept.text(), "x");
    // With the document gone the handle is the only reference left, so here the exact count is
    // known.
    EXPECT_EQ(kept.useCount(), 1);
    kept.setText("y");
    EXPECT_EQ(kept.text(), "y");
}

TEST_F(DomTest, ReloadDetachesTheOldPage) {
    load(R"(<p id="old">x</p>)");
    Element old = doc.findById("old");
    // Goes to the document directly, since the fixture's load() would wipe the loaded line
    // expected below.
    doc.load(R"(<p id="new">y</p>)");
    EXPECT_FALSE(old.isAttached());
    EXPECT_FALSE(doc.findById("old"));
    EXPECT_TRUE(doc.findById("new"));
    old.setClass("quiet");
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"loaded"});
}

TEST_F(DomTest, SerializationRoundTrips) {
    // Holds what parsing and serializing could easily lose: raw text in a style, escapes in an
    // attribute, a non-breaking space, void elements, a comment and an unknown tag. An HTML parser
    // drops one newline right after a pre tag, so the source has two and the serializer must write
    // the dropped one again.
    const std::string page =
        "<!DOCTYPE html><html><head><style>a > b { color: red }</style></head>"
        "<body><p title=\"a &amp; &quot;b&quot;\">x&nbsp;y &lt; z</p><br><img src=\"a.png\">"
        "<!-- note --><widget type=\"webbrowser\" id=\"w\"></widget>"
        "<pre>\n\nkeep</pre></body></html>";
    load(page);
    EXPECT_EQ(doc.serialize(), page);
    Document again;
    again.load(doc.serialize());
    EXPECT_EQ(again.serialize(), page);
    EXPECT_EQ(doc.findById("w").tag(), "widget");
}

TEST_F(DomTest, MirrorSerializationNamesElementsAndCarriesStateAndValues) {
    load(R"(<div id="d"><input id="i" value="a"></div>)");
    Element d = doc.findById("d");
    Element i = doc.findById("i");
    d.setState(kStateDisabled, 0);
    i.setValue("typed");
    // The mirror form adds each element's serial, and its state in decimal where that is not 0, so
    // the input gets no state attribute. Its value attribute shows the current value, typed,
    // instead of the default a.
    const std::string html = d.outerHtml({.mirror = true});
    EXPECT_EQ(html, "<div id=\"d\" data-tvl-id=\"" + std::to_string(d.serial()) +
                        "\" data-tvl-state=\"128\"><input id=\"i\" data-tvl-id=\"" +
                        std::to_string(i.serial()) + "\" value=\"typed\"></div>");
    // The plain form has neither of the extra attributes and still shows the default value.
    EXPECT_EQ(d.outerHtml(), "<div id=\"d\"><input id=\"i\" value=\"a\"></div>");
}

TEST_F(DomTest, VeryDeepMarkupIsFlattenedAtTheDepthLimit) {
    std::string deep;
    // None of the divs is closed, so each would nest in the one before it and the leaf would lie
    // more than 3000 levels deep without a limit.
    for (int k = 0; k < 3000; ++k) {
        deep += "<div>";
    }
    deep += "<span id=\"leaf\">x</span>";
    load(deep);
    Element leaf = doc.findById("leaf");
    ASSERT_TRUE(leaf);
    int depth = 0;
    // Counts the leaf itself and then each ancestor until parent() gives a null handle.
    for (Element e = leaf; e; e = e.parent()) {
        ++depth;
    }
    EXPECT_LE(depth, 513);
    EXPECT_FALSE(doc.serialize().empty());
}

TEST_F(DomTest, InvalidUtf8BecomesReplacementCharacters) {
    // The bytes FF and FE occur nowhere in valid UTF-8, so each becomes its own U+FFFD, written EF
    // BF BD. The space also ends the hex escape; a b directly after it would be read as another
    // digit.
    load("<p id=\"p\">a\xff\xfe b</p>");
    EXPECT_EQ(doc.findById("p").text(), "a\xEF\xBF\xBD\xEF\xBF\xBD b");
}

}  // namespace
}  // namespace tvl::ui
