// Bar: packing with spacing, the flexible child, the extent and breadth rules and the automatic
// sizes inside a laid-out pane.
#include <Vela/Bar.h>

#include <regex>

#include "WidgetTestSupport.h"

using namespace VelaTest;
using Orvo::Vela::Bar;
using Orvo::Vela::eWidgetAlignment;
using Orvo::Vela::kAlignBottom;
using Orvo::Vela::kAlignLeft;
using Orvo::Vela::kAlignRight;
using Orvo::Vela::kAlignTop;
using Orvo::Vela::Margin;

namespace {

// The spacing comes from the style sheet; application panels derived from Bar may set it too.
class TestBar : public Bar {
public:
    using Bar::m_iSpacing;
    using Bar::m_outerMargin;
    using Bar::m_ptMaxSize;
    using Bar::m_ptMinSize;
};

std::shared_ptr<TestBar> makeBar(eWidgetAlignment direction, int spacing = 0, Margin margin = {})
{
    auto bar = std::make_shared<TestBar>();
    bar->style(direction, nullptr);
    bar->m_iSpacing = spacing;
    bar->setMargin(margin);
    return bar;
}

std::shared_ptr<TestBar> addBar(Widget& parent, const std::string& name, eWidgetAlignment direction,
                                int spacing = 0, Margin margin = {})
{
    auto bar = std::make_shared<TestBar>();
    parent.insertChildWidget(bar, name);
    bar->style(direction, nullptr);
    bar->m_iSpacing = spacing;
    bar->setMargin(margin);
    return bar;
}

// A child of the given size and outer margin.
std::shared_ptr<TestWidget> addSized(Widget& parent, const std::string& name, Point size, Margin outer = {})
{
    auto w = makeWidget();
    parent.insertChildWidget(w, name);
    w->setSize(size);
    w->m_outerMargin = outer;
    return w;
}

Rect rectOf(const Widget& w)
{
    return Rect{w.getPos().x, w.getPos().y, w.getPos().x + w.getSize().x, w.getPos().y + w.getSize().y};
}

} // namespace

TEST(Bar, NewBarAndStyle)
{
    auto bar = std::make_shared<Bar>();
    EXPECT_EQ(bar->getDirection(), kAlignTop);
    EXPECT_EQ(bar->getFlex(), -1);
    EXPECT_EQ(bar->getSpacing(), 0);
    EXPECT_FALSE(bar->hasPaintFunctor());
    EXPECT_TRUE(bar->getClass() == "Bar");

    bar->style(kAlignLeft, "Panel");
    EXPECT_EQ(bar->getDirection(), kAlignLeft);
    EXPECT_TRUE(bar->isHorizontal());
    EXPECT_TRUE(bar->hasPaintFunctor());
    EXPECT_EQ(bar->getStyle(), "Panel");
    EXPECT_EQ(bar->getMinSize(), (Point{18, 18}));
    EXPECT_EQ(bar->getSize(), (Point{18, 18}));
    EXPECT_TRUE(bar->hasFlags(Widget::kFlagStyleChanged));
}

// Each direction packs from its own edge, inside the margin, with the spacing between neighbours
// and each child's outer margin around it; the breadth is the Bar's inner breadth.
TEST(Bar, PacksFromEachEdge)
{
    struct Row {
        eWidgetAlignment direction;
        Rect a, b, c;
    };
    // Bar 100 x 60, margin (0, 0, 4, 5): inner 96 x 55; spacing 4; children 10 x 8, 20 x 6 with
    // outer margin (1, 2, 3, 4), and 5 x 7.
    const Row rows[] = {
        {kAlignLeft, {0, 0, 10, 55}, {15, 2, 35, 51}, {42, 0, 47, 55}},
        {kAlignRight, {86, 0, 96, 55}, {59, 2, 79, 51}, {49, 0, 54, 55}},
        {kAlignTop, {0, 0, 96, 8}, {1, 14, 93, 20}, {0, 28, 96, 35}},
        {kAlignBottom, {0, 47, 96, 55}, {1, 33, 93, 39}, {0, 20, 96, 27}},
    };
    for (const Row& row : rows) {
        PaneFixture f;
        auto bar = addBar(*f.root, "bar", row.direction, 4, Margin{0, 0, 4, 5});
        bar->setSize(Point{100, 60});
        auto a = addSized(*bar, "a", Point{10, 8});
        auto b = addSized(*bar, "b", Point{20, 6}, Margin{1, 2, 3, 4});
        auto c = addSized(*bar, "c", Point{5, 7});
        runUpdate(f.pane);
        EXPECT_EQ(rectOf(*a), row.a) << row.direction;
        EXPECT_EQ(rectOf(*b), row.b) << row.direction;
        EXPECT_EQ(rectOf(*c), row.c) << row.direction;
    }
}

