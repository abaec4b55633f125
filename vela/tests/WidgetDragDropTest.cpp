// Widget drag and drop: the drag source part seen through the pane, and the drop target part.
#include "WidgetTestSupport.h"

using namespace VelaTest;
using namespace Orvo::Mirra;
using Orvo::Vela::DragDropEventTarget;

namespace {

// The root and `w` write to the same log, so an event that reaches either one shows up there. `w`
// covers (10, 10) to (50, 50) of the 100 by 100 pane, and the update at the end of the constructor
// lays it out before a test sends its first event.
struct DragFixture {
    Log log;
    Pane pane;
    std::shared_ptr<TestWidget> root = makeWidget(&log);
    std::shared_ptr<TestWidget> w;
    int started = 0;

    DragFixture()
    {
        pane.setSize(Point{100, 100});
        pane.setRoot(root, "root");
        w = addChild(*root, "w", Rect{10, 10, 50, 50}, &log);
        runUpdate(pane);
    }

    void button(Point p, eMouseButtonState action) { sendButton(pane, p, kMouseButtonLeft, action); }
    void drag(Point p) { sendPointer(pane, kEventMouseDragged, p); }
    // Keeps only the "mouse" entries of the log, in the order they arrived, so a test can compare
    // the whole sequence of ids and notice a missing, extra or misplaced one.
    std::vector<unsigned> mouseIds() const
    {
        std::vector<unsigned> ids;
        for (const Call& c : log)
            if (c.what == "mouse")
                ids.push_back(c.id);
        return ids;
    }
};

} // namespace

TEST(WidgetDragDrop, WithoutPredicateTheWidgetGetsEverything)
{
    DragFixture f;
    // `m_fnCanDragStart` is left unset here, so the drag source part holds nothing back. The press
    // arrives as 100002, the drag as 100026, and the single release produces two ids, 100008 and
    // then 100014.
    f.button(Point{20, 20}, kMouseButtonPress);
    f.drag(Point{40, 40});
    f.button(Point{40, 40}, kMouseButtonRelease);
    EXPECT_EQ(f.mouseIds(), (std::vector<unsigned>{100002, 100026, 100008, 100014}));
}

TEST(WidgetDragDrop, DragStartsThreePixelsAway)
{
    DragFixture f;
    // Setting this callable is what makes the press a possible drag; from then on the widget
    // itself does not see the press or the small movements after it.
    f.w->m_fnCanDragStart = [](const Point&) { return true; };
    f.w->m_fnDragStarted = [&](MouseEventData*) { ++f.started; };
    f.button(Point{20, 20}, kMouseButtonPress); // 1: consumed
    f.drag(Point{21, 20});                      // 1 pixel: consumed
    EXPECT_TRUE(f.mouseIds().empty());
    EXPECT_EQ(f.pane.getDown(), f.w.get());
    // The distance is compared squared: 3 * 3 = 9 reaches the limit of 8, while the earlier single
    // pixel gave 1 and stayed below it.
    f.drag(Point{23, 20}); // 3 pixels: the drag starts
    EXPECT_EQ(f.started, 1);
    // Starting the drag makes the pane forget both its down and its over widget, so the mouse
    // sequence that began with the press is over for `w`.
    EXPECT_EQ(f.pane.getDown(), nullptr);
    EXPECT_EQ(f.pane.getOver(), nullptr);
    EXPECT_TRUE(f.mouseIds().empty());
    // No press pending any more; without a down widget the drag goes to the over widget.
    f.drag(Point{25, 20});
    EXPECT_EQ(f.started, 1);
    EXPECT_EQ(f.mouseIds(), (std::vector<unsigned>{100026}));
}

TEST(WidgetDragDrop, DiagonalOfTwoStartsAndLeaveCancels)
{
    DragFixture f;
    f.w->m_fnCanDragStart = [](const Point&) { return true; };
    f.w->m_fnDragStarted = [&](MouseEventData*) { ++f.started; };
    // The handler is called directly, without the pane, to check its result: 1 means consumed
    // while a press is pending, 2 means the drag started with this event, and 0 means the event is
    // left to the widget.
    MouseButtonEventData press;
    press.point = Point{0, 0};
    EXPECT_EQ(f.w->handleDragDropSourceMouse(100002, &press, nullptr), 1);
    MouseEventData at;
    at.point = Point{2, 2}; // squared distance 8 is not below 8
    EXPECT_EQ(f.w->handleDragDropSourceMouse(100026, &at, nullptr), 2);
    EXPECT_EQ(f.started, 1);

    // A new press is needed because the started drag used up the previous one. Event 1005 then
    // drops the pending press, so the same movement that started a drag before now returns 0.
    EXPECT_EQ(f.w->handleDragDropSourceMouse(100002, &press, nullptr), 1);
    EXPECT_EQ(f.w->handleDragDropSourceMouse(1005, &at, nullptr), 0);
    EXPECT_EQ(f.w->handleDragDropSourceMouse(100026, &at, nullptr), 0);
    // The release ends a pending press too.
    EXPECT_EQ(f.w->handleDragDropSourceMouse(100002, &press, nullptr), 1);
    MouseButtonEventData release;
    release.action = kMouseButtonRelease;
    EXPECT_EQ(f.w->handleDragDropSourceMouse(100008, &release, nullptr), 0);
    EXPECT_EQ(f.w->handleDragDropSourceMouse(100026, &at, nullptr), 0);
}

