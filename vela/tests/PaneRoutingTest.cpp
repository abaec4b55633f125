// The pane's mouse and key routing, seen from the widgets that receive the events.
#include "WidgetTestSupport.h"

using namespace VelaTest;
using namespace Orvo::Mirra;
using Orvo::Vela::kWidgetMouseLeftClick;
using Orvo::Vela::kWidgetMouseLeftDoubleClick;
using Orvo::Vela::kWidgetMouseLeftDrag;
using Orvo::Vela::kWidgetMouseLeftPress;
using Orvo::Vela::kWidgetMouseLeftRelease;
using Orvo::Vela::kWidgetMouseRightClick;
using Orvo::Vela::kWidgetMouseRightPress;
using Orvo::Vela::kWidgetMouseRightRelease;

namespace {

// A 200 by 100 pane; "a" at (10, 10) 40 by 40 with a child "a.inner" at (30, 30) in window
// coordinates, 10 by 10; "b" at (100, 10).
struct RoutingFixture {
    // Declared first so that it is destroyed last: the widgets keep a pointer to it and may still
    // log while they and the pane go away.
    Log log;
    Pane pane;
    std::shared_ptr<TestWidget> root = makeWidget(&log);
    std::shared_ptr<TestWidget> a, inner, b;

    // Child rectangles are relative to the parent, so a.inner at (20, 20) inside a at (10, 10)
    // lies at (30, 30) in the window. The update runs before the log is cleared, so each test
    // starts with the tree up to date and an empty log.
    RoutingFixture()
    {
        pane.setSize(Point{200, 100});
        pane.setRoot(root, "root");
        a = addChild(*root, "a", Rect{10, 10, 50, 50}, &log);
        inner = addChild(*a, "a.inner", Rect{20, 20, 30, 30}, &log);
        b = addChild(*root, "b", Rect{100, 10, 140, 50}, &log);
        runUpdate(pane);
        log.clear();
    }

    void button(Point p, eMouseButton which, eMouseButtonState action) { sendButton(pane, p, which, action); }
    void press(Point p, eMouseButton which = kMouseButtonLeft) { button(p, which, kMouseButtonPress); }
    void release(Point p, eMouseButton which = kMouseButtonLeft) { button(p, which, kMouseButtonRelease); }
    void pointer(unsigned id, Point p) { sendPointer(pane, id, p); }
    void wheel(Point p, int delta)
    {
        MouseWheelEventData e;
        e.point = p;
        e.delta = delta;
        e.axis = 1;
        pane.onEvent(kEventMouseWheel, &e);
    }
    // Only the mouse calls of the log.
    Log mouse() const
    {
        // Focus, input and key calls go to the same log; leaving them out lets a test compare the
        // pointer traffic exactly, order included.
        Log out;
        for (const Call& c : log)
            if (c.what == "mouse" || c.what == "wheel")
                out.push_back(c);
        return out;
    }
};

// An expected mouse call. The point is in the receiving widget's own coordinates, not the
// window's; the button is 1 for left-button and 2 for right-button events, and stays 0 for moves,
// drags, enters and exits.
Call m(const char* widget, unsigned id, Point p, unsigned button = 0)
{
    return Call{"mouse", widget, id, p, button};
}

} // namespace

TEST(PaneRouting, PressAndReleaseOverTheSameWidgetClick)
{
    RoutingFixture f;
    f.press(Point{15, 12});
    f.release(Point{16, 13});
    // The click follows the release and carries the same point. Window points lose a's origin (10,
    // 10): the press at (15, 12) arrives as (5, 2), the release at (16, 13) as (6, 3). The two
    // need not match for a click.
    EXPECT_EQ(f.mouse(),
              (Log{m("a", kWidgetMouseLeftPress, {5, 2}, 1), m("a", kWidgetMouseLeftRelease, {6, 3}, 1),
                   m("a", kWidgetMouseLeftClick, {6, 3}, 1)}));
    EXPECT_EQ(f.pane.getDown(), nullptr);
}

