#pragma once
// NSTimer, toll-free with CFRunLoopTimer: a timer made here is a CFRunLoopTimerRef.
//
// A timer sends its selector to its target, with the timer as the argument, through the runtime,
// on the thread whose run loop it was added to and in the modes it was added in. The timer retains
// its target and user info until it is invalidated; the target is also retained for the length of
// each send, so a target released inside its own callout is not touched afterwards. A one-shot
// timer invalidates itself after it fired. A repeating timer moves on by whole intervals.
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSRunLoop.h>

struct NSTimer : NSObject {
    static Class objcClass();

    // Not scheduled yet: add it with NSRunLoop's addTimer:forMode:. Its first fire date is
    // `interval` seconds after now; an interval of 0 or less is taken as 0.1 ms. Autoreleased.
    static NSTimer* timerWithTimeInterval(NSTimeInterval interval, id target, SEL selector, id userInfo,
                                          BOOL repeats)
    {
        return msg<NSTimer*>(objcClass(),
                             OBJC_SELECTOR("timerWithTimeInterval:target:selector:userInfo:repeats:"),
                             interval, target, selector, userInfo, repeats);
    }
    // The same, added to the current run loop in the default mode. Autoreleased.
    static NSTimer* scheduledTimerWithTimeInterval(NSTimeInterval interval, id target, SEL selector,
                                                   id userInfo, BOOL repeats)
    {
        return msg<NSTimer*>(
            objcClass(), OBJC_SELECTOR("scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:"),
            interval, target, selector, userInfo, repeats);
    }

    // Removes the timer from its run loop and releases target and user info; idempotent.
    void invalidate() { msg<void>(this, OBJC_SELECTOR("invalidate")); }
    BOOL isValid() { return msg<BOOL>(this, OBJC_SELECTOR("isValid")); }
    // Sends the selector now; the schedule stays, except that a one-shot timer is invalidated.
    void fire() { msg<void>(this, OBJC_SELECTOR("fire")); }
    id userInfo() { return msg<id>(this, OBJC_SELECTOR("userInfo")); }
    // Autoreleased.
    NSDate* fireDate() { return msg<NSDate*>(this, OBJC_SELECTOR("fireDate")); }
    NSTimeInterval timeInterval() { return msg<NSTimeInterval>(this, OBJC_SELECTOR("timeInterval")); }
};
