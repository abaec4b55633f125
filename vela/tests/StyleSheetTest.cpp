// Style sheets and their manager: the built-in default sheet, precedence as readers see it, the
// per-widget rule cache, and the rule transfer with its composite values.
#include <gtest/gtest.h>

#include <Vela/Pane.h>
#include <Vela/StyleProperties.h>
#include <Vela/StyleSheetManager.h>

#include "FakeStyleSheetSource.h"
#include "StyleParseDump.h"
#include "StyleTestWidgets.h"

using Orvo::Vela::Pane;
using Orvo::Vela::Property;
using Orvo::Vela::StyleSheet;
using Orvo::Vela::StyleSheetManager;
using Orvo::Vela::Widget;
using style_test::add;
using style_test::FakeStyleSheetSource;
using style_test::StyledWidget;

namespace {

// A Panel > Bar > Label tree in a pane, read through a manager that starts with the built-in
// sheet. A test that needs other rules calls useSheet first.
struct ManagerTest : testing::Test {
    ManagerTest()
    {
        root = std::make_shared<StyledWidget>("Panel");
        bar = add(*root, "Bar", "bar");
        label = add(*bar, "Label", "label");
        pane.setRoot(root, "root");
    }

    // The colour a reader gets for the widget, or 1 when no rule applies.
    uint32_t color(const Widget& widget, const char* name)
    {
        // A typed get yields null when the property holds another type, so 1 also comes back for a
        // property that exists but is not an unsigned value. None of the expected colours equals
        // 1.
        const Property* p = manager.findProperty(widget, orvo::symbol(std::string(name)));
        const uint32_t* value = p ? p->get<Property::eUnsigned>() : nullptr;
        return value ? *value : 1u;
    }
    std::string value(const Widget& widget, const char* name)
    {
        const Property* p = manager.findProperty(widget, orvo::symbol(std::string(name)));
        // Unlike color, this shows a value of whatever type together with its unit, so "i3/0" is
        // the integer 3 with unit 0.
        return p ? style_test::dumpValue(p->m_value, p->m_eUnit) : "none";
    }
    void useSheet(const std::string& text)
    {
        // The text has to be in the source before loadDefault asks for it by name. The name is
        // fixed, and a name that is already the default is not loaded again, so call this once per
        // test.
        source.m_collSheets["test.txt"] = text;
        // A failed ASSERT leaves only this helper; the calling test carries on with the rules it
        // had.
        ASSERT_TRUE(manager.loadDefault("test.txt"));
    }

    // The manager keeps working with this source, so the source is declared first: it is built
    // before the manager and destroyed after it. The pane and widgets, declared later, are gone
    // before either.
    FakeStyleSheetSource source;
    StyleSheetManager manager{source};
    Pane pane;
    std::shared_ptr<StyledWidget> root, bar, label;
};

} // namespace

TEST_F(ManagerTest, BuiltInSheet)
{
    // The length pins the built-in text as a whole; an edit to that text has to change this number
    // too.
    EXPECT_EQ(std::strlen(StyleSheetManager::s_defaultStyleText), 346u);
    // Creating the fixture's manager is enough to make it the engine that widgets ask.
    EXPECT_EQ(&Orvo::Vela::StyleEngine::get(), &manager);
    EXPECT_EQ(color(*bar, "background-color"), 0xFF202020u);
    EXPECT_EQ(color(*label, "background-color"), 0xFFC0C0C0u);
    EXPECT_EQ(color(*label, "background-border-color"), 0xFF808080u);
    EXPECT_EQ(color(*label, "foreground-color"), 0xFF000000u);
    EXPECT_EQ(color(*label, "margin"), 1u); // commented out
    pane.setOver(bar);
    // The same widget and property gave another colour before setOver, so the rule with the state
    // is picked at reading time.
    EXPECT_EQ(color(*bar, "background-color"), 0xFFD0D0D0u);
    // Not in a pane: no rules at all.
    auto loose = std::make_shared<StyledWidget>("Label");
    // The class is the same as that of label, which does get a colour, so the missing pane alone
    // accounts for the fallback value 1.
    EXPECT_EQ(color(*loose, "background-color"), 1u);
    EXPECT_TRUE(manager.collectPropertyRules(*loose, orvo::symbol(std::string("background-color"))).empty());
}

