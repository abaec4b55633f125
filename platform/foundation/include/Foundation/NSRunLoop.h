#pragma once
// NSRunLoop: the Foundation face of a thread's CFRunLoop (CoreFoundation/CFRunLoop.h says how
// modes, timers and nested runs behave), and NSObject's delayed performing.
//
// Delayed performs run on the thread that asked for them, from its run loop, in the default mode
// only: a run of another mode (a modal panel, event tracking) holds them back. The receiver and
// the argument are retained until the perform ran or was cancelled.
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSString.h>

struct NSTimer;

using NSRunLoopMode = NSString*;
// The same objects as kCFRunLoopDefaultMode and kCFRunLoopCommonModes. Set during static
// initialisation; code that runs before main uses NSSTR("kCFRunLoopDefaultMode") and
// NSSTR("kCFRunLoopCommonModes"), which are the same objects.
extern NSRunLoopMode const NSDefaultRunLoopMode;
extern NSRunLoopMode const NSRunLoopCommonModes;

struct NSRunLoop : NSObject {
    [[gnu::hot]] static Class objcClass();

    // The calling thread's loop, and the main thread's; neither is owned by the caller.
    static NSRunLoop* currentRunLoop()
    {
        return msg<NSRunLoop*>(objcClass(), OBJC_SELECTOR("currentRunLoop"));
    }
    static NSRunLoop* mainRunLoop() { return msg<NSRunLoop*>(objcClass(), OBJC_SELECTOR("mainRunLoop")); }

    CFRunLoopRef getCFRunLoop() { return msg<CFRunLoopRef>(this, OBJC_SELECTOR("getCFRunLoop")); }
    // The loop retains the timer until it is invalidated (a one-shot timer invalidates itself
    // after it fired).
    void addTimer(NSTimer* timer, NSRunLoopMode mode)
    {
        msg<void>(this, OBJC_SELECTOR("addTimer:forMode:"), timer, mode);
    }
    // Runs the loop once in `mode`, until a source was handled, the loop was stopped or `limitDate`
    // came. NO when the mode holds nothing to run.
    BOOL runMode(NSRunLoopMode mode, NSDate* limitDate)
    {
        return msg<BOOL>(this, OBJC_SELECTOR("runMode:beforeDate:"), mode, limitDate);
    }
};

// NSObject (NSDelayedPerforming), as typed sends.
namespace NSDelayedPerforming {

// Sends `op` with `object` to `receiver` after `delay` seconds (0: in a later pass) from the
// current thread's run loop, in the default mode.
void performSelector(id receiver, SEL op, id object, NSTimeInterval delay);
// Cancels the current thread's pending performs to `target`: all of them, or those of `op` whose
// argument is equal (isEqual:) to `object`.
void cancelPreviousPerformRequests(id target);
void cancelPreviousPerformRequests(id target, SEL op, id object);

} // namespace NSDelayedPerforming