TEST(PaneRouting, DragOffAndReleaseElsewhereDoesNotClick)
{
    RoutingFixture f;
    f.press(Point{15, 15});
    f.pointer(kEventMouseDragged, Point{60, 15});
    f.pointer(kEventMouseDragged, Point{110, 15});
    EXPECT_EQ(f.pane.getOver(), f.a.get()); // the over widget stays without flag 0x200
    f.release(Point{110, 15});
    // The pressed widget keeps receiving drags and the release wherever the pointer goes: window x
    // 60 is 50 in a, past its width of 40, and x 110 lies over b. There is no click, because the
    // release is not over a.
    EXPECT_EQ(f.mouse(),
              (Log{m("a", kWidgetMouseLeftPress, {5, 5}, 1), m("a", kWidgetMouseLeftDrag, {50, 5}),
                   m("a", kWidgetMouseLeftDrag, {100, 5}), m("a", kWidgetMouseLeftRelease, {100, 5}, 1)}));

    // Moving away and back before the release still clicks.
    f.log.clear();
    f.press(Point{15, 15});
    f.pointer(kEventMouseDragged, Point{110, 15});
    f.pointer(kEventMouseDragged, Point{16, 15});
    f.release(Point{16, 15});
    // What counts is where the button is released, not the path taken in between.
    EXPECT_EQ(f.mouse().back(), m("a", kWidgetMouseLeftClick, {6, 5}, 1));
}

TEST(PaneRouting, OverFollowsTheDragWithFlag)
{
    RoutingFixture f;
    f.a->m_uFlags |= Widget::kFlagOverFollowsDrag;
    f.press(Point{15, 15});
    f.pointer(kEventMouseDragged, Point{110, 15});
    // The flag changes the over widget but not the receiver: b is now over, while the drag below
    // still reaches a, with 110 - 10 = 100 as its x.
    EXPECT_EQ(f.pane.getOver(), f.b.get());
    EXPECT_EQ(f.mouse().back(), m("a", kWidgetMouseLeftDrag, {100, 5}));
}

TEST(PaneRouting, DoubleClick)
{
    RoutingFixture f;
    f.press(Point{15, 15});
    f.release(Point{15, 15});
    f.button(Point{15, 15}, kMouseButtonLeft, kMouseButtonDoubleClick);
    f.release(Point{15, 15});
    // The double-click action arrives as a press followed by a double click. The release that ends
    // it brings no second click, so four button events give six calls with a single click among
    // them.
    EXPECT_EQ(
        f.mouse(),
        (Log{m("a", kWidgetMouseLeftPress, {5, 5}, 1), m("a", kWidgetMouseLeftRelease, {5, 5}, 1),
             m("a", kWidgetMouseLeftClick, {5, 5}, 1), m("a", kWidgetMouseLeftPress, {5, 5}, 1),
             m("a", kWidgetMouseLeftDoubleClick, {5, 5}, 1), m("a", kWidgetMouseLeftRelease, {5, 5}, 1)}));
}

TEST(PaneRouting, OneReleaseEndsTheWholeSequence)
{
    RoutingFixture f;
    f.press(Point{15, 15});
    f.press(Point{15, 15}, kMouseButtonRight);
    f.release(Point{15, 15}, kMouseButtonRight);
    f.release(Point{15, 15});
    // Releasing the right button ends both presses. The left one is released and clicked first,
    // though the right button went up, and the later left release finds nothing pressed and adds
    // no call.
    EXPECT_EQ(f.mouse(),
              (Log{m("a", kWidgetMouseLeftPress, {5, 5}, 1), m("a", kWidgetMouseRightPress, {5, 5}, 2),
                   m("a", kWidgetMouseLeftRelease, {5, 5}, 1), m("a", kWidgetMouseLeftClick, {5, 5}, 1),
                   m("a", kWidgetMouseRightRelease, {5, 5}, 2), m("a", kWidgetMouseRightClick, {5, 5}, 2)}));
}

TEST(PaneRouting, PressesThatDoNothing)
{
    RoutingFixture f;
    f.a->setEnabled(false);
    // The tests run an update after changing the enabled state, so that the routing sees the new
    // state.
    runUpdate(f.pane);
    f.press(Point{300, 300}); // no target
    f.press(Point{15, 15}, static_cast<eMouseButton>(0));
    f.press(Point{15, 15}, static_cast<eMouseButton>(5)); // outside the recorded buttons
    f.press(Point{15, 15}, static_cast<eMouseButton>(1000));
    // None of the four presses may leave a trace: no down widget and no button marked as pressed,
    // even where the point was over a widget.
    EXPECT_EQ(f.pane.getDown(), nullptr);
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_FALSE(f.pane.isButtonPressed(k));
    // The press on the disabled widget goes to its nearest enabled ancestor.
    f.press(Point{15, 15});
    EXPECT_EQ(f.pane.getDown(), f.root.get());
}

