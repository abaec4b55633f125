// Tests the monotonic clock against steady_clock.
#include <OrvoPlatform/Clock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

uint64_t steadyNanos()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// The run loop's clock is steady_clock's, however it is read: each read lies between the reads of
// steady_clock around it, and no read goes back.
TEST(RealClock, ReadsTheMonotonicClockOfSteadyClock)
{
    uint64_t last = 0;
    for (int i = 0; i < 10000; ++i) {
        uint64_t before = steadyNanos();
        uint64_t now = orvo::platform::detail::realMonotonicNanos();
        uint64_t after = steadyNanos();
        ASSERT_LE(before, now);
        ASSERT_LE(now, after);
        ASSERT_LE(last, now);
        last = now;
    }
}