TEST_F(ManagerTest, PrecedenceAsReadersSeeIt)
{
    // For x the weights are Label#label 0x1000001, Label.c:over 0x10101 and Label.c 0x10001, so 3
    // wins although the over rule comes first and applies. For z, Label with weight 1 beats "*"
    // with 0, and bar is left with the "*" rule.
    useSheet("Label.c:over { x: 2 }\n"
             "Label#label { x: 3 }\n"
             "Label.c { x: 1; y: 1 }\n"
             "Label.c { y: 2 }\n"
             "* { z: 0 } Label { z: 1 }\n"
             ".bad { y: 9 }\n");
    label->setStyle("c");
    pane.setOver(label);
    EXPECT_EQ(value(*label, "x"), "i3/0"); // the identifier outweighs class and state
    EXPECT_EQ(value(*label, "y"), "i1/0"); // equal weights: the earlier rule
    EXPECT_EQ(value(*label, "z"), "i1/0");
    EXPECT_EQ(value(*bar, "z"), "i0/0");
    EXPECT_EQ(value(*bar, "x"), "none");
}

TEST_F(ManagerTest, LoadDefault)
{
    // A name that cannot be found is stored and leaves the rules; asking again does nothing.
    EXPECT_FALSE(manager.loadDefault("missing.txt"));
    // The name is kept even though loading failed. That is what turns the next call with this name
    // into a no-op that returns true.
    EXPECT_EQ(manager.getDefaultName(), "missing.txt");
    EXPECT_EQ(color(*bar, "background-color"), 0xFF202020u);
    // The sheet exists from here on, so a second lookup would change the colour of bar. The
    // unchanged colour and the single recorded request show that none takes place.
    source.m_collSheets["missing.txt"] = "Bar { background-color: #123456 }";
    EXPECT_TRUE(manager.loadDefault("missing.txt"));
    EXPECT_EQ(color(*bar, "background-color"), 0xFF202020u);
    EXPECT_EQ(source.m_collRequests, std::vector<std::string>{"missing.txt"});
    // An empty but valid sheet leaves no rules.
    useSheet("");
    EXPECT_TRUE(manager.getDefaultSheet().getRules().empty());
}

TEST_F(ManagerTest, RuleCacheIgnoresAttributesAndIsDroppedPerWidget)
{
    // The first rule depends on an attribute and is used to compare the cached list with the
    // filtered one. The second has two selectors, to see how one rule is stored and how style
    // changes reach the cache.
    useSheet("Label.a[k=v] { x: 1; }\n*.a, *.b { y: 1 }\n");
    label->setStyle("a");
    label->setAttribute("k", "w");
    StyleSheet& sheet = manager.getDefaultSheet();
    const orvo::symbol x("x"), y("y");
    // The cached list holds rules that fit by structure, so this one is in it although k is "w"
    // and the rule wants "v". Attributes are tested only when the rules are collected, which is
    // why the next line gets nothing.
    EXPECT_EQ(sheet.getPropertyCache(*label, x).size(), 1u);
    EXPECT_TRUE(manager.collectPropertyRules(*label, x).empty());
    label->setAttribute("k", "v");
    // Changing the attribute needs no cache drop: the cached entry stays and now passes the
    // attribute test.
    EXPECT_EQ(manager.collectPropertyRules(*label, x).size(), 1u);
    EXPECT_EQ(sheet.getRules(y)->size(), 2u); // one entry per selector
    // The style class change drops the cached lists of the subtree; they are rebuilt on reading.
    EXPECT_EQ(sheet.getPropertyCache(*label, y).size(), 1u);
    // The lists for y were read just before, so stale ones would still be there. With its new
    // class label fits neither selector and its list is empty, while bar now fits *.b.
    bar->setStyle("b");
    label->setStyle("none");
    EXPECT_EQ(sheet.getPropertyCache(*label, y).size(), 0u);
    EXPECT_EQ(value(*bar, "y"), "i1/0");
}

