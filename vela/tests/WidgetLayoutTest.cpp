// Widget geometry: size limits, coordinates and clipping, packing, the layout passes and the hit
// test.
#include "WidgetTestSupport.h"

using namespace VelaTest;
using Orvo::Mirra::MouseEventData;
using Orvo::Vela::Margin;

namespace {

Widget* hitAt(Pane& pane, Point p)
{
    MouseEventData e;
    e.point = p;
    return pane.filterMouseEventAndLocateTarget(Orvo::Mirra::kEventMouseMoved, &e).second.get();
}

} // namespace

TEST(WidgetLayout, SizeLimits)
{
    struct Row {
        Point min, max, request, expected;
    };
    const Row rows[] = {
        {{20, 20}, {0, 0}, {5, 50}, {20, 50}},
        {{0, 0}, {30, 0}, {100, 50}, {30, 50}},
        {{50, 50}, {30, 30}, {10, 100}, {30, 30}}, // the maximum wins over a larger minimum
        {{0, 0}, {0, 0}, {-5, -1}, {0, 0}},
    };
    for (const Row& row : rows) {
        auto w = makeWidget();
        w->m_ptMinSize = row.min;
        w->m_ptMaxSize = row.max;
        w->setSize(row.request);
        EXPECT_EQ(w->getSize(), row.expected) << row.request.x << "," << row.request.y;
    }
}

TEST(WidgetLayout, UnchangedSizeRequestsNothing)
{
    PaneFixture f;
    auto w = addChild(*f.root, "w", Rect{0, 0, 10, 10});
    runUpdate(f.pane);
    EXPECT_EQ(f.pane.getPendingUpdate(), 0u);
    w->setSize(Point{10, 10});
    w->setPos(Point{0, 0});
    w->setMargin(Margin{});
    EXPECT_EQ(f.pane.getPendingUpdate(), 0u);
    w->setSize(Point{11, 10});
    EXPECT_EQ(f.pane.getPendingUpdate(), 3u);
}

TEST(WidgetLayout, CoordinatesAndClipping)
{
    PaneFixture f;
    f.root->setPos(Point{30, 40}); // ignored for the root
    auto parent = addChild(*f.root, "parent", Rect{10, 20, 110, 70});
    parent->setMargin(Margin{5, 6, 7, 8});
    auto child = addChild(*parent, "child", Rect{0, 0, 200, 200});
    runUpdate(f.pane);
    EXPECT_EQ(f.root->getAbsPos(), (Point{0, 0}));
    EXPECT_EQ(parent->getAbsPos(), (Point{10, 20}));
    EXPECT_EQ(child->getAbsPos(), (Point{15, 26}));
    // Cut 7 pixels before the parent's right edge and 8 before its bottom edge.
    EXPECT_EQ(child->getClipRect(), (Rect{15, 26, 103, 62}));
    EXPECT_EQ(child->getTranslatedLocalToWindow(Point{1, 2}), (Point{16, 28}));

    // Moving the parent recomputes the child's clip rectangle in the same pass.
    parent->setPos(Point{20, 20});
    runUpdate(f.pane);
    EXPECT_EQ(child->getClipRect(), (Rect{25, 26, 113, 62}));

    // A child wholly outside its parent's inner area has an empty clip rectangle.
    child->setPos(Point{500, 0});
    runUpdate(f.pane);
    EXPECT_TRUE(child->getClipRect().isEmpty());
}

