#include "OrvoTesting/VirtualTime.h"

#include <CoreFoundation/CFRunLoop.h>

#include <algorithm>
#include <stdexcept>

namespace orvo_test {

using orvo::platform::currentClock;
using orvo::platform::setCurrentClock;

ScopedVirtualTime::ScopedVirtualTime(uint64_t startNanos, int64_t wallEpochNanos)
    : m_clock(startNanos, wallEpochNanos), m_previous(&currentClock())
{
    setCurrentClock(&m_clock);
}

ScopedVirtualTime::~ScopedVirtualTime()
{
    setCurrentClock(m_previous);
}

void runUntilIdle()
{
    _CFRunLoopRunUntilIdle(kCFRunLoopDefaultMode);
}

void advanceBy(std::chrono::nanoseconds span)
{
    auto* clock = dynamic_cast<VirtualClock*>(&currentClock());
    if (!clock)
        throw std::logic_error("advanceBy needs a virtual clock");
    uint64_t end = clock->monotonicNanos() + static_cast<uint64_t>(std::max<int64_t>(span.count(), 0));
    runUntilIdle();
    for (;;) {
        uint64_t next = _CFRunLoopGetNextTimerFireNanos(CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
        if (next > end)
            break;
        clock->advanceTo(next);
        runUntilIdle();
    }
    clock->advanceTo(end);
    runUntilIdle();
}

int32_t runFor(std::chrono::milliseconds span)
{
    return CFRunLoopRunInMode(kCFRunLoopDefaultMode, std::chrono::duration<double>(span).count(), false);
}

} // namespace orvo_test