// n visible packed children contribute n - 1 gaps; hidden children keep their place in the
// packing but not in the extent, inactive and non-aligned ones take part in neither.
TEST(Bar, Extent)
{
    struct Row {
        int children;
        int expected; // without margins
    };
    // Children of length 10, 20, 30, 40, each with outer margins 1 and 2 along the axis.
    const Row rows[] = {{2, 13 + 23 + 4}, {3, 13 + 23 + 33 + 8}, {4, 13 + 23 + 33 + 43 + 12}};
    for (eWidgetAlignment direction : {kAlignLeft, kAlignTop}) {
        const bool horizontal = direction == kAlignLeft;
        for (const Row& row : rows) {
            auto bar = makeBar(direction, 4, Margin{5, 6, 7, 8});
            for (int i = 0; i < row.children; ++i) {
                const int length = 10 * (i + 1);
                addSized(*bar, "c" + std::to_string(i), horizontal ? Point{length, 3} : Point{3, length},
                         horizontal ? Margin{1, 0, 2, 0} : Margin{0, 1, 0, 2});
            }
            auto hidden = addSized(*bar, "hidden", Point{50, 50});
            hidden->setVisible(false);
            auto inactive = addSized(*bar, "inactive", Point{50, 50});
            inactive->setActive(false);
            auto unaligned = addSized(*bar, "unaligned", Point{50, 50});
            unaligned->setNoAlign(true);
            EXPECT_EQ(bar->getExtent(false), row.expected) << row.children << " " << direction;
            EXPECT_EQ(bar->getExtent(true), row.expected + (horizontal ? 12 : 14)) << row.children;
        }
    }
}

TEST(Bar, ExtentOfEmptyBarAndUnknownDirection)
{
    auto bar = std::make_shared<TestBar>(); // unstyled: no minimum size
    bar->m_iSpacing = 4;
    bar->setMargin(Margin{1, 2, 3, 4});
    bar->setSize(Point{40, 40});
    EXPECT_EQ(bar->getExtent(true), 2 + 4 - 4);
    bar->setLengthByExtent();
    EXPECT_EQ(bar->getSize(), (Point{40, 2})); // shorter than its own margins
    bar->setBreadthMax();
    EXPECT_EQ(bar->getSize(), (Point{4, 2}));

    auto odd = std::make_shared<TestBar>();
    odd->style(static_cast<eWidgetAlignment>(2), nullptr);
    addSized(*odd, "a", Point{10, 10});
    odd->setSize(Point{30, 30});
    EXPECT_EQ(odd->getExtent(true), 0);
    odd->setLengthByExtent();
    EXPECT_EQ(odd->getSize(), (Point{30, 30}));
    odd->setBreadthMax(); // any other direction sets the width
    EXPECT_EQ(odd->getSize(), (Point{18, 30}));
}

