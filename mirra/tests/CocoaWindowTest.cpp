// Framework windows on the headless display: creation, geometry, closing and destroying, painting,
// mouse, wheel and keys, as a user of the program meets them.
#include <Mirra/DeviceContext.h>
#include <Mirra/EventTimerManager.h>
#include <Mirra/Picture.h>
#include <Mirra/TextInputBase.h>

#include <climits>
#include <cmath>

#include "Cocoa/CocoaView.h"
#include "Cocoa/Keys.h"
#include "CocoaWindowTestSupport.h"

using namespace WindowTesting;
namespace Vosk = Orvo::Vosk;
using orvo::platform::display::KeyEvent;
using orvo::platform::display::MouseEvent;

namespace {

class CocoaWindow : public CocoaWindowFixture {};

// Modifier bits as AppKit puts them into an event's flags. They are not the framework's own
// modifier values, such as kModifierCommand, which appear in the recorded keys.
constexpr unsigned long kControl = 1UL << 18;
constexpr unsigned long kShift = 1UL << 17;
constexpr unsigned long kCommand = 1UL << 20;

TEST_F(CocoaWindow, DefaultCreationGivesA400By300WindowAt100100)
{
    RecordingWindow window;
    window.create(Window::CreateData{});
    ASSERT_EQ(window.count(kEventWindowCreated), 1u);
    EXPECT_EQ(window.getSize(true), (Vosk::Point{400, 300}));
    EXPECT_EQ(window.getPosition(false), (Vosk::Point{100, 100}));
    // The first window created becomes the application's main window, without any call that asks
    // for it.
    EXPECT_EQ(app.mainWindow, &window);
    ASSERT_EQ(app.windows.size(), 1u);
    window.destroy();
}

TEST_F(CocoaWindow, StyleWordsGiveTheirMasksAndTransparency)
{
    struct Case {
        uint32_t style;
        NSWindowStyleMask mask;
    };
    const NSWindowStyleMask all =
        NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable;
    // Bit 0x02 adds the resizable mask. Bit 0x80 removes the whole frame even though 0x01 is set
    // as well, and 0x1000 leaves the mask alone and changes only the transparency checked below.
    const Case cases[] = {{0x01, all}, {0x03, all | NSWindowStyleMaskResizable}, {0x81, 0}, {0x1001, all}};
    for (const Case& c : cases) {
        RecordingWindow window;
        Window::CreateData data;
        data.style = c.style;
        window.create(data);
        auto* impl = static_cast<COCOA::WindowImplBase*>(window.getImpl());
        EXPECT_EQ(impl->getCocoaWindow()->styleMask(), c.mask) << std::hex << c.style;
        const bool transparent = c.style & 0x1000;
        EXPECT_EQ(window.hasAlphaBlending(), transparent);
        EXPECT_EQ(msg<BOOL>(window.getNSView(), sel("isOpaque")), transparent ? NO : YES);
        window.destroy();
    }
}

TEST_F(CocoaWindow, SetSizeKeepsTheTopEdgeAndWillResizeClampsOnlyWhenNeeded)
{
    RecordingWindow window;
    window.create(fixedSize());
    // Cocoa places a window by its bottom left corner, so a new height with an unchanged origin
    // would move the top edge. The position must be the same before and after the height goes from
    // 100 to 150.
    const Vosk::Point before = window.getPosition(true);
    window.setSize(Vosk::Point{300, 150}, true);
    EXPECT_EQ(window.getPosition(true), before);
    EXPECT_EQ(window.getSize(true), (Vosk::Point{300, 150}));

    window.handler = [](unsigned id, EventData* data) {
        if (id != kEventWindowWillResize)
            return false;
        auto* limits = static_cast<WillResizeEventData*>(data);
        // Only the maximum is flagged, so the handler sets no minimum fields. Returning true marks
        // the event as answered.
        limits->flags = WillResizeEventData::kHasMaximumSize;
        limits->maxWidth = 400;
        limits->maxHeight = 400;
        return true;
    };
    NSWindow* cocoa = static_cast<COCOA::WindowImplBase*>(window.getImpl())->getCocoaWindow();
    // 250 by 250 lies within the limits and comes back unchanged, with no title bar height added
    // to it.
    const CGSize small = COCOA::windowWillResizeFor(static_cast<COCOA::WindowImplBase*>(window.getImpl()),
                                                    cocoa, CGSizeMake(250, 250));
    EXPECT_EQ(small.width, 250);
    EXPECT_EQ(small.height, 250);
    // The limits are for the content while Cocoa asks about the whole frame. So 900 by 900 becomes
    // 400 wide, but 400 plus the title bar high.
    const CGSize big = COCOA::windowWillResizeFor(static_cast<COCOA::WindowImplBase*>(window.getImpl()),
                                                  cocoa, CGSizeMake(900, 900));
    EXPECT_EQ(big.width, 400);
    EXPECT_EQ(big.height, 400 + orvo::platform::headless::HeadlessDisplay::kTitleBarHeight);
    window.handler = nullptr;
    window.destroy();
}

TEST_F(CocoaWindow, OneResizeIsReportedOnceByTheViewAndOnceByItsFrameNotification)
{
    // Every size change repaints the whole widget tree, so a resize must not be reported more
    // often than the view's own resize and its frame notification.
    RecordingWindow window;
    window.create(fixedSize());
    window.show(true);
    // Creating and showing the window may have recorded events of their own, so counting starts
    // afresh here.
    window.events.clear();
    window.setSize(Vosk::Point{300, 150}, true);
    EXPECT_EQ(window.count(kEventWindowSizeChanged), 2u);

    const auto frame = peer().frame();
    window.events.clear();
    // A resize by the user arrives as an event with the new frame, title bar included, and takes
    // effect in run(). Only the width grows, by 20, so the content goes from 300 by 150 to 320 by
    // 150.
    display().post(orvo::platform::display::ResizeEvent{
        peer().id(), {{frame.origin.x, frame.origin.y}, {frame.size.width + 20, frame.size.height}}});
    run();
    EXPECT_EQ(window.count(kEventWindowSizeChanged), 2u);
    EXPECT_EQ(window.getSize(true), (Vosk::Point{320, 150}));
    window.destroy();
}

TEST_F(CocoaWindow, StateIsSavedAndRestoredWithinTheDisplays)
{
    RecordingWindow window;
    window.create(fixedSize());
    window.show(true);
    WindowState state;
    window.getState(state);
    EXPECT_EQ(state.showState, WindowState::kShown);
    EXPECT_EQ(state.size, (Vosk::Point{200, 100}));
    EXPECT_EQ(state.kind, WindowState::kOrdinary);

    const Vosk::Point where = window.getPosition(false);
    // Each part of the state is judged by itself: the position and the size are both refused here,
    // yet the show state next to them is still applied.
    WindowState odd = state;
    odd.position = Vosk::Point{-10000, 50};
    odd.size = Vosk::Point{5000, 50};
    odd.showState = WindowState::kMinimized;
    window.restoreState(odd);
    EXPECT_EQ(window.getPosition(false), where) << "a position below -9999 is left alone";
    EXPECT_EQ(window.getSize(true), (Vosk::Point{200, 100})) << "wider than the displays: not applied";
    window.getState(state);
    EXPECT_EQ(state.showState, WindowState::kMinimized) << "though a miniaturised window is not visible";
    EXPECT_FALSE(window.isVisible());
    window.destroy();
}

TEST_F(CocoaWindow, ShouldCloseRefusedKeepsTheWindow)
{
    // Counts the windows that have been deleted. Once an auto-delete window is gone its pointer
    // must not be used, so the end of the test looks only at this counter and at the application.
    int destroyed = 0;
    auto* window = new RecordingWindow(&destroyed);
    window->setAutoDelete(true);
    window->create(fixedSize());
    window->show(true);
    // Refuses the close by answering false and returning true for that event. Other events are
    // left unhandled, so they take their usual course.
    window->handler = [](unsigned id, EventData* data) {
        if (id == kEventWindowShouldClose)
            static_cast<QueryEventData*>(data)->answer = false;
        return id == kEventWindowShouldClose;
    };
    display().requestClose(peer().id());
    run();
    EXPECT_EQ(window->count(kEventWindowClosed), 0u);
    EXPECT_TRUE(window->isVisible());
    // Without the handler nobody objects, and the same request now goes through.
    window->handler = nullptr;
    display().requestClose(peer().id());
    run();
    EXPECT_EQ(destroyed, 1) << "closed by the user: the auto-delete window is gone";
    EXPECT_EQ(app.quits, 1) << "closing the main window quits";
}

// Closing and destroying with handlers of the closed event that end windows themselves.
TEST_F(CocoaWindow, ClosedHandlersThatEndWindowsLeaveNothingDangling)
{
    struct Case {
        const char* name;
        bool byUser; // closed through the Cocoa window, else by destroy()
        int action;  // 0 nothing, 1 destroy the other window, 2 destroy itself, 3 delete the other
    };
    const Case cases[] = {{"user, nothing", true, 0},          {"user, other destroyed", true, 1},
                          {"user, itself destroyed", true, 2}, {"destroy, other destroyed", false, 1},
                          {"destroy, itself again", false, 2}, {"destroy, other deleted", false, 3}};
    for (const Case& c : cases) {
        int destroyed = 0;
        auto* first = new RecordingWindow(&destroyed);
        auto* second = new RecordingWindow(&destroyed);
        first->setAutoDelete(true);
        // When the handler deletes the second window itself, auto-delete has to be off, or the
        // window would be deleted twice.
        second->setAutoDelete(c.action != 3);
        first->create(fixedSize());
        second->create(fixedSize());
        first->show(true);
        // The handler runs while the first window is still closing. The two pointers are captured
        // by value, and the case is captured by reference, which holds since both windows are gone
        // before the loop moves on.
        first->handler = [&, first, second](unsigned id, EventData*) {
            if (id != kEventWindowClosed)
                return false;
            if (c.action == 1)
                second->destroy();
            else if (c.action == 2)
                first->destroy();
            else if (c.action == 3)
                delete second;
            return true;
        };
        // The user's way starts at the Cocoa window and reaches the framework from there, while
        // destroy() starts in the framework. Both must end in exactly one deletion of the first
        // window, even if its handler calls destroy() on it again.
        if (c.byUser) {
            static_cast<COCOA::WindowImplBase*>(first->getImpl())->getCocoaWindow()->performClose(nil);
        } else {
            first->destroy();
        }
        run();
        // Actions 1 and 3 end the second window inside the handler, so the count is already 2 and
        // its pointer is dangling. Otherwise the count is 1, and the second window is destroyed by
        // hand to reach 2.
        const bool secondEnded = c.action == 1 || c.action == 3;
        EXPECT_EQ(destroyed, secondEnded ? 2 : 1) << c.name;
        if (!secondEnded)
            second->destroy();
        EXPECT_EQ(destroyed, 2) << c.name;
    }
}

TEST_F(CocoaWindow, ClickSequenceGivesPressReleaseDoubleRelease)
{
    RecordingWindow window;
    window.create(fixedSize());
    window.show(true);
    window.setKeyFocus();
    for (int count : {1, 2, 3, 4})
        display().click(peer().id(), 10, 10, 0, count);
    display().click(peer().id(), 10, 10, 1, 2); // right after left: a press, whatever the count
    run();
    // The tens digit is the button, the last digit 1 for a press, 2 for a release and 3 for a
    // double click. Counts 1 to 4 alternate between press and double: 11, 13, 11, 13, each
    // followed by a 12. The right click carries count 2 but is the first of its button, hence 21.
    const std::vector<unsigned> expected = {11, 12, 13, 12, 11, 12, 13, 12, 21, 22};
    EXPECT_EQ(window.buttons, expected);
    window.destroy();
}

TEST_F(CocoaWindow, ControlClickIsTheRightButtonAndMiddleIsFour)
{
    RecordingWindow window;
    window.create(fixedSize());
    window.show(true);
    // Control turns the left button into the right one and leaves a real right button as it is, so
    // both clicks give 21 and 22. Button 2 gives 41 and 42.
    display().click(peer().id(), 10, 10, 0, 1, kControl);
    display().click(peer().id(), 10, 10, 1, 1, kControl);
    display().click(peer().id(), 10, 10, 2, 1);
    display().click(peer().id(), 10, 10, 3, 1); // no event
    run();
    const std::vector<unsigned> expected = {21, 22, 21, 22, 41, 42};
    EXPECT_EQ(window.buttons, expected);
    EXPECT_TRUE(window.lastModifiers == 0);
    window.destroy();
}

TEST_F(CocoaWindow, DragOutsideTheWindowStaysWithTheView)
{
    RecordingWindow window;
    window.create(fixedSize());
    window.show(true);
    // The press inside the window comes first, so that the view owns the drag that follows.
    display().mouse(peer().id(), MouseEvent::Type::Down, 10, 10, 0, 1);
    // The content is 200 by 100, so this point lies outside in both directions. It is reported as
    // it is, neither clamped nor dropped, and the release out there still arrives as 12.
    display().mouse(peer().id(), MouseEvent::Type::Dragged, 250, -30);
    run();
    EXPECT_EQ(window.count(kEventMouseDragged), 1u);
    EXPECT_EQ(window.lastPoint, (Vosk::Point{250, -30}));
    display().mouse(peer().id(), MouseEvent::Type::Up, 250, -30);
    run();
    EXPECT_EQ(window.buttons.back(), 12u);
    window.destroy();
}

TEST_F(CocoaWindow, WheelDeltasAreTruncatedAndUnusableOnesSendNothing)
{
    RecordingWindow window;
    window.create(fixedSize());
    window.show(true);
    struct Case {
        double dx, dy;
        std::vector<std::pair<int, int>> expected;
    };
    // Each expected pair is the amount and the axis, 0 for dx and 1 for dy. Amounts are cut
    // towards zero, so -2.7 gives -2, and 0.4 still sends an event with 0. An axis that is exactly
    // zero or not a number sends nothing, and amounts beyond the int range stop at INT_MAX or
    // INT_MIN.
    const Case cases[] = {
        {0, -2.7, {{-2, 1}}},          {0.4, 0, {{0, 0}}},         {NAN, 3, {{3, 1}}},
        {INFINITY, 0, {{INT_MAX, 0}}}, {-1e12, 0, {{INT_MIN, 0}}},
    };
    for (const Case& c : cases) {
        window.wheels.clear();
        display().wheel(peer().id(), 10, 10, c.dx, c.dy);
        run();
        EXPECT_EQ(window.wheels, c.expected) << c.dx << " " << c.dy;
    }
    window.destroy();
}

TEST_F(CocoaWindow, KeysFollowTheLayoutAndRepeatsAreNotFirstPresses)
{
    struct Case {
        const orvo::platform::display::KeyboardLayoutModel* layout;
        uint16_t keyCode;
        unsigned long flags;
        unsigned key;
        unsigned scan;
    };
    const auto* us = &orvo::platform::headless::usKeyboardLayout();
    const auto* fr = &orvo::platform::headless::frenchKeyboardLayout();
    // The key follows the layout, the scan value the place on the keyboard: key code 0x00 with
    // shift is A on the US layout and Q (0x51) on the French one, with scan 0x41 on both. Shift
    // adds 0x10000000 to the key only. Key code 0x57 is the keypad's 5, which 0x800000 tells apart
    // from the 5 of the digit row.
    const Case cases[] = {
        {us, 0x00, kShift, 0x10000041, 0x41},
        {fr, 0x00, kShift, 0x10000051, 0x41},
        {us, 0x57, 0, 0x800035, 0x800035},
        {us, 0x17, 0, 0x35, 0x35},
        {us, 0x30, kShift, 0x10000003, 3},
        {fr, 0x27, 0, 0xD9, 0x22},
        {fr, 0x13, 0, 0x32, 0x32}, // digit keys keep their digit on every layout
    };
    for (const Case& c : cases) {
        // The tables follow the layout of the moment they are filled.
        display().setKeyboardLayout(c.layout);
        DETAIL::Keys::deInit();
        DETAIL::Keys::init();
        RecordingWindow window;
        window.create(fixedSize());
        window.show(true);
        window.setKeyFocus();
        display().key(peer().id(), KeyEvent::Type::Down, c.keyCode, c.flags);
        run();
        ASSERT_FALSE(window.keys.empty()) << c.keyCode;
        EXPECT_EQ(window.keys[0].key, c.key) << c.layout->localizedName << " " << c.keyCode;
        EXPECT_EQ(window.keys[0].scan, c.scan) << c.layout->localizedName << " " << c.keyCode;
        window.destroy();
    }
    // The key tables are shared by all windows, so the US layout is put back and the tables are
    // filled from it again for whatever runs next.
    display().setKeyboardLayout(us);
    DETAIL::Keys::deInit();
    DETAIL::Keys::init();
}

TEST_F(CocoaWindow, HeldKeyRepeatsAndCommandKeysAreOfferedTwice)
{
    RecordingWindow window;
    window.create(fixedSize());
    window.show(true);
    window.setKeyFocus();
    display().key(peer().id(), KeyEvent::Type::Down, 0x00);
    // The last argument marks the event as a repeat of the key still held down.
    display().key(peer().id(), KeyEvent::Type::Down, 0x00, 0, true);
    display().key(peer().id(), KeyEvent::Type::Down, 0x00, 0, true);
    display().key(peer().id(), KeyEvent::Type::Up, 0x00);
    run();
    // Three presses and the release make four entries. Only the press that is no repeat counts as
    // first, but each of the three types its letter.
    ASSERT_EQ(window.keys.size(), 4u);
    EXPECT_TRUE(window.keys[0].first);
    EXPECT_FALSE(window.keys[1].first);
    EXPECT_FALSE(window.keys[2].first);
    EXPECT_EQ(window.count(kEventKeyUp), 1u);
    EXPECT_EQ(window.texts, (std::vector<std::string>{"text a", "text a", "text a"}))
        << "not handled as keys: typed as text";

    // The plain keys above have left entries in both lists. They are emptied so that the counts
    // below belong to Command-B alone.
    window.keys.clear();
    app.appEvents.clear();
    display().key(peer().id(), KeyEvent::Type::Down, 0x0B, kCommand); // Command-B: nobody takes it
    run();
    ASSERT_EQ(window.keys.size(), 2u) << "as a key equivalent, then as a key";
    EXPECT_EQ(window.keys[0].key, kModifierCommand | 'B');
    EXPECT_EQ(app.appEvents, (std::vector<unsigned>(2, kEventKeyDown)))
        << "offered to the application after the window";
    window.destroy();
}

TEST_F(CocoaWindow, DeadKeyMarksTheAccentThenEntersTheLetter)
{
    // The least a text input needs for composing: it keeps the marked range it is given and hands
    // the same one back. Selection and character rectangle are fixed, empty answers.
    struct Client : TextInputBase {
        TextRange getSelectedRange() const override { return TextRange{0, 0}; }
        void selectAll() override {}
        Vosk::Rect getCharacterRect(const TextRange&) const override { return Vosk::Rect{}; }
        void setMarkedRange(const TextRange& r) override { marked = r; }
        TextRange getMarkedRange() const override { return marked; }
        TextRange marked{-1, 0};
    } client;
    display().setKeyboardLayout(&orvo::platform::headless::frenchKeyboardLayout());
    RecordingWindow window;
    window.create(fixedSize());
    // The window only points to the client, a local of this test. The pointer is set before any
    // key arrives and taken back before the window is destroyed.
    window.m_pTextInput = &client;
    window.show(true);
    window.setKeyFocus();
    display().key(peer().id(), KeyEvent::Type::Down, 0x21); // circumflex
    display().key(peer().id(), KeyEvent::Type::Up, 0x21);
    display().key(peer().id(), KeyEvent::Type::Down, 0x0E); // e
    run();
    // The dead key enters nothing by itself and shows only as marked text. The e then completes it
    // to one letter, U+00EA, so there is one text entry and no separate accent or e.
    EXPECT_EQ(window.texts, (std::vector<std::string>{"marked ^", "text \xC3\xAA"}));
    window.m_pTextInput = nullptr;
    window.destroy();
    display().setKeyboardLayout(&orvo::platform::headless::usKeyboardLayout());
}

TEST_F(CocoaWindow, UserResizeOfTheFixedWindowReachesTheViewAsASizeChange)
{
    RecordingWindow window;
    window.create(fixedSize());
    window.show(true);
    const auto frame = peer().frame();
    window.events.clear();
    display().post(orvo::platform::display::ResizeEvent{
        peer().id(), {{frame.origin.x, frame.origin.y}, {frame.size.width + 20, frame.size.height}}});
    run();
    // Only the arrival of the change matters here; the exact number of reports is checked by the
    // test of a single resize. The width goes from 200 to 220 and the height stays.
    EXPECT_GE(window.count(kEventWindowSizeChanged), 1u);
    EXPECT_EQ(window.getSize(true), (Vosk::Point{220, 100}));
    window.destroy();
}

// A window that paints a picture on every paint event.
class PaintingWindow : public RecordingWindow {
public:
    // The picture has the size of the fixed window's content, with one colour in rows 0 to 49 and
    // another in rows 50 to 99, so a flipped copy would show the colours exchanged.
    PaintingWindow()
    {
        picture.setSize(200, 100, false);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                picture.getData()[x + y * 200] = y < 50 ? 0xFF112233 : 0xFF445566;
        // The handler captures this, so the object must stay where it was built, and a test that
        // sets another handler loses the painting and the count.
        handler = [this](unsigned id, EventData* data) {
            if (id != kEventWindowPaint)
                return false;
            ++paints;
            static_cast<PaintEventData*>(data)->context->updateFromPicture(picture, hasAlphaBlending());
            return true;
        };
    }
    Picture picture;
    int paints = 0;
};

TEST_F(CocoaWindow, PaintCopiesThePictureIntoTheWindowUpright)
{
    PaintingWindow window;
    window.create(fixedSize());
    window.show(true);
    run();
    // Showing the window leads to exactly one paint, and only once the loop has run.
    EXPECT_EQ(window.paints, 1);
    const auto& shown = peer().presented();
    EXPECT_EQ(shown.pixel(0, 0), 0xFF112233u);
    // The last pixel of the upper half. Together with the first pixel of row 50 below, it pins the
    // border between the colours to the exact row.
    EXPECT_EQ(shown.pixel(199, 49), 0xFF112233u);
    EXPECT_EQ(shown.pixel(0, 50), 0xFF445566u) << "the picture's first rows are at the top";
    window.destroy();
}

TEST_F(CocoaWindow, MasterTimerInvalidationIsPaintedWithoutAnyEvent)
{
    // Declared before the window and the ticker, so it is destroyed after both.
    EventTimerManager manager;
    PaintingWindow window;
    window.create(fixedSize());
    window.show(true);
    run();
    const int before = window.paints;
    struct Ticker : EventTarget {
        WindowBase* window = nullptr;
        bool onEvent(unsigned id, EventData*) override
        {
            // The tick only marks a small area as invalid and paints nothing. The paint has to
            // come from the running loop, as the test posts no input event that could trigger it.
            if (id == kEventTimer)
                window->invalidateRect(Vosk::Rect{0, 0, 10, 10});
            return true;
        }
    } ticker;
    ticker.window = &window;
    HEventTimer timer = ticker.setEventTimer(40, 0);
    // The check afterwards asks for at least one more paint than before, not for a number per
    // tick.
    orvo_test::runFor(std::chrono::milliseconds(100));
    // Stopped while the window still exists, because each tick goes through the ticker's pointer
    // to it.
    ticker.killEventTimer(timer);
    EXPECT_GT(window.paints, before);
    window.destroy();
}

TEST_F(CocoaWindow, UncreatedWindowAnswersScaleOneAndIgnoresTextReset)
{
    RecordingWindow window;
    EXPECT_EQ(window.getBackingScaleFactor(), 1.0f);
    window.textInputResetMarkedRange();
    window.show(true);
    // Before create() there is nothing to show, so show() gets no further than announcing itself,
    // and the text reset before it has left no event.
    EXPECT_EQ(window.events, (std::vector<unsigned>{kEventWindowWillShow}));
}
} // namespace