TEST(PaneRouting, EnterLeaveAndMove)
{
    RoutingFixture f;
    f.pointer(kEventMouseMoved, Point{15, 15});
    f.pointer(kEventMouseMoved, Point{35, 35});
    f.pointer(kEventMouseMoved, Point{105, 15});
    // An exit is given in the coordinates of the widget being left, so it can lie outside it:
    // (105, 15) seen from a.inner at (30, 30) is (75, -15). Moving from a to its own child counts
    // as leaving a.
    EXPECT_EQ(f.mouse(),
              (Log{m("a", kEventMouseEntered, {5, 5}), m("a", kEventMouseMoved, {5, 5}),
                   m("a", kEventMouseExited, {25, 25}), m("a.inner", kEventMouseEntered, {5, 5}),
                   m("a.inner", kEventMouseMoved, {5, 5}), m("a.inner", kEventMouseExited, {75, -15}),
                   m("b", kEventMouseEntered, {5, 5}), m("b", kEventMouseMoved, {5, 5})}));
    f.log.clear();
    f.pointer(kEventMouseExited, Point{300, 15});
    EXPECT_EQ(f.mouse(), (Log{m("b", kEventMouseExited, {200, 5})}));
    EXPECT_EQ(f.pane.getOver(), nullptr);
    f.log.clear();
    // The pane's own enter event sends no mouse call to b; the first move after it brings both the
    // enter and the move.
    f.pointer(kEventMouseEntered, Point{105, 15});
    EXPECT_TRUE(f.mouse().empty());
    f.pointer(kEventMouseMoved, Point{106, 15});
    EXPECT_EQ(f.mouse(), (Log{m("b", kEventMouseEntered, {6, 5}), m("b", kEventMouseMoved, {6, 5})}));
}

TEST(PaneRouting, WheelClimbsToTheHandlerAndNotWhileDown)
{
    RoutingFixture f;
    f.a->handlesWheel = true;
    f.wheel(Point{35, 35}, 3); // over a.inner, which passes it to a with the point relative to it
    // The log keeps the negated delta in the id field, so a delta of 3 shows as -3 cast to
    // unsigned. The point is still measured from a.inner, (35, 35) less (30, 30), although a
    // handles it.
    EXPECT_EQ(f.mouse(), (Log{Call{"wheel", "a", static_cast<unsigned>(-3), {5, 5}}}));
    f.log.clear();
    f.press(Point{15, 15});
    f.log.clear();
    f.wheel(Point{15, 15}, 1);
    EXPECT_TRUE(f.mouse().empty());
}

TEST(PaneRouting, FilteringWidgetSwallowsEvents)
{
    struct Swallower : TestWidget {
        using TestWidget::TestWidget;
        // Takes the events that fall inside the widget and lets the others pass, so the first move
        // below still reaches a.
        bool filterMouseEvent(bool inside, unsigned, MouseEventData*) override { return inside; }
    };
    RoutingFixture f;
    auto s = std::make_shared<Swallower>(&f.log);
    f.root->insertChildWidget(s, "s");
    s->setPos(Point{150, 60});
    s->setSize(Point{20, 20});
    runUpdate(f.pane);
    f.pointer(kEventMouseMoved, Point{15, 15});
    f.log.clear();
    f.pointer(kEventMouseMoved, Point{155, 65});
    f.press(Point{155, 65});
    // The swallowed move leaves no target, so a gets its exit at (155 - 10, 65 - 10) = (145, 55)
    // and nobody gets an enter. The swallowed press sets no down widget.
    EXPECT_EQ(f.mouse(), (Log{m("a", kEventMouseExited, {145, 55})}));
    EXPECT_EQ(f.pane.getDown(), nullptr);
}