// The breadth children are every active child, whether visible or aligned or not; a negative
// extent (negative outer margins) never counts as the broadest.
TEST(Bar, BreadthMax)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int, Margin>> children; // breadth and outer margin
        int expected;                                 // breadth without the Bar's margins
    };
    const Row rows[] = {
        {"widest wins", {{10, {}}, {30, Margin{0, 2, 0, 3}}, {20, {}}}, 35},
        {"no children", {}, 0},
        {"negative extent", {{10, {}}, {5, Margin{-40, -40, -40, -40}}}, 10},
        {"only negative", {{5, Margin{-40, -40, -40, -40}}}, 0},
    };
    for (eWidgetAlignment direction : {kAlignLeft, kAlignBottom}) {
        const bool horizontal = direction == kAlignLeft;
        for (const Row& row : rows) {
            auto bar = std::make_shared<TestBar>();
            bar->style(direction, nullptr);
            bar->m_ptMinSize = Point{};
            bar->setMargin(Margin{1, 2, 3, 4});
            bar->setSize(Point{70, 70});
            int i = 0;
            for (const auto& [breadth, outer] : row.children) {
                Margin o = outer;
                if (!horizontal) // the same margins across the vertical axis
                    o = Margin{outer.top, outer.left, outer.bottom, outer.right};
                addSized(*bar, "c" + std::to_string(i++), horizontal ? Point{9, breadth} : Point{breadth, 9},
                         o);
            }
            bar->setBreadthMax();
            const Point expected =
                horizontal ? Point{70, row.expected + 2 + 4} : Point{row.expected + 1 + 3, 70};
            EXPECT_EQ(bar->getSize(), expected) << row.name << " " << direction;
        }
    }
    auto bar = std::make_shared<TestBar>();
    bar->style(kAlignLeft, nullptr);
    bar->m_ptMinSize = Point{};
    auto hidden = addSized(*bar, "hidden", Point{5, 40});
    hidden->setVisible(false);
    auto unaligned = addSized(*bar, "unaligned", Point{5, 50});
    unaligned->setNoAlign(true);
    auto inactive = addSized(*bar, "inactive", Point{5, 90});
    inactive->setActive(false);
    bar->setBreadthMax();
    EXPECT_EQ(bar->getSize().y, 50);
}

// The flexible child gets the inner length that the other packed children leave, after its own
// outer margins; hidden children count as packed, invalid indexes are ignored.
TEST(Bar, FlexibleChild)
{
    struct Row {
        eWidgetAlignment direction;
        int flex;
        int expected; // the length of child 1 after layout
    };
    // Bar length 100, margins 2 and 4 along the axis, spacing 4. Children: 10, flex candidate 20
    // with outer margins 1 and 3, 5 (hidden), and 7 with outer margins 2 and 2.
    // taken = (10 + 4) + (5 + 4) + (7 + 4 + 4) = 38: flex = 100 - 6 - 38 - 4 = 52.
    const Row rows[] = {
        {kAlignLeft, 1, 52},  {kAlignRight, 1, 52}, {kAlignTop, 1, 52},  {kAlignBottom, 1, 52},
        {kAlignLeft, -1, 20}, {kAlignLeft, 4, 20},  {kAlignLeft, 5, 20}, {kAlignLeft, -7, 20},
    };
    for (const Row& row : rows) {
        const bool horizontal = row.direction == kAlignLeft || row.direction == kAlignRight;
        auto axis = [&](int along, int across) {
            return horizontal ? Point{along, across} : Point{across, along};
        };
        auto margins = [&](int before, int after) {
            return horizontal ? Margin{before, 0, after, 0} : Margin{0, before, 0, after};
        };
        PaneFixture f(Point{300, 300});
        auto bar = addBar(*f.root, "bar", row.direction, 4, margins(2, 4));
        bar->setSize(axis(100, 50));
        addSized(*bar, "a", axis(10, 5));
        auto flex = addSized(*bar, "flex", axis(20, 5), margins(1, 3));
        auto hidden = addSized(*bar, "hidden", axis(5, 5));
        hidden->setVisible(false);
        addSized(*bar, "d", axis(7, 5), margins(2, 2));
        bar->setFlex(row.flex);
        runUpdate(f.pane);
        EXPECT_EQ(horizontal ? flex->getSize().x : flex->getSize().y, row.expected)
            << row.direction << " flex " << row.flex;
    }
}

TEST(Bar, FlexibleChildWithoutRoomTakesItsMinimum)
{
    PaneFixture f;
    auto bar = addBar(*f.root, "bar", kAlignLeft);
    bar->setSize(Point{40, 20});
    addSized(*bar, "a", Point{30, 5});
    auto flex = addSized(*bar, "flex", Point{20, 5});
    addSized(*bar, "b", Point{30, 5});
    bar->setFlex(1);
    runUpdate(f.pane);
    EXPECT_EQ(flex->getSize().x, 0);
    flex->m_ptMinSize = Point{6, 0};
    bar->setAlign();
    runUpdate(f.pane);
    EXPECT_EQ(flex->getSize().x, 6);
}

