#pragma once
// Shared helpers of the run-loop tests: a timer whose callout is a std::function.
#include <CoreFoundation/CFRunLoop.h>

#include <functional>
#include <utility>

namespace cf_test {

// The destructor invalidates and releases the timer, so no test leaves it in a loop.
struct Timer {
    using Callout = std::function<void(CFRunLoopTimerRef)>;
    Timer(CFTimeInterval delay, CFTimeInterval interval, Callout fn, CFIndex order = 0)
    {
        CFRunLoopTimerContext context{0, new Callout(std::move(fn)), nullptr,
                                      [](const void* info) { delete static_cast<const Callout*>(info); },
                                      nullptr};
        ref = CFRunLoopTimerCreate(
            kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + delay, interval, 0, order,
            [](CFRunLoopTimerRef timer, void* info) { (*static_cast<Callout*>(info))(timer); }, &context);
    }
    ~Timer()
    {
        CFRunLoopTimerInvalidate(ref);
        CFRelease(ref);
    }
    void addTo(CFRunLoopMode mode) { CFRunLoopAddTimer(CFRunLoopGetCurrent(), ref, mode); }
    CFRunLoopTimerRef ref;
};

} // namespace cf_test
