// Selector matching against a small widget tree, and selector weights.
#include <gtest/gtest.h>

#include <Vela/Pane.h>

#include "StyleTestWidgets.h"

using Orvo::Vela::Pane;
using Orvo::Vela::Selector;
using Orvo::Vela::Widget;
using style_test::add;
using style_test::parseSelector;
using style_test::StyledWidget;

namespace {

// root:Bar
//   panel:Panel.box
//     inner:Bar<X>
//       label:Label.big [k=abc]
//     btnChannelSetup:Button
//   a:Alpha
//     b1:Beta
//       b2:Beta
//         c:Gamma [getId=fake]
struct SelectorTree : testing::Test {
    // The tree grows from the root down, because add inserts each widget into a parent that must
    // already exist. No pane is involved yet, which the States test relies on for its first two
    // checks.
    SelectorTree()
    {
        root = std::make_shared<StyledWidget>("Bar");
        panel = add(*root, "Panel", "panel");
        panel->setStyle("box");
        inner = add(*panel, "Bar<X>", "inner");
        label = add(*inner, "Label", "label");
        label->setStyle("big");
        label->setAttribute("k", "abc");
        button = add(*panel, "Button", "btnChannelSetup");
        auto a = add(*root, "Alpha", "a");
        auto b1 = add(*a, "Beta", "b1");
        auto b2 = add(*b1, "Beta", "b2");
        c = add(*b2, "Gamma", "c");
        c->setAttribute("getId", "fake");
    }

    // The widgets a, b1 and b2 have no field here. They stay reachable as ancestors of c only
    // through the tree itself, and the Alpha and Beta selectors depend on that.
    std::shared_ptr<StyledWidget> root, panel, inner, label, button, c;
};

} // namespace

TEST_F(SelectorTree, StructureAndAttributes)
{
    // Each row is matched twice, with and without its bracketed conditions. Conditions can only
    // narrow a match, so withAttributes is never true where structural is false. For example,
    // Label[k=ABC] fits label by structure but fails with attributes, since its k is "abc" and the
    // comparison respects case.
    struct Case {
        const char* selector;
        // A plain pointer is enough, because the fixture's shared pointers outlive the table.
        Widget* widget;
        bool structural; // without attribute conditions
        bool withAttributes;
    } cases[] = {
        {"*", root.get(), true, true},
        {"*", label.get(), true, true},
        {"Bar", inner.get(), true, true}, // "Bar" matches "Bar<X>"
        {"Bar<X>", root.get(), false, false},
        {"Bar<X>", inner.get(), true, true},
        {"Ba", root.get(), false, false},
        {"Label.big", label.get(), true, true},
        {"Label.small", label.get(), false, false},
        {"Label#label", label.get(), true, true},
        {"Label#other", label.get(), false, false},
        {"Bar Label", label.get(), true, true},
        {"Panel Label", label.get(), true, true},
        {"Panel::Label", label.get(), false, false},
        {"Bar::Label", label.get(), true, true},
        {"Panel.box::Bar::Label", label.get(), true, true},
        {"Button Label", label.get(), false, false},
        // The retry finds the outer Beta whose parent is an Alpha.
        {"Alpha::Beta Gamma", c.get(), true, true},
        {"Alpha::Beta::Gamma", c.get(), false, false},
        {"Label[k=abc]", label.get(), true, true},
        {"Label[k=ABC]", label.get(), true, false},
        {"Label[x=abc]", label.get(), true, false},
        {"Label[k^=ab][k$=bc][k*=b]", label.get(), true, true},
        {"Label[k^=bc]", label.get(), true, false},
        {"Label[k$=ab]", label.get(), true, false},
        {"Label[k*=x]", label.get(), true, false},
        {"Label[k!=abc]", label.get(), true, false},
        {"Label[k!=xyz]", label.get(), true, true},
        {"Button[k!=xyz]", button.get(), true, false}, // no such attribute
        {"Panel[k=abc] Label", label.get(), true, false},
        {"Bar[getClass=Bar] Label", label.get(), true, true},
        {"*[getId=btnChannelSetup]", button.get(), true, true},
        {"*[getStyle=box]", panel.get(), true, true},
        {"*[getClass^=Bar]", inner.get(), true, true},
        {"Gamma[getId=c]", c.get(), true, false}, // its own attribute hides the built-in
        {"Gamma[getId=fake]", c.get(), true, true},
        {"Label[isHorizontal=true]", label.get(), true, false},
        {"Label[isHorizontal=maybe]", label.get(), true, false},
    };
    // A space accepts an ancestor at any depth, while "::" demands the direct parent. So "Panel
    // Label" matches label although inner lies between them, and "Panel::Label" does not.
    // "Alpha::Beta::Gamma" fails on c because its parent b2 sits below b1, not below an Alpha.
    for (const Case& t : cases) {
        Selector selector = parseSelector(t.selector);
        EXPECT_EQ(selector.doesWidgetApply(*t.widget, false), t.structural)
            << t.selector << " on " << t.widget->getId();
        EXPECT_EQ(selector.doesWidgetApply(*t.widget, true), t.withAttributes)
            << t.selector << " on " << t.widget->getId();
    }
}