// A length-by-extent Bar keeps the length it takes from its children when its parent packs it;
// a plain one gets the parent's inner breadth.
TEST(Bar, LengthByExtentInsideAPackingParent)
{
    for (bool byExtent : {true, false}) {
        PaneFixture f(Point{300, 200});
        auto column = addBar(*f.root, "column", kAlignTop, 0, Margin{5, 5, 5, 5});
        column->setSize(Point{200, 150});
        auto row = addBar(*column, "row", kAlignLeft, 3);
        if (byExtent)
            row->styleLengthByExtent();
        addSized(*row, "a", Point{10, 10});
        addSized(*row, "b", Point{20, 10}, Margin{1, 0, 1, 0});
        runUpdate(f.pane);
        EXPECT_EQ(row->getSize().x, byExtent ? 10 + 3 + 22 : 190) << byExtent;
        EXPECT_TRUE(row->isLengthByExtent() == byExtent);
    }
}

// Breadth fitted before and after the arrangement, length after it; the Bar's margins included.
TEST(Bar, BreadthAndLengthFromChildren)
{
    PaneFixture f(Point{300, 200});
    auto bar = addBar(*f.root, "bar", kAlignTop, 2, Margin{1, 2, 3, 4});
    bar->styleBreathMaxAndLengthByExtent();
    auto a = addSized(*bar, "a", Point{40, 10});
    auto b = addSized(*bar, "b", Point{60, 20}, Margin{5, 0, 5, 0});
    runUpdate(f.pane);
    EXPECT_EQ(bar->getSize(), (Point{1 + 70 + 3, 2 + 10 + 2 + 20 + 4}));
    // The arrangement gives each child the inner breadth, which the breadth then follows.
    EXPECT_EQ(a->getSize(), (Point{70, 10}));
    EXPECT_EQ(b->getSize(), (Point{60, 20}));

    // A larger child later: the next layout grows both sizes.
    b->setSize(Point{80, 30});
    runUpdate(f.pane);
    EXPECT_EQ(bar->getSize(), (Point{1 + 90 + 3, 2 + 10 + 2 + 30 + 4}));
}

// The three automatic-size styles and what each leaves installed.
TEST(Bar, AutomaticSizeStylesCombine)
{
    struct Row {
        const char* name;
        std::function<void(Bar&)> apply;
        bool lengthByExtent;
        Point expected; // a horizontal Bar of 100 x 100 with children 10 x 30 and 20 x 40
    };
    const Row rows[] = {
        {"breadth", [](Bar& b) { b.styleBreadthMax(); }, false, {100, 40}},
        {"length", [](Bar& b) { b.styleLengthByExtent(); }, true, {30, 100}},
        {"both", [](Bar& b) { b.styleBreathMaxAndLengthByExtent(); }, true, {30, 40}},
        {"length then breadth", [](Bar& b) { b.styleLengthByExtent().styleBreadthMax(); }, false, {100, 40}},
        {"breadth then length", [](Bar& b) { b.styleBreadthMax().styleLengthByExtent(); }, true, {30, 40}},
    };
    for (const Row& row : rows) {
        PaneFixture f(Point{300, 200});
        auto bar = addBar(*f.root, "bar", kAlignLeft);
        bar->setSize(Point{100, 100});
        row.apply(*bar);
        addSized(*bar, "a", Point{10, 30});
        addSized(*bar, "b", Point{20, 40});
        runUpdate(f.pane);
        EXPECT_EQ(bar->getSize(), row.expected) << row.name;
        EXPECT_EQ(bar->isLengthByExtent(), row.lengthByExtent) << row.name;
    }
}

// --- Style sheet ---------------------------------------------------------------------------------

#include <Vela/StyleSheetErrorsLogSource.h>

#include "StyledPaneFixture.h"

namespace {

using Orvo::Vela::StyleSheetErrorsLogSource;

// Collects the library's error lines while it lives.
struct ErrorLog {
    ErrorLog()
    {
        StyleSheetErrorsLogSource::m_logSinks.push_back(
            [this](const std::string& line) { lines.push_back(line); });
    }
    ~ErrorLog() { StyleSheetErrorsLogSource::m_logSinks.pop_back(); }
    std::vector<std::string> lines;
};

} // namespace