TEST(PaneRouting, MouseFilterAndOverObserver)
{
    RoutingFixture f;
    std::vector<const Widget*> overs;
    f.pane.m_fnOverChanged = [&](const Widget* w) { overs.push_back(w); };
    int filtered = 0;
    // Runs for both moves; true swallows the event. Here that happens when the target is b.
    f.pane.m_fnMouseFilter = [&](Widget* target, unsigned, MouseEventData*) {
        ++filtered;
        return target == f.b.get();
    };
    f.pane.m_pMouseFilterOwner = f.b.get();
    f.pointer(kEventMouseMoved, Point{15, 15});
    f.pointer(kEventMouseMoved, Point{105, 15}); // swallowed: as if the pointer had left
    EXPECT_EQ(overs, (std::vector<const Widget*>{f.a.get(), nullptr}));
    EXPECT_EQ(f.pane.getOver(), nullptr);
    EXPECT_EQ(filtered, 2);
    // The filter goes with its owner.
    f.root->eraseChild(f.b);
    EXPECT_FALSE(f.pane.m_fnMouseFilter);
    // Entering the pane sets the over widget without telling the observer: the last value it saw
    // is still null while getOver already gives a.
    f.pointer(kEventMouseEntered, Point{15, 15});
    EXPECT_EQ(overs.back(), nullptr);
    EXPECT_EQ(f.pane.getOver(), f.a.get());
}

// A handler may destroy the widget under the pointer: the pane holds it until the routing ends.
TEST(PaneRouting, HandlerThatDestroysItsWidget)
{
    struct Row {
        const char* name;
        unsigned destroyOn;
    };
    for (const Row& row : {Row{"on press", kWidgetMouseLeftPress}, Row{"on release", kWidgetMouseLeftRelease},
                           Row{"on click", kWidgetMouseLeftClick}, Row{"on move", kEventMouseMoved},
                           Row{"on enter", kEventMouseEntered}}) {
        SCOPED_TRACE(row.name);
        RoutingFixture f;
        std::weak_ptr<Widget> watch = f.b;
        // The event id is captured by value under its own name, while the fixture is captured by
        // reference, so that the handler can take its own widget out of the tree in the middle of
        // the routing.
        f.b->fnOnMouse = [&, id = row.destroyOn](TestWidget& w, unsigned got) {
            if (got == id)
                f.root->eraseChild(w.shared_from_this());
        };
        f.b.reset(); // the tree holds the only reference
        f.pointer(kEventMouseMoved, Point{105, 15});
        f.press(Point{105, 15});
        f.release(Point{105, 15});
        f.pointer(kEventMouseMoved, Point{106, 15});
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(f.pane.getDown(), nullptr);
        // Once the widget has expired, lock() gives null, so this asks for an over widget that is
        // not null: the last move must have found one that is still in the tree.
        EXPECT_NE(f.pane.getOver(), watch.lock().get());
        if (row.destroyOn == kWidgetMouseLeftRelease) {
            // No click reaches a widget that left the tree in its release.
            for (const Call& c : f.mouse())
                EXPECT_NE(c.id, kWidgetMouseLeftClick);
        }
    }
}

// The release receiver is the down widget, not the widget under the pointer: when its first release
// handler takes it out of the tree, the pane keeps it alive for the rest of the sequence and frees
// it afterwards.
TEST(PaneRouting, ReleaseReceiverDestroyedByItsFirstRelease)
{
    // Two buttons are held on b, so one release event produces two release calls to it. The first
    // call removes b from the tree, and the second must still find it alive.
    RoutingFixture f;
    std::weak_ptr<Widget> watch = f.b;
    f.b->fnOnMouse = [&](TestWidget& w, unsigned id) {
        if (id == kWidgetMouseLeftRelease)
            f.root->eraseChild(w.shared_from_this());
    };
    f.b.reset();
    f.press(Point{105, 15});
    f.press(Point{105, 15}, kMouseButtonRight);
    f.pointer(kEventMouseDragged, Point{15, 15}); // over a now
    f.log.clear();
    f.release(Point{15, 15});
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(f.pane.getDown(), nullptr);
    // The right button was never released by an event of its own; the left release cleared it too.
    EXPECT_FALSE(f.pane.isButtonPressed(kMouseButtonRight));
    // Both releases reached b and nothing clicked.
    EXPECT_EQ(f.mouse(), (Log{m("b", kWidgetMouseLeftRelease, {-85, 5}, 1),
                              m("b", kWidgetMouseRightRelease, {-85, 5}, 2)}));
}

