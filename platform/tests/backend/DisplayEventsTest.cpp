// The queue through which a display back-end hands events to AppKit: served in every common mode,
// to nested runs too, one autorelease pool per event, on the main thread only.
#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace orvo::platform::display;
using orvo::platform::headless::HeadlessDisplay;
using namespace std::chrono_literals;

std::vector<std::string> g_log;

std::string modeNow()
{
    const std::pair<CFRunLoopMode, const char*> names[] = {{kCFRunLoopDefaultMode, "default"},
                                                           {_kCFRunLoopModalPanelMode, "modal panel"},
                                                           {_kCFRunLoopEventTrackingMode, "tracking"}};
    CFRunLoopMode mode = CFRunLoopCopyCurrentMode(CFRunLoopGetMain());
    std::string name = "none";
    for (const auto& known : names) {
        if (mode && CFEqual(mode, known.first))
            name = known.second;
    }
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
    setDisplayEventHandler([](const DisplayEvent& event) {
        g_log.push_back(describe(event) + " in " + modeNow());
        auto* mouse = std::get_if<MouseEvent>(&event);
        if (mouse && mouse->type == MouseEvent::Type::Down) {
            CFRunLoopRunResult result = CFRunLoopRunInMode(_kCFRunLoopEventTrackingMode, 60, false);
            g_log.push_back("tracking ended " + std::to_string(result));
        } else if (mouse && mouse->type == MouseEvent::Type::Up) {
            CFRunLoopStop(CFRunLoopGetMain());
        }
    });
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
