// NSObject's delayed performing: each request is a one-shot CF timer in the default mode of the
// asking thread's run loop, whose context owns the request (receiver and argument retained).
// The thread keeps its pending requests so that they can be cancelled.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSRunLoop.h>

#include <objc/builtin.h>

#include <algorithm>
#include <vector>

#include "FoundationRegistration.h"

namespace {

struct PerformRequest {
    id target = nil; // retained
    SEL selector = nullptr;
    id argument = nil; // retained
};

void releaseRequest(const void* info)
{
    auto* request = static_cast<PerformRequest*>(const_cast<void*>(info));
    objc_release(request->argument);
    objc_release(request->target);
    delete request;
}

PerformRequest& requestOf(CFRunLoopTimerRef timer)
{
    CFRunLoopTimerContext context{};
    CFRunLoopTimerGetContext(timer, &context);
    return *static_cast<PerformRequest*>(context.info);
}

// The calling thread's pending requests, each timer with one reference of this list. A thread that
// ends lets go of the requests it never performed.
class PendingRequests {
public:
    ~PendingRequests()
    {
        for (CFRunLoopTimerRef timer : take([](CFRunLoopTimerRef) { return true; })) {
            CFRunLoopTimerInvalidate(timer);
            CFRelease(timer);
        }
    }

    void add(CFRunLoopTimerRef timer) { m_timers.push_back(timer); }
    // Whether the list held `timer`; its reference goes to the caller.
    bool remove(CFRunLoopTimerRef timer)
    {
        auto found = std::find(m_timers.begin(), m_timers.end(), timer);
        if (found == m_timers.end())
            return false;
        m_timers.erase(found);
        return true;
    }
    // Removes the requests that `matches` picks; their references go to the caller.
    template <class Predicate> std::vector<CFRunLoopTimerRef> take(Predicate matches)
    {
        std::vector<CFRunLoopTimerRef> taken;
        auto kept = std::stable_partition(m_timers.begin(), m_timers.end(),
                                          [&](CFRunLoopTimerRef timer) { return !matches(timer); });
        taken.assign(kept, m_timers.end());
        m_timers.erase(kept, m_timers.end());
        return taken;
    }

private:
    std::vector<CFRunLoopTimerRef> m_timers;
};

PendingRequests& pendingRequests()
{
    thread_local PendingRequests t_pending;
    return t_pending;
}

void performCallout(CFRunLoopTimerRef timer, void* info)
{
    // Off the list first, so that a cancel inside the perform finds nothing to cancel.
    bool listed = pendingRequests().remove(timer);
    auto* request = static_cast<PerformRequest*>(info);
    msg<id>(request->target, OBJC_SELECTOR("performSelector:withObject:"), request->selector,
            request->argument);
    if (listed)
        CFRelease(timer); // the loop holds the timer until this callout returns
}

void performAfterDelay(id self, SEL, SEL op, id object, NSTimeInterval delay)
{
    auto* request = new PerformRequest{objc_retain(self), op, objc_retain(object)};
    CFRunLoopTimerContext context{0, request, nullptr, &releaseRequest, nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + delay, 0,
                                                   0, 0, &performCallout, &context);
    pendingRequests().add(timer);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, CFSTR("kCFRunLoopDefaultMode"));
}

void cancelTaken(std::vector<CFRunLoopTimerRef> timers)
{
    for (CFRunLoopTimerRef timer : timers) {
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
    }
}

void cancelWithTarget(Class, SEL, id target)
{
    cancelTaken(pendingRequests().take(
        [target](CFRunLoopTimerRef timer) { return requestOf(timer).target == target; }));
}

void cancelWithTargetSelectorObject(Class, SEL, id target, SEL op, id object)
{
    cancelTaken(pendingRequests().take([target, op, object](CFRunLoopTimerRef timer) {
        const PerformRequest& request = requestOf(timer);
        if (request.target != target || request.selector != op)
            return false;
        if (request.argument == object)
            return true;
        return request.argument && object && msg<BOOL>(request.argument, OBJC_SELECTOR("isEqual:"), object);
    }));
}

} // namespace

namespace orvo::platform::foundation {

void registerDelayedPerforming()
{
    Class nsObject = objc_getClass("NSObject");
    objc::addMethod(nsObject, sel("performSelector:withObject:afterDelay:"), &performAfterDelay);
    objc::addClassMethod(nsObject, sel("cancelPreviousPerformRequestsWithTarget:"), &cancelWithTarget);
    objc::addClassMethod(nsObject, sel("cancelPreviousPerformRequestsWithTarget:selector:object:"),
                         &cancelWithTargetSelectorObject);
}

} // namespace orvo::platform::foundation

namespace NSDelayedPerforming {

void performSelector(id receiver, SEL op, id object, NSTimeInterval delay)
{
    orvo::platform::foundation::ensureRegistered();
    msg<void>(receiver, OBJC_SELECTOR("performSelector:withObject:afterDelay:"), op, object, delay);
}

void cancelPreviousPerformRequests(id target)
{
    orvo::platform::foundation::ensureRegistered();
    msg<void>(NSObject::objcClass(), OBJC_SELECTOR("cancelPreviousPerformRequestsWithTarget:"), target);
}

void cancelPreviousPerformRequests(id target, SEL op, id object)
{
    orvo::platform::foundation::ensureRegistered();
    msg<void>(NSObject::objcClass(),
              OBJC_SELECTOR("cancelPreviousPerformRequestsWithTarget:selector:object:"), target, op, object);
}

} // namespace NSDelayedPerforming
