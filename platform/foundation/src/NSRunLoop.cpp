// NSRunLoop: one object per thread's CFRunLoop.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSTimer.h>

#include <objc/builtin.h>

#include "FoundationRegistration.h"

NSRunLoopMode const NSDefaultRunLoopMode = (NSString*)CFSTR("kCFRunLoopDefaultMode");
NSRunLoopMode const NSRunLoopCommonModes = (NSString*)CFSTR("kCFRunLoopCommonModes");

namespace {

struct NSRunLoopInstance : NSRunLoop {
    struct State {
        CFRunLoopRef loop = nullptr; // retained
        ~State()
        {
            if (loop)
                CFRelease(loop);
        }
    } runLoop;
};

NSRunLoopInstance* makeRunLoop(CFRunLoopRef loop)
{
    auto* object = static_cast<NSRunLoopInstance*>(class_createInstance(objc_getClass("NSRunLoop"), 0));
    object->runLoop.loop = static_cast<CFRunLoopRef>(const_cast<void*>(CFRetain(loop)));
    return object;
}

NSRunLoop* mainRunLoop(Class, SEL)
{
    static NSRunLoopInstance* const s_main = makeRunLoop(CFRunLoopGetMain()); // lives as long as the loop
    return s_main;
}

// The object of a thread other than the main one, released when the thread ends.
struct ThreadRunLoop {
    NSRunLoopInstance* object = nullptr;
    ~ThreadRunLoop() { objc_release(object); }
};

NSRunLoop* currentRunLoop(Class cls, SEL op)
{
    CFRunLoopRef current = CFRunLoopGetCurrent();
    if (current == CFRunLoopGetMain())
        return mainRunLoop(cls, op);
    thread_local ThreadRunLoop t_runLoop;
    if (!t_runLoop.object)
        t_runLoop.object = makeRunLoop(current);
    return t_runLoop.object;
}

CFRunLoopRef getCFRunLoop(NSRunLoopInstance* self, SEL)
{
    return self->runLoop.loop;
}

void addTimerForMode(NSRunLoopInstance* self, SEL, NSTimer* timer, NSRunLoopMode mode)
{
    CFRunLoopAddTimer(self->runLoop.loop, reinterpret_cast<CFRunLoopTimerRef>(timer), (CFStringRef)mode);
}

BOOL runModeBeforeDate(NSRunLoopInstance*, SEL, NSRunLoopMode mode, NSDate* limitDate)
{
    NSTimeInterval seconds = limitDate ? limitDate->timeIntervalSinceNow() : 0;
    CFRunLoopRunResult result = CFRunLoopRunInMode((CFStringRef)mode, seconds, true);
    return result == kCFRunLoopRunFinished ? NO : YES;
}

} // namespace

namespace orvo::foundation {

void registerRunLoopClass()
{
    Class cls = objc_registerBuiltinClass("NSRunLoop", objc_getClass("NSObject"), sizeof(NSRunLoopInstance),
                                          objc::constructMember<&NSRunLoopInstance::runLoop>,
                                          objc::destructMember<&NSRunLoopInstance::runLoop>);
    objc::addClassMethod(cls, sel("currentRunLoop"), &currentRunLoop);
    objc::addClassMethod(cls, sel("mainRunLoop"), &mainRunLoop);
    objc::addMethod(cls, sel("getCFRunLoop"), &getCFRunLoop);
    objc::addMethod(cls, sel("addTimer:forMode:"), &addTimerForMode);
    objc::addMethod(cls, sel("runMode:beforeDate:"), &runModeBeforeDate);
}

} // namespace orvo::foundation

Class NSRunLoop::objcClass()
{
    static const Class s_class = (orvo::foundation::ensureRegistered(), objc_getClass("NSRunLoop"));
    return s_class;
}