// Packing in each direction: two children 10 and 20 wide (or high) with outer margins (1, 1, 1, 1)
// and spacing 2 in a 100 by 50 widget with margin (0, 4, 0, 0).
TEST(WidgetLayout, PackingInEachDirection)
{
    struct Row {
        Orvo::Vela::eWidgetAlignment direction;
        Point first, second;
        Point firstSize, secondSize;
    };
    const Row rows[] = {
        // left: run + l, t; the height follows the inner height 46 - b - t.
        {Orvo::Vela::kAlignLeft, {1, 1}, {15, 1}, {10, 44}, {20, 44}},
        // right starts at width - right margin: 100 - 10 - 1 = 89, then 89 - 1 - 2 - 20 - 1 = 65.
        {Orvo::Vela::kAlignRight, {89, 1}, {65, 1}, {10, 44}, {20, 44}},
        // top: l, run + t; the width follows the inner width 100 - r - l.
        {Orvo::Vela::kAlignTop, {1, 1}, {1, 15}, {98, 10}, {98, 20}},
        // bottom starts at height - bottom margin (the top margin is not taken off): 50 - 10 - 1.
        {Orvo::Vela::kAlignBottom, {1, 39}, {1, 15}, {98, 10}, {98, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.direction);
        PaneFixture f;
        auto box = addChild(*f.root, "box", Rect{0, 0, 100, 50});
        box->setMargin(Margin{0, 4, 0, 0});
        const bool horizontal = Orvo::Vela::isHorizontalAlignment(row.direction);
        auto a = addChild(*box, "a", horizontal ? Rect{0, 0, 10, 5} : Rect{0, 0, 5, 10});
        auto b = addChild(*box, "b", horizontal ? Rect{0, 0, 20, 5} : Rect{0, 0, 5, 20});
        a->m_outerMargin = Margin{1, 1, 1, 1};
        b->m_outerMargin = Margin{1, 1, 1, 1};
        box->fnOnAlign = [&](TestWidget& w) { w.arrangeChilds(row.direction, 2); };
        runUpdate(f.pane);
        EXPECT_EQ(a->getPos(), row.first);
        EXPECT_EQ(b->getPos(), row.second);
        EXPECT_EQ(a->getSize(), row.firstSize);
        EXPECT_EQ(b->getSize(), row.secondSize);
    }
}

TEST(WidgetLayout, BottomPackingIgnoresTheTopMargin)
{
    PaneFixture f;
    auto box = addChild(*f.root, "box", Rect{0, 0, 100, 50});
    box->setMargin(Margin{0, 4, 0, 0});
    auto a = addChild(*box, "a", Rect{0, 0, 5, 10});
    box->fnOnAlign = [](TestWidget& w) { w.arrangeChilds(Orvo::Vela::kAlignBottom, 0); };
    runUpdate(f.pane);
    EXPECT_EQ(a->getPos().y, 40);
    // Relative to the content origin 4 pixels down: the lower edge lies at 54 from the top.
    EXPECT_EQ(a->getAbsPos().y + a->getSize().y - box->getAbsPos().y, 54);
}

TEST(WidgetLayout, PackingSkipsUnarrangedChildren)
{
    PaneFixture f;
    auto box = addChild(*f.root, "box", Rect{0, 0, 100, 50});
    auto noAlign = addChild(*box, "noAlign", Rect{70, 0, 80, 5});
    noAlign->setNoAlign(true);
    auto inactive = addChild(*box, "inactive", Rect{60, 0, 65, 5});
    inactive->setActive(false);
    auto floating = addChild(*box, "floating", Rect{50, 0, 55, 5});
    floating->m_bFloating = true;
    auto hidden = addChild(*box, "hidden", Rect{0, 0, 10, 5});
    hidden->setVisible(false);
    auto shown = addChild(*box, "shown", Rect{0, 0, 10, 5});
    box->fnOnAlign = [](TestWidget& w) { w.arrangeChilds(Orvo::Vela::kAlignLeft, 0); };
    runUpdate(f.pane);
    EXPECT_EQ(noAlign->getPos(), (Point{70, 0}));
    EXPECT_EQ(inactive->getPos(), (Point{60, 0}));
    EXPECT_EQ(floating->getPos(), (Point{50, 0}));
    EXPECT_EQ(hidden->getPos(), (Point{0, 0})); // keeps its place
    EXPECT_EQ(shown->getPos(), (Point{10, 0}));
    // A direction outside the four packs nothing.
    box->fnOnAlign = [](TestWidget& w) { w.arrangeChilds(static_cast<Orvo::Vela::eWidgetAlignment>(2), 0); };
    box->setAlign();
    runUpdate(f.pane);
    EXPECT_EQ(shown->getPos(), (Point{10, 0}));
}

// A layout that requests another layout on every pass stops after five passes per update; what
// the fifth pass requested is dropped.
TEST(WidgetLayout, FivePassesPerUpdate)
{
    PaneFixture f;
    auto w = addChild(*f.root, "w", Rect{0, 0, 10, 10});
    runUpdate(f.pane);
    int passes = 0;
    f.root->fnOnChildsAligned = [&](TestWidget& root) {
        ++passes;
        root.setAlign();
    };
    f.root->setAlign();
    runUpdate(f.pane);
    EXPECT_EQ(passes, 5);
    EXPECT_EQ(f.pane.getPendingUpdate(), 0u);
    runUpdate(f.pane);
    EXPECT_EQ(passes, 5);

    // A chain that settles runs only the passes it needs: the child's growth re-aligns the root.
    f.root->fnOnChildsAligned = [&](TestWidget&) { ++passes; };
    passes = 0;
    f.root->fnOnAlign = [&](TestWidget& root) {
        if (root.getChildren().front()->getSize().x < 12)
            w->setSize(Point{w->getSize().x + 1, 10});
    };
    f.root->setAlign();
    runUpdate(f.pane);
    EXPECT_EQ(w->getSize().x, 12);
    EXPECT_EQ(passes, 3);
}

TEST(WidgetLayout, ForceAlignUsesAHundredByHundredArea)
{
    Pane pane;
    pane.setSize(Point{300, 200});
    auto root = makeWidget();
    pane.setRoot(root, "root"); // runs forceAlign
    EXPECT_EQ(root->getClipRect(), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(pane.getPendingUpdate(), 3u);
    runUpdate(pane);
    EXPECT_EQ(root->getClipRect(), (Rect{0, 0, 300, 200}));
}

TEST(WidgetLayout, PendingTimerReachesThePaneInTheLayoutPass)
{
    auto w = makeWidget();
    w->setTimer(20);
    PaneFixture f;
    f.root->insertChildWidget(w, "w");
    EXPECT_TRUE(f.pane.getTimers().empty());
    runUpdate(f.pane);
    ASSERT_EQ(f.pane.getTimers().count(w.get()), 1u);
    EXPECT_EQ(f.pane.getTimers().at(w.get()), 20);
}

TEST(WidgetLayout, HitTest)
{
    PaneFixture f;
    auto a = addChild(*f.root, "a", Rect{0, 0, 50, 50});
    auto b = addChild(*f.root, "b", Rect{20, 20, 70, 70}); // overlaps a, inserted later
    auto inner = addChild(*a, "inner", Rect{5, 5, 15, 15});
    auto empty = addChild(*f.root, "empty", Rect{100, 0, 100, 50}); // width 0
    auto disabled = addChild(*f.root, "disabled", Rect{150, 0, 190, 40});
    disabled->setEnabled(false);
    runUpdate(f.pane);
    EXPECT_EQ(hitAt(f.pane, Point{30, 30}), b.get());
    EXPECT_EQ(hitAt(f.pane, Point{10, 10}), inner.get());
    EXPECT_EQ(hitAt(f.pane, Point{100, 10}), f.root.get());
    EXPECT_EQ(hitAt(f.pane, Point{160, 10}), f.root.get()); // the nearest enabled ancestor
    EXPECT_EQ(hitAt(f.pane, Point{190, 10}), f.root.get()); // right edge exclusive
    EXPECT_EQ(hitAt(f.pane, Point{500, 10}), nullptr);

    a->toFront();
    runUpdate(f.pane);
    EXPECT_EQ(hitAt(f.pane, Point{30, 30}), a.get());

    // The hit-test callable refines the area: it refuses the inner widget's left half.
    inner->m_fnHitTest = [](const Point& local) { return local.x >= 5; };
    EXPECT_EQ(hitAt(f.pane, Point{6, 6}), a.get());
    EXPECT_EQ(hitAt(f.pane, Point{12, 6}), inner.get());
}

TEST(WidgetLayout, FilteringWidgetIsTargetEvenOutside)
{
    struct Grabber : TestWidget {
        bool filterMouseEvent(bool, unsigned, Orvo::Mirra::MouseEventData*) override { return true; }
    };
    PaneFixture f;
    auto g = std::make_shared<Grabber>();
    f.root->insertChildWidget(g, "g");
    g->setPos(Point{10, 10});
    g->setSize(Point{5, 5});
    runUpdate(f.pane);
    MouseEventData e;
    e.point = Point{150, 80};
    auto [filtered, target] = f.pane.filterMouseEventAndLocateTarget(Orvo::Mirra::kEventMouseMoved, &e);
    EXPECT_TRUE(filtered);
    EXPECT_EQ(target.get(), g.get());
    g->setVisible(false);
    EXPECT_EQ(f.pane.filterMouseEventAndLocateTarget(Orvo::Mirra::kEventMouseMoved, &e).second.get(),
              f.root.get());
}