TEST(WidgetDragDrop, DropTargetHandlers)
{
    // Without handlers or observers the widget reports all three drag events as not handled.
    auto w = makeWidget();
    DragDropRequestEventData request;
    DragDropReceiveEventData drop;
    DragDropLeavedEventData leave;
    EXPECT_FALSE(w->onEvent(kEventDragOver, &request));
    EXPECT_FALSE(w->onEvent(kEventDrop, &drop));
    EXPECT_FALSE(w->onEvent(kEventDragLeft, &leave));

    std::vector<std::string> calls;
    struct Handler : DragDropEventTarget::tDropHandler {
        std::vector<std::string>* calls = nullptr;
        bool onDrop(EventData*) override
        {
            calls->push_back("drop");
            return true;
        }
    };
    // The first handler in the list refuses, which shows that the search goes on to the next one;
    // it shares the `calls` list with the others so that the order across handlers can be checked.
    auto refuse = std::make_shared<Handler>();
    refuse->calls = &calls;
    refuse->m_fnOnRequest = [&](DragDropRequestEventData*) {
        calls.push_back("ask refuse");
        return false;
    };
    auto accept = std::make_shared<Handler>();
    accept->calls = &calls;
    accept->m_fnOnRequest = [&](DragDropRequestEventData*) {
        calls.push_back("ask accept");
        return true;
    };
    accept->m_fnOnLeave = [&] { calls.push_back("leave"); };
    auto observer = std::make_shared<DragDropEventTarget::tDropHandler>();
    observer->m_fnOnLeave = [&] { calls.push_back("observer"); };
    w->m_collDropHandlers = {refuse, accept};
    w->m_collLeaveObservers = {observer};

    // The drag-over event asks the handlers in list order until one accepts, and that one is
    // remembered. The drop and the leave then go straight to it without asking again.
    EXPECT_TRUE(w->onEvent(kEventDragOver, &request));
    EXPECT_TRUE(w->onEvent(kEventDrop, &drop));
    EXPECT_TRUE(w->onEvent(kEventDragLeft, &leave));
    EXPECT_FALSE(w->onEvent(kEventDrop, &drop)); // the handler was forgotten with the leave
    // Observers are reached by this separate call only: "observer" appears once in the list, after
    // "leave", so the leave event sent through `onEvent` did not notify them.
    w->sendObserverEvent(kEventDragLeft, &leave);
    EXPECT_EQ(calls, (std::vector<std::string>{"ask refuse", "ask accept", "drop", "leave", "observer"}));

    // A handler without a request callable is a programming error the dispatch reports.
    w->m_collDropHandlers = {std::make_shared<DragDropEventTarget::tDropHandler>()};
    EXPECT_THROW(w->dispatchRequest(&request), std::bad_function_call);
}

TEST(WidgetDragDrop, RequestLocation)
{
    // Claims a request only when the position lies inside the widget, so it does not take requests
    // meant for its siblings.
    struct Grabber : TestWidget {
        bool filterDragDropRequestEvent(bool inside, unsigned, DragDropRequestEventData*) override
        {
            return inside;
        }
    };
    DragFixture f;
    DragDropRequestEventData request;
    request.position = Point{20, 20};
    // Nothing filters the request at (20, 20), so the target is found by position alone and the
    // first member of the result is false.
    auto [filtered, target] = f.pane.filterDragDropRequestEventAndLocateTarget(kEventDragOver, &request);
    EXPECT_FALSE(filtered);
    EXPECT_EQ(target.get(), f.w.get());
    auto g = std::make_shared<Grabber>();
    f.root->insertChildWidget(g, "g");
    g->setPos(Point{60, 60});
    g->setSize(Point{10, 10});
    // The new widget needs a layout pass before it can be found; afterwards it covers (60, 60) to
    // (70, 70), which contains the request at (65, 65).
    runUpdate(f.pane);
    request.position = Point{65, 65};
    auto located = f.pane.filterDragDropRequestEventAndLocateTarget(kEventDragOver, &request);
    EXPECT_TRUE(located.first);
    EXPECT_EQ(located.second.get(), g.get());
}
