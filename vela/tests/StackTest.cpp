// Stack: the top child fills the content box and is the only active one; switching pages shows and
// hides children, repaints the stack and moves timers and painting with the shown page.
#include <Vela/BackgroundDrawingCanvas.h>
#include <Vela/Stack.h>

#include "WidgetTestSupport.h"

using namespace VelaTest;
using Orvo::Vela::Margin;
using Orvo::Vela::Stack;

namespace {

struct StackFixture : PaneFixture {
    std::shared_ptr<Stack> stack = std::make_shared<Stack>();
    std::vector<std::shared_ptr<TestWidget>> pages;

    StackFixture() : PaneFixture(Point{200, 100})
    {
        root->insertChildWidget(stack, "stack");
        stack->style("Pages");
        stack->setPos(Point{10, 20});
        stack->setSize(Point{120, 60});
        stack->setMargin(Margin{1, 2, 3, 4});
        for (int i = 0; i < 3; ++i)
            pages.push_back(add(*stack, "page" + std::to_string(i), Rect{0, 0, 30, 30}));
        pages[1]->m_outerMargin = Margin{5, 6, 7, 8};
        runUpdate(pane);
        log.clear();
    }

    std::vector<bool> inUse() const
    {
        std::vector<bool> out;
        for (const auto& p : pages)
            out.push_back(p->hasFlags(Widget::kInUse));
        return out;
    }
};

} // namespace

TEST(Stack, NewStackShowsNoPage)
{
    StackFixture f;
    EXPECT_EQ(f.stack->getTop(), -1);
    EXPECT_TRUE(f.stack->getClass() == "Stack");
    EXPECT_EQ(f.stack->getStyle(), "Pages");
    EXPECT_EQ(f.inUse(), (std::vector<bool>{false, false, false}));
    f.order.clear();
    Orvo::Vela::BackgroundDrawingCanvas canvas;
    canvas.onSize(Point{200, 100});
    f.pane.paint(canvas, Region(), Pane::PaintAll);
    EXPECT_EQ(f.order, (std::vector<std::string>{"root"}));
}

TEST(Stack, TopPageFillsTheContentBox)
{
    StackFixture f;
    f.stack->setTop(1);
    runUpdate(f.pane);
    EXPECT_EQ(f.inUse(), (std::vector<bool>{false, true, false}));
    // Inner box 116 x 54 less the page's outer margins (5, 6, 7, 8).
    EXPECT_EQ(f.pages[1]->getPos(), (Point{5, 6}));
    EXPECT_EQ(f.pages[1]->getSize(), (Point{116 - 12, 54 - 14}));
    EXPECT_EQ(f.pages[1]->getRect(), (Rect{10 + 1 + 5, 20 + 2 + 6, 10 + 1 + 5 + 104, 20 + 2 + 6 + 40}));
    EXPECT_EQ(f.log, (Log{Call{"show", "page1"}}));

    f.stack->setSizeToTop();
    EXPECT_EQ(f.stack->getSize(), (Point{5 + 7 + 104 + 1 + 3, 6 + 8 + 40 + 2 + 4}));
}

// Switching pages hides the old one and shows the new one at the next layout; the whole stack
// is repainted; an index outside the children shows none and leaves the size alone.
TEST(Stack, SwitchingPages)
{
    struct Row {
        int top;
        std::vector<bool> inUse;
        Log log;
    };
    const Row rows[] = {
        {0, {true, false, false}, {Call{"show", "page0"}}},
        {2, {false, false, true}, {Call{"hide", "page0"}, Call{"show", "page2"}}},
        {5, {false, false, false}, {Call{"hide", "page2"}}},
        {-1, {false, false, false}, {}},
        {1, {false, true, false}, {Call{"show", "page1"}}},
    };
    StackFixture f;
    for (const Row& row : rows) {
        f.log.clear();
        f.stack->setTop(row.top);
        const Region repainted = runUpdate(f.pane);
        EXPECT_EQ(f.inUse(), row.inUse) << row.top;
        EXPECT_EQ(f.log, row.log) << row.top;
        if (!row.log.empty()) {
            EXPECT_EQ(repainted.testRect(f.stack->getRect()), 0) << row.top; // wholly inside
        }
        const Point size = f.stack->getSize();
        f.stack->setSizeToTop();
        if (row.top < 0 || row.top > 2) {
            EXPECT_EQ(f.stack->getSize(), size);
        }
        f.stack->setSize(Point{120, 60});
        runUpdate(f.pane);
    }
    // The same index again changes nothing.
    runUpdate(f.pane);
    f.stack->setTop(1);
    EXPECT_EQ(f.pane.getPendingUpdate(), 0u);
}

// Only the shown page paints, and only its timer runs; a hidden page's timer resumes when it is
// shown again.
TEST(Stack, HiddenPagesNeitherPaintNorTick)
{
    StackFixture f;
    f.stack->setTop(0);
    runUpdate(f.pane);
    f.pages[0]->setTimer(3);
    f.pages[1]->setTimer(2);
    f.pane.executeTimers();
    f.stack->setTop(1);
    runUpdate(f.pane);
    for (int i = 0; i < 2; ++i)
        f.pane.executeTimers();
    EXPECT_EQ(f.pages[0]->timerCount, 0);
    EXPECT_EQ(f.pages[1]->timerCount, 1);

    f.order.clear();
    Orvo::Vela::BackgroundDrawingCanvas canvas;
    canvas.onSize(Point{200, 100});
    f.pane.paint(canvas, Region(), Pane::PaintAll);
    EXPECT_EQ(f.order, (std::vector<std::string>{"root", "page1"}));

    f.stack->setTop(0);
    runUpdate(f.pane);
    f.pane.executeTimers();
    EXPECT_EQ(f.pages[0]->timerCount, 0);
    f.pane.executeTimers();
    EXPECT_EQ(f.pages[0]->timerCount, 1);
}

TEST(Stack, SizeToTopBeforeLayoutUsesTheChildsCurrentSize)
{
    StackFixture f;
    f.pages[2]->setSize(Point{50, 40});
    f.stack->setTop(2);
    f.stack->setSizeToTop();
    EXPECT_EQ(f.stack->getSize(), (Point{50 + 1 + 3, 40 + 2 + 4}));
}

TEST(Stack, ChildExcludedFromAlignmentIsLeftAlone)
{
    StackFixture f;
    auto badge = f.add(*f.stack, "badge", Rect{3, 4, 13, 14});
    badge->setNoAlign(true);
    for (int top : {3, 0, -1}) {
        f.stack->setTop(top);
        runUpdate(f.pane);
        EXPECT_TRUE(badge->hasFlags(Widget::kInUse)) << top;
        EXPECT_EQ(badge->getPos(), (Point{3, 4})) << top;
        EXPECT_EQ(badge->getSize(), (Point{10, 10})) << top;
    }
}