TEST(PaneRouting, RemovedDownWidgetKeepsThePressedButtons)
{
    RoutingFixture f;
    f.press(Point{105, 15});
    f.root->eraseChild(f.b);
    // Removal clears the down widget at once but not the record of held buttons, because the user
    // still holds the button.
    EXPECT_EQ(f.pane.getDown(), nullptr);
    EXPECT_TRUE(f.pane.isButtonPressed(kMouseButtonLeft));
    f.log.clear();
    runUpdate(f.pane);
    f.pointer(kEventMouseDragged, Point{15, 15}); // to the widget under the pointer
    f.release(Point{16, 15});
    // With no down widget, the drag and the release go to a, which lies under the pointer. There
    // is no click, since a never had the press.
    EXPECT_EQ(f.mouse(),
              (Log{m("a", kWidgetMouseLeftDrag, {5, 5}), m("a", kWidgetMouseLeftRelease, {6, 5}, 1)}));
}

TEST(PaneRouting, ContextHelpFromTheNearestHelpId)
{
    RoutingFixture f;
    RecordingHelpManager help;
    help.m_collHelpTexts[12] = "Channel A";
    f.pane.m_pHelpManager = &help;
    f.a->m_iHelpId = 12;
    f.pointer(kEventMouseMoved, Point{35, 35}); // over a.inner, which has none
    f.pointer(kEventMouseMoved, Point{36, 35});
    f.pointer(kEventMouseMoved, Point{105, 15}); // no help id in b's chain
    f.b->m_iHelpId = 99;                         // no text for 99
    f.pointer(kEventMouseMoved, Point{106, 15});
    f.pointer(kEventMouseExited, Point{300, 15});
    // One call for each of the five pointer events. The help id comes from a, but the widget named
    // is a.inner, the one under the pointer. A chain without an id, an id without a text and
    // leaving the pane all end in a reset.
    EXPECT_EQ(help.calls, (std::vector<std::string>{"show a.inner: Channel A", "show a.inner: Channel A",
                                                    "reset", "reset", "reset"}));
}

TEST(PaneRouting, OverlaysAreHitFirst)
{
    RoutingFixture f;
    std::vector<bool> signals;
    f.pane.overlaySignal.connect([&](bool on) { signals.push_back(on); });
    f.pane.addOverlayWidget(f.b);
    f.pane.addOverlayWidget(f.b); // again: false, then true
    f.pane.addOverlayWidget(f.a);
    // Adding b again takes it out and puts it back, which gives false and then true. Adding a
    // while b is already there gives no signal.
    EXPECT_EQ(signals, (std::vector<bool>{true, false, true}));
    MouseEventData e;
    e.point = Point{105, 15};
    EXPECT_EQ(f.pane.filterMouseEventAndLocateTarget(kEventMouseMoved, &e).second.get(), f.b.get());
    f.pane.eraseAllOverlayWidgets();
    EXPECT_TRUE(f.pane.getOverlays().empty());
    EXPECT_EQ(f.b->getParent(), nullptr); // taken out of the tree
    EXPECT_EQ(signals.back(), false);
}

TEST(PaneRouting, SetCanOverFalseClearsTheOverWidget)
{
    RoutingFixture f;
    f.pointer(kEventMouseMoved, Point{105, 15});
    EXPECT_TRUE(f.b->isOver());
    f.b->setCanOver(false);
    // The over widget is cleared at once, with no update and no further move.
    EXPECT_EQ(f.pane.getOver(), nullptr);
}