TEST_F(SelectorTree, States)
{
    // Without a pane a widget is never over; with one it is when the pane says so.
    EXPECT_TRUE(parseSelector("Label:!over").m_states.doesApply(*label));
    // Both checks must run before the pane takes the root, since they cover a widget that has no
    // pane to ask.
    EXPECT_FALSE(parseSelector("Label:over").m_states.doesApply(*label));
    Pane pane;
    pane.setRoot(root, "root");
    pane.setOver(label);
    EXPECT_TRUE(parseSelector("Label:over").m_states.doesApply(*label));
    EXPECT_FALSE(parseSelector("Label:!over").m_states.doesApply(*label));
    // All conditions in the list have to hold together; this is also the state of a widget that
    // nobody has touched apart from being under the pointer.
    EXPECT_TRUE(
        parseSelector("Label:enabled:!selected:!down:!focus:!input:!dormant").m_states.doesApply(*label));
    label->setSelected(true);
    label->setEnabled(false);
    // The same label now fails ":enabled" and passes ":!enabled", so states are read from the
    // widget at each call and not fixed when the selector is parsed.
    EXPECT_TRUE(parseSelector("Label:selected:!enabled").m_states.doesApply(*label));
    EXPECT_FALSE(parseSelector("Label:enabled").m_states.doesApply(*label));
    // An unknown state name sets no condition at all.
    Selector unknown = parseSelector("Label:hovered");
    // Every slot is checked, so a misspelt state that ended up setting some other condition would
    // show here.
    for (int condition : unknown.m_states.m_conditions)
        EXPECT_EQ(condition, Orvo::Vela::StateSelector::eNoCondition);
}

TEST(SelectorWeightTest, WeightsAndOrder)
{
    // The expected weights add up per part: 1 for each class name, 0x10 for each attribute, 0x100
    // for each state, 0x10000 for a style class and 0x1000000 for an identifier. Two conditions on
    // the same attribute count once, so A[x=a][x^=a] is 1 + 0x10 = 0x11, while x and y together
    // give 0x21.
    struct Case {
        const char* selector;
        uint32_t weight;
    } cases[] = {
        {"*", 0},
        {"Bar", 1},
        {"Bar<T>", 1},
        {"*.class", 0x10000},
        {"*#id", 0x1000000},
        {"*.class:over", 0x10100},
        {"*:over:!enabled", 0x200},
        {"A[x=a][x^=a]", 0x11},
        {"A[x=a][y=b]", 0x21},
        {"A B::C.c", 0x10003},
        {"A[x=a]:over B", 0x12}, // states of an ancestor are dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSelector(c.selector).weight(), c.weight) << c.selector;
    // The heavier selector compares as less and so sorts to the front: 0x1000000 comes before
    // 0x10100. Equal weights are less in neither direction, which leaves their order to the sheet.
    EXPECT_TRUE(parseSelector("*#id") < parseSelector("*.class:over"));
    EXPECT_FALSE(parseSelector("Bar") < parseSelector("Label"));
    EXPECT_FALSE(parseSelector("Label") < parseSelector("Bar"));
}
