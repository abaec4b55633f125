// The queue through which a display back-end hands events to AppKit: served in every common mode,
// to nested runs too, one autorelease pool per event, on the main thread only.
#include <AppKit/NSApplication.h>
#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace orvo::platform::display;
using orvo::platform::headless::HeadlessDisplay;
using namespace std::chrono_literals;

std::vector<std::string> g_log;

std::string modeName(CFRunLoopMode mode)
{
    const std::pair<CFRunLoopMode, const char*> names[] = {{kCFRunLoopDefaultMode, "default"},
                                                           {_kCFRunLoopModalPanelMode, "modal panel"},
                                                           {_kCFRunLoopEventTrackingMode, "tracking"}};
    for (const auto& known : names) {
        if (mode && CFEqual(mode, known.first))
            return known.second;
    }
    return "none";
}

std::string modeNow()
{
    CFRunLoopMode mode = CFRunLoopCopyCurrentMode(CFRunLoopGetMain());
    std::string name = modeName(mode);
    if (mode)
        CFRelease(mode);
    return name;
}

std::string describe(const DisplayEvent& event)
{
    if (auto* mouse = std::get_if<MouseEvent>(&event)) {
        const char* types[] = {"down", "up", "moved", "dragged", "entered", "exited"};
        return std::string("mouse ") + types[static_cast<int>(mouse->type)] + " " +
               std::to_string(static_cast<int>(mouse->location.x));
    }
    if (auto* focus = std::get_if<FocusEvent>(&event))
        return focus->focused ? "focus in" : "focus out";
    if (std::holds_alternative<ScreenChangeEvent>(event))
        return "screens";
    return "other";
}

MouseEvent press(double x)
{
    return MouseEvent{1, MouseEvent::Type::Down, {x, 10}, 0, 1, 0};
}
MouseEvent release(double x)
{
    return MouseEvent{1, MouseEvent::Type::Up, {x, 10}, 0, 1, 0};
}
bool isMouse(const DisplayEvent& event, MouseEvent::Type type)
{
    auto* mouse = std::get_if<MouseEvent>(&event);
    return mouse && mouse->type == type;
}

class DisplayEvents : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    void TearDown() override { setDisplayEventHandler(nullptr); }

    static HeadlessDisplay& display() { return HeadlessDisplay::current(); }
    static void logEvents()
    {
        setDisplayEventHandler(
            [](const DisplayEvent& event) { g_log.push_back(describe(event) + " in " + modeNow()); });
    }
    // Logs each event with the mode it came in. A press runs a tracking run, as a button or a menu
    // does, for `seconds` (returning after a source when told), and a release calls `onRelease`.
    static void trackOnPress(std::function<void()> onRelease, double seconds = 60,
                             bool returnAfterSource = false)
    {
        setDisplayEventHandler([=](const DisplayEvent& event) {
            g_log.push_back(describe(event) + " in " + modeNow());
            if (isMouse(event, MouseEvent::Type::Down)) {
                CFRunLoopRunResult result =
                    CFRunLoopRunInMode(_kCFRunLoopEventTrackingMode, seconds, returnAfterSource);
                g_log.push_back("tracking ended " + std::to_string(result));
            } else if (isMouse(event, MouseEvent::Type::Up)) {
                onRelease();
            }
        });
    }
    static void stopTheMainLoop() { CFRunLoopStop(CFRunLoopGetMain()); }

    orvo_test::ScopedVirtualTime m_time;
};

TEST_F(DisplayEvents, ReachTheHandlerInEachCommonMode)
{
    logEvents();
    const CFRunLoopMode modes[] = {kCFRunLoopDefaultMode, _kCFRunLoopModalPanelMode,
                                   _kCFRunLoopEventTrackingMode};
    for (CFRunLoopMode mode : modes) {
        display().post(FocusEvent{1, true});
        display().post(FocusEvent{1, false});
        CFRunLoopRunInMode(mode, 0.1, false);
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"focus in in default", "focus out in default",
                                               "focus in in modal panel", "focus out in modal panel",
                                               "focus in in tracking", "focus out in tracking"}));
}