TEST(PaneRouting, FocusAndKeyRouting)
{
    RoutingFixture f;
    // The two flags build different chains: a can hold focus but takes no keys, the root takes
    // keys but cannot hold focus, and a.inner does both.
    f.a->m_uFlags |= Widget::kFlagCanFocus;
    f.inner->m_uFlags |= Widget::kFlagTakesKeys | Widget::kFlagCanFocus;
    f.root->m_uFlags |= Widget::kFlagTakesKeys;
    // A press moves focus and input to the pressed widget's chain.
    f.press(Point{35, 35});
    f.release(Point{35, 35});
    EXPECT_TRUE(f.inner->isFocus());
    EXPECT_TRUE(f.inner->isInput());
    f.log.clear();
    KeyEventData key;
    EXPECT_FALSE(f.pane.onEvent(kEventKeyDown, &key));
    auto keys = [&] {
        std::vector<std::string> out;
        for (const Call& c : f.log)
            if (c.what == "key")
                out.push_back(c.widget);
        return out;
    };
    // The input chain (inner, root), then the focus chain (inner, a): inner is asked twice.
    EXPECT_EQ(keys(), (std::vector<std::string>{"a.inner", "root", "a.inner", "a"}));
    f.log.clear();
    f.a->takesKey = true;
    EXPECT_TRUE(f.pane.onEvent(kEventKeyUp, &key));
    // The order is the same as before because a, which now takes the key, was already the last one
    // asked. Only the return value changes.
    EXPECT_EQ(keys(), (std::vector<std::string>{"a.inner", "root", "a.inner", "a"}));

    // A disabled widget is skipped on both chains.
    f.log.clear();
    f.inner->setEnabled(false);
    runUpdate(f.pane);
    f.pane.onEvent(kEventKeyDown, &key);
    EXPECT_EQ(keys(), (std::vector<std::string>{"root", "a"}));

    // Removing the focus widget moves focus to the nearest ancestor that can hold it.
    f.a->eraseChild(f.inner);
    // Focus moves up to a, but input does not move up to the root, although the root takes keys.
    // When a goes as well, no ancestor can hold focus and it becomes null.
    EXPECT_TRUE(f.a->isFocus());
    EXPECT_EQ(f.pane.getInput(), nullptr);
    f.root->eraseChild(f.a);
    EXPECT_EQ(f.pane.getFocus(), nullptr);
}

TEST(PaneRouting, InputCandidates)
{
    RoutingFixture f;
    f.inner->m_uFlags |= Widget::kFlagTakesKeys;
    f.pane.setInput(f.inner);
    EXPECT_TRUE(f.inner->isInput());
    // b lacks the flag and so does every ancestor: the root is the candidate and does not qualify.
    f.pane.setInput(f.b);
    EXPECT_EQ(f.pane.getInput(), nullptr);
    // A disabled candidate clears the input widget.
    f.pane.setInput(f.inner);
    f.inner->setEnabled(false);
    // Input is dropped first, so the next line is a fresh request. It is refused without an update
    // in between, so the new enabled setting counts at once here.
    f.pane.setInput(nullptr);
    f.pane.setInput(f.inner);
    EXPECT_EQ(f.pane.getInput(), nullptr);
    // Gains and losses must alternate. The refused requests add no gain, so two successful ones
    // give exactly four entries.
    const Log expected{
        {"input+", "a.inner"}, {"input-", "a.inner"}, {"input+", "a.inner"}, {"input-", "a.inner"}};
    Log inputs;
    for (const Call& c : f.log)
        if (c.what.rfind("input", 0) == 0)
            inputs.push_back(c);
    EXPECT_EQ(inputs, expected);
}

TEST(PaneRouting, DeactivatingTheFocusChainKillsFocusAndInput)
{
    // Counts the calls and does not pass them on to the base class, so the test checks the count
    // and not the focus widget itself.
    struct CountingPane : Pane {
        int killed = 0;
        void killFocus() override { ++killed; }
    };
    Log log;
    CountingPane pane;
    pane.setSize(Point{100, 100});
    auto root = makeWidget(&log);
    pane.setRoot(root, "root");
    auto box = addChild(*root, "box", Rect{0, 0, 50, 50}, &log);
    auto field = addChild(*box, "field", Rect{0, 0, 10, 10}, &log);
    box->m_uFlags |= Widget::kFlagCanFocus;
    field->m_uFlags |= Widget::kFlagCanFocus | Widget::kFlagTakesKeys;
    runUpdate(pane);
    field->setFocus();
    pane.setInput(field);
    EXPECT_TRUE(field->isFocus());
    // The box is made inactive, not the field that holds focus and input, so the pane has to
    // notice a change in an ancestor. The check comes after the update.
    box->setActive(false);
    runUpdate(pane);
    EXPECT_EQ(pane.getInput(), nullptr);
    EXPECT_GT(pane.killed, 0);
}
