#pragma once
// Virtual time for tests (and benchmarks; never linked into the program): a VirtualClock in force for
// the length of a test, and calls that run the main run loop instead of sleeping.
//
// Each run call below runs the calling thread's loop in the default mode, so tests call them on the
// main thread, where that is the main loop (with the main dispatch queue). Callouts, dispatched
// blocks and before-waiting observers run inside them, on that thread. Nothing here sleeps on the
// real clock; time moves only by advanceBy, runFor and the loop's own virtual waits.
#include <chrono>
#include <cstdint>

#include "OrvoPlatform/Clock.h"

namespace orvo_test {

using orvo::platform::VirtualClock;

// Installs a VirtualClock as the current clock; the destructor puts the previous clock back.
class ScopedVirtualTime {
public:
    explicit ScopedVirtualTime(uint64_t startNanos = 1'000'000'000ULL,
                               int64_t wallEpochNanos = 1'700'000'000'000'000'000LL);
    ~ScopedVirtualTime();
    ScopedVirtualTime(const ScopedVirtualTime&) = delete;
    ScopedVirtualTime& operator=(const ScopedVirtualTime&) = delete;

    // Its clock; clock().shiftWallBy moves the wall time apart from the monotonic time.
    VirtualClock& clock() { return m_clock; }

private:
    VirtualClock m_clock;
    orvo::platform::Clock* m_previous;
};

// Runs the loop until nothing is ready at the current time (no signalled source or queued block, no
// due timer, no readable descriptor, also after the before-waiting observers ran); the clock stands.
void runUntilIdle();

// Moves the virtual clock forward by `span` in steps: to the fire date of each timer of the default
// mode that falls within the span, in order, running until idle at each step, then to the end of
// the span, running until idle once more. Timers that fire re-arm or add timers, which are stepped
// to as well when they fall within the span. Throws std::logic_error when the clock is not virtual.
void advanceBy(std::chrono::nanoseconds span);

// CFRunLoopRunInMode(kCFRunLoopDefaultMode, span, false): the loop itself waits, which on a
// virtual clock moves the clock to each timer and to the end of the span; before-waiting observers
// run before each of those waits. Returns the run's CFRunLoopRunResult (kCFRunLoopRunTimedOut, or
// Stopped when a callout stopped the loop).
int32_t runFor(std::chrono::milliseconds span);

} // namespace orvo_test