// A mouse-down starts a tracking run, as a button or a menu does; the drags and the mouse-up that
// the test scripted arrive inside it, at their times, and the up ends it.
TEST_F(DisplayEvents, ScriptedEventsArriveInsideANestedTrackingRun)
{
    trackOnPress(stopTheMainLoop);
    const uint64_t start = m_time.clock().monotonicNanos();
    display().post(MouseEvent{1, MouseEvent::Type::Down, {10, 10}, 0, 1, 0});
    display().postAfter(1s, MouseEvent{1, MouseEvent::Type::Dragged, {20, 10}, 0, 0, 0});
    display().postAfter(2s, MouseEvent{1, MouseEvent::Type::Up, {30, 10}, 0, 1, 0});
    display().postAfter(3s, FocusEvent{1, false});

    orvo_test::advanceBy(5s);

    EXPECT_EQ(g_log, (std::vector<std::string>{"mouse down 10 in default", "mouse dragged 20 in tracking",
                                               "mouse up 30 in tracking", "tracking ended 2",
                                               "focus out in default"}));
    EXPECT_EQ(m_time.clock().monotonicNanos() - start, 5'000'000'000u);
}

// A press whose handler takes 25 ms, the release queued with it, and a tick due 10 ms into the
// press: both are handled before the tick, whose paint then shows the whole click.
TEST_F(DisplayEvents, EventsQueuedTogetherComeBeforeATimerThatCameDueDuringTheFirst)
{
    const CFRunLoopMode modes[] = {kCFRunLoopDefaultMode, _kCFRunLoopModalPanelMode,
                                   _kCFRunLoopEventTrackingMode};
    setDisplayEventHandler([this](const DisplayEvent& event) {
        g_log.push_back(describe(event) + " in " + modeNow());
        if (isMouse(event, MouseEvent::Type::Down))
            m_time.clock().advanceBy(25'000'000);
    });
    for (CFRunLoopMode mode : modes) {
        g_log.clear();
        CFRunLoopTimerRef tick = CFRunLoopTimerCreate(
            nullptr, CFAbsoluteTimeGetCurrent() + 0.01, 0, 0, 0,
            [](CFRunLoopTimerRef, void*) { g_log.push_back("tick in " + modeNow()); }, nullptr);
        CFRunLoopAddTimer(CFRunLoopGetMain(), tick, kCFRunLoopCommonModes);
        CFRelease(tick);
        display().post(press(10));
        display().post(release(10));
        CFRunLoopRunInMode(mode, 0.1, false);

        const std::string in = " in " + modeName(mode);
        EXPECT_EQ(g_log, (std::vector<std::string>{"mouse down 10" + in, "mouse up 10" + in, "tick" + in}));
    }
}

// Queued together behind a press whose handler runs a tracking run, as a button or a menu does: the
// drag and the release arrive inside that run, and the release ends it.
TEST_F(DisplayEvents, EventsQueuedBehindOneThatRunsANestedRunArriveInsideIt)
{
    trackOnPress(stopTheMainLoop);
    display().post(press(10));
    display().post(MouseEvent{1, MouseEvent::Type::Dragged, {20, 10}, 0, 0, 0});
    display().post(release(30));
    display().post(FocusEvent{1, false});
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);

    EXPECT_EQ(g_log, (std::vector<std::string>{"mouse down 10 in default", "mouse dragged 20 in tracking",
                                               "mouse up 30 in tracking", "tracking ended 2",
                                               "focus out in default"}));
}

// A handler that ends the run it was handed its event in, whichever way, leaves the events queued
// behind its own to the run that goes on.
TEST_F(DisplayEvents, EventsQueuedBehindOneThatEndsItsRunGoToTheRunThatGoesOn)
{
    struct Case {
        const char* how;
        double seconds;         // the tracking run's timeout
        bool returnAfterSource; // and whether it returns after a source
        void (*end)(orvo::platform::VirtualClock& clock);
        CFRunLoopRunResult ended;
    };
    static const Case cases[] = {
        {"stopped", 60, false, [](orvo::platform::VirtualClock&) { stopTheMainLoop(); },
         kCFRunLoopRunStopped},
        {"its timeout passed", 0.01, false,
         [](orvo::platform::VirtualClock& clock) { clock.advanceBy(20'000'000); }, kCFRunLoopRunTimedOut},
        {"it returns after a source", 60, true, [](orvo::platform::VirtualClock&) {},
         kCFRunLoopRunHandledSource},
    };
    for (const Case& c : cases) {
        g_log.clear();
        trackOnPress([this, &c] { c.end(m_time.clock()); }, c.seconds, c.returnAfterSource);
        display().post(press(10));
        display().post(release(30));
        display().post(FocusEvent{1, false});
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);

        EXPECT_EQ(g_log, (std::vector<std::string>{"mouse down 10 in default", "mouse up 30 in tracking",
                                                   "tracking ended " + std::to_string(c.ended),
                                                   "focus out in default"}))
            << c.how;
    }
}

