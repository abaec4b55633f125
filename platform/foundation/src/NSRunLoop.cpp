// NSRunLoop: one object per thread's CFRunLoop.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSTimer.h>

#include <objc/builtin.h>

#include "OrvoPlatform/MainThread.h"

#include "FoundationRegistration.h"

NSRunLoopMode const NSDefaultRunLoopMode = (NSString*)CFSTR("kCFRunLoopDefaultMode");
NSRunLoopMode const NSRunLoopCommonModes = (NSString*)CFSTR("kCFRunLoopCommonModes");

namespace {

struct NSRunLoopState {
    CFRunLoopRef loop = nullptr; // retained
    ~NSRunLoopState()
    {
        if (loop)
            CFRelease(loop);
    }
};

NSRunLoop* makeRunLoop(CFRunLoopRef loop)
{
    auto* object = static_cast<NSRunLoop*>(class_createInstance(objc_getClass("NSRunLoop"), 0));
    objc::stateOf<NSRunLoopState>(object).loop = static_cast<CFRunLoopRef>(const_cast<void*>(CFRetain(loop)));
    return object;
}

[[gnu::hot]] NSRunLoop* mainRunLoop(Class, SEL)
{
    static NSRunLoop* const s_main = makeRunLoop(CFRunLoopGetMain()); // lives as long as the loop
    return s_main;
}

// The object of a thread other than the main one, released when the thread ends.
struct ThreadRunLoop {
    NSRunLoop* object = nullptr;
    ~ThreadRunLoop() { objc_release(object); }
};

[[gnu::hot]] NSRunLoop* currentRunLoop(Class cls, SEL op)
{
    // The main thread's loop is the main loop: its object is found without asking for either.
    if (orvo::platform::isMainThread())
        return mainRunLoop(cls, op);
    CFRunLoopRef current = CFRunLoopGetCurrent();
    thread_local ThreadRunLoop t_runLoop;
    if (!t_runLoop.object)
        t_runLoop.object = makeRunLoop(current);
    return t_runLoop.object;
}

CFRunLoopRef getCFRunLoop(NSRunLoop* self, SEL)
{
    return objc::stateOf<NSRunLoopState>(self).loop;
}

[[gnu::hot]] void addTimerForMode(NSRunLoop* self, SEL, NSTimer* timer, NSRunLoopMode mode)
{
    CFRunLoopAddTimer(objc::stateOf<NSRunLoopState>(self).loop, reinterpret_cast<CFRunLoopTimerRef>(timer),
                      (CFStringRef)mode);
}

BOOL runModeBeforeDate(NSRunLoop*, SEL, NSRunLoopMode mode, NSDate* limitDate)
{
    NSTimeInterval seconds = limitDate ? limitDate->timeIntervalSinceNow() : 0;
    CFRunLoopRunResult result = CFRunLoopRunInMode((CFStringRef)mode, seconds, true);
    return result == kCFRunLoopRunFinished ? NO : YES;
}

} // namespace

OBJC_BUILTIN_CLASS(NSRunLoop, NSObject, NSRunLoopState)
{
    objc::addClassMethod(cls, sel("currentRunLoop"), &currentRunLoop);
    objc::addClassMethod(cls, sel("mainRunLoop"), &mainRunLoop);
    objc::addMethod(cls, sel("getCFRunLoop"), &getCFRunLoop);
    objc::addMethod(cls, sel("addTimer:forMode:"), &addTimerForMode);
    objc::addMethod(cls, sel("runMode:beforeDate:"), &runModeBeforeDate);
}
