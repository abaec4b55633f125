// NSTimer and NSRunLoop with targets made at run time, on the virtual clock.
#include <AppKit/NSApplication.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSTimer.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "OrvoTesting/VirtualTime.h"

namespace {

using namespace std::chrono_literals;
using orvo_test::advanceBy;
using orvo_test::ScopedVirtualTime;

std::vector<std::string> g_log;

std::string currentModeName()
{
    CFRunLoopMode mode = CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent());
    std::string name = mode ? ((NSString*)mode)->UTF8String() : "none";
    if (mode)
        CFRelease(mode);
    return name;
}

int& ticksOf(id target)
{
    Ivar ticks = class_getInstanceVariable(object_getClass(target), "ticks");
    return *reinterpret_cast<int*>(reinterpret_cast<char*>(target) + ivar_getOffset(ticks));
}

// A subclass of NSObject made at run time, as the framework's timer targets are. Every message
// it takes notes itself in g_log; dealloc notes "dealloc".
Class makeTargetClass()
{
    static int s_counter = 0;
    std::string name = "FoundationTimerTestTarget" + std::to_string(++s_counter);
    Class cls = objc_allocateClassPair(objc_getClass("NSObject"), name.c_str(), 0);
    class_addIvar(cls, "ticks", sizeof(int), 2, "i");
    objc::addMethod(
        cls, sel("onTimer:"), +[](id self, SEL, NSTimer*) {
            g_log.push_back("onTimer: in " + currentModeName());
            ++ticksOf(self);
        });
    objc::addMethod(
        cls, sel("onDefault:"),
        +[](id, SEL, NSTimer*) { g_log.push_back("onDefault: in " + currentModeName()); });
    // Runs the loop nested in the modal-panel mode for one second.
    objc::addMethod(
        cls, sel("onOuter:"), +[](id, SEL, NSTimer*) {
            g_log.push_back("onOuter: begins");
            NSRunLoop::currentRunLoop()->runMode(NSModalPanelRunLoopMode,
                                                 NSDate::dateWithTimeIntervalSinceNow(1.0));
            g_log.push_back("onOuter: ends");
        });
    // Invalidates its timer, which lets go of the target's last reference, then uses itself.
    objc::addMethod(
        cls, sel("onLastTick:"), +[](id self, SEL, NSTimer* timer) {
            timer->invalidate();
            g_log.push_back("after invalidate");
            msg<void>(self, sel("onTimer:"), timer);
        });
    // As the owner of a timer re-armed on every tick does: invalidates its timer and lets go of
    // it, then still looks at it.
    objc::addMethod(
        cls, sel("onLastUse:"), +[](id, SEL, NSTimer* timer) {
            timer->invalidate();
            objc_release(timer);
            g_log.push_back(timer->isValid() ? "valid" : "invalid");
        });
    objc::addMethod(
        cls, sel("dealloc"), +[](id self, SEL op) {
            g_log.push_back("dealloc");
            msgSuper<void>(object_getClass(self), self, op);
        });
    objc_registerClassPair(cls);
    return cls;
}

class FoundationTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        m_pool = objc_autoreleasePoolPush();
    }
    void TearDown() override { objc_autoreleasePoolPop(m_pool); }

    ScopedVirtualTime m_time;
    void* m_pool = nullptr;
};

TEST_F(FoundationTimer, CommonModeTimerFiresInANestedRunOfAnotherModeAndADefaultModeOneWaits)
{
    id target = msg<id>(makeTargetClass(), sel("new"));
    NSRunLoop* loop = NSRunLoop::currentRunLoop();
    loop->addTimer(NSTimer::timerWithTimeInterval(0.1, target, sel("onOuter:"), nil, NO),
                   NSDefaultRunLoopMode);
    loop->addTimer(NSTimer::timerWithTimeInterval(0.5, target, sel("onTimer:"), nil, NO),
                   NSRunLoopCommonModes);
    loop->addTimer(NSTimer::timerWithTimeInterval(0.5, target, sel("onDefault:"), nil, NO),
                   NSDefaultRunLoopMode);
    objc_release(target); // the timers hold it now

    advanceBy(100ms);

    EXPECT_EQ(g_log,
              (std::vector<std::string>{"onOuter: begins", "onTimer: in NSModalPanelRunLoopMode",
                                        "onOuter: ends", "onDefault: in kCFRunLoopDefaultMode", "dealloc"}));
}

TEST_F(FoundationTimer, TargetReleasedInsideItsOwnCalloutLivesUntilTheCalloutReturns)
{
    id target = msg<id>(makeTargetClass(), sel("new"));
    NSTimer* timer = NSTimer::scheduledTimerWithTimeInterval(0.04, target, sel("onLastTick:"), nil, NO);
    objc_release(target);
    EXPECT_TRUE(timer->isValid());

    advanceBy(40ms);

    // The target's last owner went inside the callout; it was freed only after the callout returned.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"after invalidate", "onTimer: in kCFRunLoopDefaultMode", "dealloc"}));
}

// The loop holds a timer around its callout: one whose owner lets go of it there lives until the
// callout returns, whether its entries go at once (one mode) or when the callout returns (common).
TEST_F(FoundationTimer, TimerReleasedByItsOwnerInsideItsCalloutLivesUntilTheCalloutReturns)
{
    for (NSRunLoopMode mode : {NSDefaultRunLoopMode, NSRunLoopCommonModes}) {
        g_log.clear();
        id target = msg<id>(makeTargetClass(), sel("new"));
        void* pool = objc_autoreleasePoolPush();
        id timer = objc_retain(NSTimer::timerWithTimeInterval(0.04, target, sel("onLastUse:"), nil, NO));
        NSRunLoop::currentRunLoop()->addTimer(reinterpret_cast<NSTimer*>(timer), mode);
        objc_autoreleasePoolPop(pool);
        objc_release(target);

        advanceBy(40ms);

        EXPECT_EQ(g_log, (std::vector<std::string>{"invalid", "dealloc"})) << ((NSString*)mode)->UTF8String();
    }
}

TEST_F(FoundationTimer, RepeatingTimerTicksUntilInvalidatedAndThenLetsGoOfTargetAndUserInfo)
{
    id target = msg<id>(makeTargetClass(), sel("new"));
    NSString* info = NSString::alloc()->initWithUTF8String("info");
    NSTimer* timer = NSTimer::scheduledTimerWithTimeInterval(0.25, target, sel("onTimer:"), info, YES);
    objc_retain(timer);
    EXPECT_EQ(timer->userInfo(), info);
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 0.25);
    EXPECT_NEAR(timer->fireDate()->timeIntervalSinceNow(), 0.25, 1e-6);

    advanceBy(1s);
    EXPECT_EQ(ticksOf(target), 4);

    timer->fire(); // at once, and the schedule stays
    EXPECT_EQ(ticksOf(target), 5);
    EXPECT_NEAR(timer->fireDate()->timeIntervalSinceNow(), 0.25, 1e-6);

    NSUInteger infoRetainsBefore = info->retainCount();
    objc_release(target);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(g_log.back(), "dealloc");
    EXPECT_EQ(info->retainCount(), infoRetainsBefore - 1);
    EXPECT_EQ(timer->userInfo(), nil);

    g_log.clear();
    advanceBy(1s);
    timer->fire();
    EXPECT_TRUE(g_log.empty());
    objc_release(timer);
    objc_release(info);
}

} // namespace