namespace {

// The transferred rules as text: per property name, each entry's selector and value.
std::string transfer(FakeStyleSheetSource& source, const std::string& text)
{
    // The sheet is built from the text directly, with no manager; the source supplies what the
    // text refers to, such as imports.
    StyleSheet sheet(source);
    sheet.createDirect(text);
    std::string out;
    // The outer loop follows the map of property names, the inner one the stored order of entries,
    // so the resulting text also records precedence.
    for (const auto& [name, entries] : sheet.getRules()) {
        for (const StyleSheet::tRuleEntry& entry : entries) {
            out += name.string() + " " + style_test::dumpSelector(entry.first) + " ";
            const Property& p = entry.second;
            // Each get returns null unless the property holds that type, so the chain finds the
            // type by trying, and plain values fall through to dumpValue.
            if (const Orvo::Vela::LazyPicture* picture = p.get<Property::ePicture>())
                out += "picture'" + picture->getName() + "'";
            else if (const Orvo::Vosk::Point* point = p.get<Property::ePoint>())
                out += "point(" + std::to_string(point->x) + "," + std::to_string(point->y) + ")";
            else if (const auto* font = p.get<Property::eFont>()) {
                const auto& r = FakeStyleSheetSource::fontRequest(*font);
                // A font made for another engine adds a suffix, so each expected font line without
                // it also confirms the system font engine.
                out += "font'" + r.name + "' res=" + std::to_string(r.resourceNumber) +
                       " size=" + std::to_string(r.size) + " style=" + std::to_string(r.flags) +
                       (r.engine == Orvo::Mirra::getSystemFontEngine().handle() ? "" : " foreign engine");
            } else
                out += style_test::dumpValue(p.m_value, p.m_eUnit);
            // The unit is printed for each entry: 7, 8 and 9 mark the font, picture and point
            // composites. A plain value shows it twice, as in "i6/0 /0".
            out += " /" + std::to_string(p.m_eUnit) + "\n";
        }
    }
    return out;
}

// Only the lines of the composite names.
std::string composites(FakeStyleSheetSource& source, const std::string& text)
{
    std::string all = transfer(source, text), out;
    size_t start = 0;
    while (start < all.size()) {
        // transfer ends each line with a newline, so the search always succeeds here. The names
        // below carry a trailing space so that "font " does not also take "font-size".
        size_t end = all.find('\n', start);
        std::string line = all.substr(start, end - start + 1);
        for (const char* name :
             {"font ", "picture ", "dye-mask-picture ", "picture-displacement ", "text-displacement "})
            if (line.compare(0, std::strlen(name), name) == 0)
                out += line;
        start = end + 1;
    }
    return out;
}

} // namespace

