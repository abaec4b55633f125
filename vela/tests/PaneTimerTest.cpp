// Widget timers stepped by ticks.
#include "WidgetTestSupport.h"

using namespace VelaTest;

namespace {

struct TimerFixture {
    Pane pane;
    std::shared_ptr<TestWidget> root = makeWidget();
    std::shared_ptr<TestWidget> w;

    TimerFixture()
    {
        pane.setSize(Point{100, 100});
        pane.setRoot(root, "root");
        w = addChild(*root, "w", Rect{0, 0, 10, 10});
        runUpdate(pane);
    }

    // Ticks as the window does: timers, then layout and collection.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            pane.executeTimers();
            runUpdate(pane);
        }
    }
};

} // namespace

TEST(PaneTimer, FiresOnTheTwentiethTickAndRearms)
{
    TimerFixture f;
    std::vector<int> firedAt;
    int ticks = 0;
    f.w->fnOnTimer = [&](TestWidget& w) {
        firedAt.push_back(ticks);
        w.setTimer(20);
    };
    f.w->setTimer(20);
    for (ticks = 1; ticks <= 60; ++ticks)
        f.tick();
    EXPECT_EQ(firedAt, (std::vector<int>{20, 40, 60}));
}

TEST(PaneTimer, FiresOnceAndTheEntryGoesAtTheNextTick)
{
    TimerFixture f;
    f.w->setTimer(2);
    f.tick(2);
    EXPECT_EQ(f.w->timerCount, 1);
    EXPECT_EQ(f.pane.getTimers().at(f.w.get()), 0);
    f.tick();
    EXPECT_TRUE(f.pane.getTimers().empty());
    f.tick(5);
    EXPECT_EQ(f.w->timerCount, 1);
}

TEST(PaneTimer, PausesWhileInactive)
{
    TimerFixture f;
    f.w->setTimer(5);
    f.tick(2);
    f.w->setActive(false);
    f.tick(10);
    EXPECT_EQ(f.w->timerCount, 0);
    EXPECT_EQ(f.pane.getTimers().at(f.w.get()), 3);
    f.w->setActive(true);
    f.tick(2);
    EXPECT_EQ(f.w->timerCount, 0);
    f.tick();
    EXPECT_EQ(f.w->timerCount, 1);
}

TEST(PaneTimer, CancelLeavesAZeroEntryUntilTheNextTick)
{
    TimerFixture f;
    f.w->setTimer(3);
    f.w->setTimer(0);
    ASSERT_EQ(f.pane.getTimers().count(f.w.get()), 1u);
    EXPECT_EQ(f.pane.getTimers().at(f.w.get()), 0);
    f.tick(5);
    EXPECT_EQ(f.w->timerCount, 0);
    EXPECT_TRUE(f.pane.getTimers().empty());
    f.w->setTimer(-4); // counts as 0
    EXPECT_TRUE(f.pane.getTimers().empty());
}

// A widget that leaves the tree in its own onTimer, and one whose sibling does, are safe: the
// entries go with a later tick and no widget is touched after it left.
TEST(PaneTimer, WidgetRemovedInsideItsOwnTimer)
{
    TimerFixture f;
    auto other = addChild(*f.root, "other", Rect{0, 0, 5, 5});
    runUpdate(f.pane);
    std::weak_ptr<Widget> watchW = f.w, watchOther = other;
    f.w->fnOnTimer = [&](TestWidget& w) {
        f.root->eraseChild(w.shared_from_this());
        if (auto sibling = watchOther.lock())
            f.root->eraseChild(sibling);
    };
    f.w->setTimer(1);
    other->setTimer(1);
    f.w.reset();
    other.reset();
    f.tick(3);
    EXPECT_TRUE(watchW.expired());
    EXPECT_TRUE(watchOther.expired());
    EXPECT_TRUE(f.pane.getTimers().empty());
}

TEST(PaneTimer, CommonTimeIntervals)
{
    Pane pane;
    EXPECT_EQ(pane.getCommonTimeInterval(Pane::kButtonRepeatDelay), 5);
    EXPECT_EQ(pane.getCommonTimeInterval(Pane::kButtonRepeatInterval), 1);
    EXPECT_EQ(pane.getCommonTimeInterval(Pane::kCommonInterval3), 10);
}

// The update of a tick with nothing pending: a region the window brings is still clipped to the
// pane, an empty one stays empty, and what a widget asks for afterwards the next update collects.
TEST(PaneTimer, AnIdleTicksUpdateStillClipsAndCollectsLaterRequests)
{
    TimerFixture f;
    f.tick();
    ASSERT_EQ(f.pane.getPendingUpdate(), 0u);
    EXPECT_TRUE(runUpdate(f.pane).isEmpty());

    Region brought(Rect{50, 60, 300, 300});
    f.pane.update(brought);
    EXPECT_EQ(rectsOf(brought), (std::vector<Rect>{Rect{50, 60, 100, 100}}));

    f.w->setInvalid(0);
    EXPECT_EQ(rectsOf(runUpdate(f.pane)), (std::vector<Rect>{Rect{0, 0, 10, 10}}));
    EXPECT_TRUE(runUpdate(f.pane).isEmpty());
}