// The spacing comes from the sheet; "isHorizontal" tells the two kinds of Bar apart in selectors.
TEST(Bar, SpacingFromTheStyleSheet)
{
    StyledPane f("vela-bar-spacing");
    f.useSheet("Bar { spacing: 3; }\nBar[isHorizontal=true] { spacing: 7; }\nBar#root { spacing: 1; }");
    auto row = std::make_shared<Bar>();
    f.root->insertChildWidget(row, "row");
    row->style(kAlignRight, nullptr);
    auto column = std::make_shared<Bar>();
    f.root->insertChildWidget(column, "column");
    column->style(kAlignBottom, nullptr);
    f.update();
    EXPECT_EQ(f.root->getSpacing(), 1);
    EXPECT_EQ(row->getSpacing(), 7);
    EXPECT_EQ(column->getSpacing(), 3);
    EXPECT_EQ(column->getPos().y, row->getSize().y + 1);

    // A spacing no rule gives stays as it was.
    f.useSheet("Bar#row { margin: 1; }");
    f.update();
    EXPECT_EQ(row->getSpacing(), 7);
    EXPECT_EQ(row->getMargin().left, 1);
}

// Sizes the sheet gives to a Bar that computes them itself are reported; the computed size still
// goes through the limits the sheet sets.
TEST(Bar, LayoutContradictionsAreLogged)
{
    struct Row {
        const char* sheet;
        std::function<void(Bar&)> setup;
        std::vector<std::string> lines;
        Point size; // children 10 x 8 and 20 x 6
    };
    const Row rows[] = {
        {"Bar#row { height: 30; }\n",
         [](Bar& b) { b.styleBreadthMax(); },
         {"Layout contradiction - height of Bar row is given at line 1 of the stylesheet but also computed "
          "automatically by styleBreadthXXX!!!"},
         {18, 30}},
        {"Bar#row { width: 50; }\n",
         [](Bar& b) { b.styleLengthByExtent(); },
         {"Layout contradiction - width of Bar row is given at line 1 of the stylesheet but also computed "
          "automatically by styleLengthXXX!!!"},
         {50, 18}},
        {"\n\nBar#row { max-width: 12; }\n",
         [](Bar& b) {
             b.styleLengthByExtent();
             b.setFlex(5);
         },
         {" Layout contradiction - Bar row has a flexible element, but is also computed automatically by "
          "styleLengthXXX!!!"},
         {12, 18}}, // the sheet's maximum wins over the minimum
        {"Bar#row { width: 50; height: 30; }\n", [](Bar& b) { b.setFlex(1); }, {}, {50, 30}},
        {"Bar#row { height: 9; }\n", [](Bar& b) { b.styleLengthByExtent(); }, {}, {30, 9}},
        {"Bar#row { height: 30; }\nBar#row:over { width: 50; }\n",
         [](Bar& b) { b.styleBreathMaxAndLengthByExtent(); },
         {"Layout contradiction - height of Bar row is given at line 1 of the stylesheet but also computed "
          "automatically by styleBreadthXXX!!!",
          "Layout contradiction - width of Bar row is given at line 2 of the stylesheet but also computed "
          "automatically by styleLengthXXX!!!"},
         {30, 30}},
    };
    for (const Row& row : rows) {
        StyledPane f("vela-bar-contradiction");
        ErrorLog log;
        f.useSheet(row.sheet);
        auto bar = std::make_shared<TestBar>();
        f.root->insertChildWidget(bar, "row");
        bar->style(kAlignLeft, nullptr);
        bar->setNoAlign(true);
        addSized(*bar, "a", Point{10, 8});
        addSized(*bar, "b", Point{20, 6});
        row.setup(*bar);
        f.update();
        std::vector<std::string> lines;
        for (const std::string& line : log.lines) // the sheet's own source name aside
            lines.push_back(std::regex_replace(line, std::regex(" at line [^:]*:"), " at line "));
        EXPECT_EQ(lines, row.lines) << row.sheet;
        EXPECT_EQ(bar->getSize(), row.size) << row.sheet;
    }
}