TEST(StyleTransferTest, CompositeValues)
{
    FakeStyleSheetSource source;
    // A composite appears only when some part of it is set to something other than its default, so
    // font-size 12 gives none and 14 does. A font name takes precedence over font-resid and leaves
    // res=0. The fixed values list top first and left and right last: fixed-top 2 gives 2,0,0,0
    // with resize=1, left 1 and right 2 give 0,0,1,2 with resize=2, and fixed 4 gives resize=3.
    struct Case {
        const char* text;
        const char* composites;
    } cases[] = {
        {"A { x: 1 }", ""},
        {"A { font-size: 12 }", ""},
        {"A { font-size: 14 }", "font A font'' res=1 size=14 style=0 /7\n"},
        {"A { font-size: 14px }", "font A font'' res=1 size=14 style=0 /7\n"},
        {"A { font-size: 50% }", ""},
        {"A { font-size: 14.5 }", ""}, // a float adds nothing
        {"A { font-name: url('a.ttf'); font-resid: 7 }", "font A font'a.ttf' res=0 size=12 style=0 /7\n"},
        {"A { font-family: Sans; font-name: url('b.ttf') }", "font A font'b.ttf' res=0 size=12 style=8 /7\n"},
        {"A { font-family: 3 }", ""}, // a number is no family name
        {"A { font-style: bold; font-style: italic }", "font A font'' res=1 size=12 style=3 /7\n"},
        {"A { font-style: normal }", ""},
        {"A { font-hinting: true; font-style: underline }", "font A font'' res=1 size=12 style=20 /7\n"},
        {"A { font-resid: 3px }", ""},
        {"A { image: no }", "picture A picture'' /8\n"},
        {"A { image: none }", ""},
        {"A { image: url('p.png'); animations: 3; fixed-top: 2 }",
         "picture A picture'p.png frames=3 fixed=2,0,0,0 resize=1' /8\n"},
        {"A { dye-mask: url('d.png'); image: url('p.png'); fixed: 4 }",
         "dye-mask-picture A picture'd.png frames=0 fixed=4,4,4,4 resize=3' /8\n"
         "picture A picture'p.png frames=0 fixed=4,4,4,4 resize=3' /8\n"},
        {"A { image: url('p.png'); fixed-left: 1px; fixed-right: 2; dye-mask-animations: 5 }",
         "picture A picture'p.png frames=0 fixed=0,0,1,2 resize=2' /8\n"},
        {"A { relative-left: 3 }", "picture-displacement A point(3,0) /9\n"},
        {"A { relative-top: 1.5 }", ""},
        {"A { foreground-relative-left: 1; foreground-relative-top: -2px }",
         "text-displacement A point(1,-2) /9\n"},
        {"A, B { font-size: 14 }",
         "font A font'' res=1 size=14 style=0 /7\nfont B font'' res=1 size=14 style=0 /7\n"},
        {"A { picture: 1; image: url('p.png') }",
         "picture A i1/0 /0\npicture A picture'p.png frames=0 fixed=0,0,0,0 resize=0' /8\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composites(source, c.text), c.composites) << c.text;
}

TEST(StyleTransferTest, RulesAreGroupedAndOrderedByWeight)
{
    FakeStyleSheetSource source;
    // The import cannot be found yet; it adds no rules and does not stop the parser from reading
    // C#i after it. The two x values of B have equal weight and keep their written order.
    EXPECT_EQ(
        transfer(source,
                 "* { x: 1; y: 1 }\nA.c { x: 2 }\nB { x: 3; x: 4 }\n@import url('i.txt');\nC#i { x: 6 }"),
        "x C#i i6/0 /0\n"
        "x A.c i2/0 /0\n"
        "x B i3/0 /0\n"
        "x B i4/0 /0\n"
        "x * i1/0 /0\n"
        "y * i1/0 /0\n");
    // With the sheet present, D takes the place of the import statement: it has the same weight as
    // B and E and lands between them.
    source.m_collSheets["i.txt"] = "D { x: 5 }";
    EXPECT_EQ(transfer(source, "B { x: 3 }\n@import url('i.txt');\nE { x: 7 }\nC#i { x: 6 }\nF.c { x: 8 }"),
              "x C#i i6/0 /0\n"
              "x F.c i8/0 /0\n"
              "x B i3/0 /0\n"
              "x D i5/0 /0\n"
              "x E i7/0 /0\n");
}

TEST(StyleTransferTest, RulesByNameFollowEachReplacementAndCopy)
{
    FakeStyleSheetSource source;
    StyleSheet sheet(source);
    const orvo::symbol x("x"), y("y"), z("z");
    sheet.createDirect("A { x: 1; y: 2 }\nB { x: 3 }");
    // An unknown name gives a null pointer, not an empty list, so callers have to test the result
    // before using it.
    ASSERT_NE(sheet.getRules(x), nullptr);
    EXPECT_EQ(sheet.getRules(x)->size(), 2u);
    EXPECT_EQ(sheet.getRules(z), nullptr);

    // A copy answers from its own rules, which outlive the original's replacement.
    const StyleSheet copy(sheet);
    ASSERT_NE(copy.getRules(x), nullptr);
    // Different addresses mean the copy's lookup leads to its own lists. If it still pointed into
    // the original, the replacement below would pull them away.
    EXPECT_NE(copy.getRules(x), sheet.getRules(x));
    sheet.createDirect("C { z: 4 }");
    EXPECT_EQ(copy.getRules(x)->size(), 2u);
    EXPECT_EQ(copy.getRules(y)->size(), 1u);

    // The replaced sheet knows only its new names.
    EXPECT_EQ(sheet.getRules(x), nullptr);
    EXPECT_EQ(sheet.getRules(y), nullptr);
    ASSERT_NE(sheet.getRules(z), nullptr);
    // The lookup by name hands out the very entries stored in the rule map, not a duplicate, and
    // was rebuilt along with them.
    EXPECT_EQ(&sheet.getRules(z)->front(), &sheet.getRules().at(z).front());
}