// The same for a stop the application accepts: in run's own loop, which ends at once, and in a run
// nested in it, which ends at once while run's loop ends at its next pass (after one more event).
TEST_F(DisplayEvents, EventsQueuedBehindAnAcceptedStopGoToTheRunAfterRun)
{
    struct Case {
        const char* where;
        std::vector<DisplayEvent> events;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"in run's loop",
         {release(30), FocusEvent{1, true}},
         {"mouse up 30 in default", "run returned", "focus in in default"}},
        {"in a nested run",
         {press(10), release(30), FocusEvent{1, true}, FocusEvent{1, false}},
         {"mouse down 10 in default", "mouse up 30 in tracking", "tracking ended 2", "focus in in default",
          "run returned", "focus out in default"}},
    };
    trackOnPress([] { NSApplication::sharedApplication()->stop(nil); });
    // Ends run's loop if nothing else does, so that a fault fails the test instead of hanging it.
    CFRunLoopTimerRef watchdog = CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent() + 600, 600, 0, 0,
        [](CFRunLoopTimerRef, void*) {
            g_log.push_back("watchdog");
            CFRunLoopStop(CFRunLoopGetMain());
        },
        nullptr);
    CFRunLoopAddTimer(CFRunLoopGetMain(), watchdog, kCFRunLoopCommonModes);
    for (const Case& c : cases) {
        g_log.clear();
        for (const DisplayEvent& event : c.events)
            display().post(event);
        NSApplication::sharedApplication()->run();
        g_log.push_back("run returned");
        orvo_test::runUntilIdle();

        EXPECT_EQ(g_log, c.heard) << c.where;
    }
    CFRunLoopTimerInvalidate(watchdog);
    CFRelease(watchdog);
    NSApp->terminate(nil); // stop: left the application launched
}

// What a handler autoreleases is released before the next event is handled.
TEST_F(DisplayEvents, EachEventHasAnAutoreleasePoolOfItsOwn)
{
    static Class s_class = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "DisplayEventsTestObject", 0);
        objc::addMethod(
            cls, sel("dealloc"), +[](id self, SEL op) {
                g_log.push_back("dealloc");
                msgSuper<void>(object_getClass(self), self, op);
            });
        objc_registerClassPair(cls);
        return cls;
    }();
    setDisplayEventHandler([](const DisplayEvent& event) {
        g_log.push_back(describe(event));
        objc_autorelease(msg<id>(s_class, sel("new")));
    });
    display().post(FocusEvent{1, true});
    display().post(FocusEvent{1, false});
    orvo_test::runUntilIdle();

    EXPECT_EQ(g_log, (std::vector<std::string>{"focus in", "dealloc", "focus out", "dealloc"}));
}

TEST_F(DisplayEvents, PostedFromAnotherThreadAreHandledOnTheMainThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id handledOn;
    setDisplayEventHandler([&](const DisplayEvent&) { handledOn = std::this_thread::get_id(); });
    std::thread reader([] { HeadlessDisplay::current().post(ScreenChangeEvent{}); });
    reader.join();
    EXPECT_EQ(handledOn, std::thread::id()) << "the sink only queues";

    orvo_test::runUntilIdle();
    EXPECT_EQ(handledOn, mainThread);
}

TEST_F(DisplayEvents, AReplacedBackEndsQueuedEventsAreDropped)
{
    logEvents();
    display().post(FocusEvent{1, true});
    installDisplayBackend(std::make_unique<HeadlessDisplay>());
    display().post(FocusEvent{1, false});
    orvo_test::runUntilIdle();

    EXPECT_EQ(g_log, (std::vector<std::string>{"focus out in default"}));
}

} // namespace
