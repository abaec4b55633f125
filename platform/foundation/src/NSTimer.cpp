// NSTimer on CF run-loop timers: the timer's context info is the record of its target, selector
// and user info, owned by the CF timer; invalidating lets go of target and user info at once.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSTimer.h>

#include <CoreFoundation/CFRuntime.h>
#include <objc/builtin.h>

#include <new>
#include <type_traits>

#include "FoundationRegistration.h"

namespace {

constexpr NSTimeInterval kShortestInterval = 0.0001;

struct TimerTarget {
    id target = nil; // retained until the timer is invalidated
    SEL selector = nullptr;
    id userInfo = nil; // retained until the timer is invalidated
    bool repeats = false;

    void letGo()
    {
        id oldTarget = target;
        id oldUserInfo = userInfo;
        target = nil;
        userInfo = nil;
        objc_release(oldTarget);
        objc_release(oldUserInfo);
    }
};

// The record lives in its timer's memory (see makeTimer), which frees it: letting go of target and
// user info is all there is to do when the timer releases its context.
static_assert(std::is_trivially_destructible_v<TimerTarget>);

[[gnu::hot]] void releaseTimerTarget(const void* info)
{
    static_cast<TimerTarget*>(const_cast<void*>(info))->letGo();
}

// Also marks the contexts of NSTimer's timers: a CF timer made elsewhere has another one.
CFStringRef describeTimerTarget(const void*)
{
    return CFStringCreateWithCString(nullptr, "NSTimer", kCFStringEncodingUTF8);
}

CFRunLoopTimerRef cf(NSTimer* timer)
{
    return reinterpret_cast<CFRunLoopTimerRef>(timer);
}

// The record in a timer's context, null for a CF timer made elsewhere.
TimerTarget* recordIn(const CFRunLoopTimerContext& context)
{
    return context.copyDescription == &describeTimerTarget ? static_cast<TimerTarget*>(context.info)
                                                           : nullptr;
}

// The record of a timer made by NSTimer, null for another CF timer.
TimerTarget* recordOf(CFRunLoopTimerRef timer)
{
    CFRunLoopTimerContext context{};
    CFRunLoopTimerGetContext(timer, &context);
    return recordIn(context);
}

void invalidateTimer(CFRunLoopTimerRef timer, TimerTarget* record)
{
    CFRunLoopTimerInvalidate(timer);
    if (record)
        record->letGo();
}

// The context is read and the timer invalidated with one look-up of the CF timer.
[[gnu::hot]] void invalidateTimer(CFRunLoopTimerRef timer)
{
    CFRunLoopTimerContext context{};
    _CFRunLoopTimerGetContextAndInvalidate(timer, &context);
    if (TimerTarget* record = recordIn(context))
        record->letGo();
}

// Target and timer stay alive for the length of the send, whatever the callout releases; the
// timer is retained here unless its run loop holds it (`held`), as it does around a callout.
[[gnu::hot]] void sendToTarget(CFRunLoopTimerRef timer, TimerTarget& record, bool held)
{
    id target = objc_retain(record.target);
    if (!target)
        return;
    if (!held)
        CFRetain(timer);
    msg<void>(target, record.selector, (NSTimer*)timer);
    if (!record.repeats && record.target) // the callout may have invalidated it already
        invalidateTimer(timer, &record);
    objc_release(target);
    if (!held)
        CFRelease(timer);
}

[[gnu::hot]] void timerCallout(CFRunLoopTimerRef timer, void* info)
{
    sendToTarget(timer, *static_cast<TimerTarget*>(info), true);
}

[[gnu::hot]] NSTimer* makeTimer(NSTimeInterval interval, id target, SEL selector, id userInfo, BOOL repeats)
{
    if (!(interval > 0))
        interval = kShortestInterval;
    // The record is made in the timer's own memory, whose address the creation leaves in the
    // context: a timer made anew at every tick then takes one block, not two.
    CFRunLoopTimerContext context{0, nullptr, nullptr, &releaseTimerTarget, &describeTimerTarget};
    CFRunLoopTimerRef timer =
        _CFRunLoopTimerCreateWithDelay(kCFAllocatorDefault, interval, repeats ? interval : 0, 0, 0,
                                       &timerCallout, &context, sizeof(TimerTarget));
    if (!timer)
        return nil;
    new (context.info) TimerTarget{objc_retain(target), selector, objc_retain(userInfo), repeats != NO};
    return (NSTimer*)CFAutorelease(timer);
}

[[gnu::hot]] NSTimer* timerWithTimeInterval(Class, SEL, NSTimeInterval interval, id target, SEL selector,
                                            id userInfo, BOOL repeats)
{
    return makeTimer(interval, target, selector, userInfo, repeats);
}

NSTimer* scheduledTimerWithTimeInterval(Class, SEL, NSTimeInterval interval, id target, SEL selector,
                                        id userInfo, BOOL repeats)
{
    NSTimer* timer = makeTimer(interval, target, selector, userInfo, repeats);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), cf(timer), CFSTR("kCFRunLoopDefaultMode"));
    return timer;
}

[[gnu::hot]] void invalidate(NSTimer* self, SEL)
{
    invalidateTimer(cf(self));
}
BOOL isValid(NSTimer* self, SEL)
{
    return CFRunLoopTimerIsValid(cf(self)) ? YES : NO;
}
void fire(NSTimer* self, SEL)
{
    TimerTarget* record = recordOf(cf(self));
    if (record && CFRunLoopTimerIsValid(cf(self)))
        sendToTarget(cf(self), *record, false);
}
id userInfo(NSTimer* self, SEL)
{
    TimerTarget* record = recordOf(cf(self));
    return record ? record->userInfo : nil;
}
NSDate* fireDate(NSTimer* self, SEL)
{
    CFAbsoluteTime date = CFRunLoopTimerGetNextFireDate(cf(self));
    return NSDate::dateWithTimeIntervalSinceNow(date - CFAbsoluteTimeGetCurrent());
}
NSTimeInterval timeInterval(NSTimer* self, SEL)
{
    return CFRunLoopTimerGetInterval(cf(self));
}

} // namespace

namespace orvo::platform::foundation {

void registerTimerMethods()
{
    Class cfTimer = _CFRuntimeGetObjCClass(CFRunLoopTimerGetTypeID());
    Class cls = class_getSuperclass(cfTimer); // NSTimer, which Core Foundation registered
    objc::addClassMethod(cls, sel("timerWithTimeInterval:target:selector:userInfo:repeats:"),
                         &timerWithTimeInterval);
    objc::addClassMethod(cls, sel("scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:"),
                         &scheduledTimerWithTimeInterval);

    objc::addMethod(cfTimer, sel("invalidate"), &invalidate);
    objc::addMethod(cfTimer, sel("isValid"), &isValid);
    objc::addMethod(cfTimer, sel("fire"), &fire);
    objc::addMethod(cfTimer, sel("userInfo"), &userInfo);
    objc::addMethod(cfTimer, sel("fireDate"), &fireDate);
    objc::addMethod(cfTimer, sel("timeInterval"), &timeInterval);
}

} // namespace orvo::platform::foundation

[[gnu::hot]] Class NSTimer::objcClass()
{
    static const Class s_class = (orvo::platform::foundation::ensureRegistered(), objc_getClass("NSTimer"));
    return s_class;
}
