// Tests the timer ticks: milliseconds and the Mach clock.
#include "Vosk/Timer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "OrvoPlatform/Clock.h"

using Orvo::Vosk::Timer;

namespace {

TEST(Timer, ConvertsTicksToWholeMilliseconds)
{
    ASSERT_EQ(1'000'000'000u, Timer::getTicksPerSec()); // the time base is 1/1
    struct Case {
        uint64_t ticks, ms;
    } cases[] = {
        {0, 0},
        {999'999, 0},
        {1'000'000, 1},
        {1'500'000, 1},
        {86'400'000'000'000ULL, 86'400'000}, // one day
        // ticks × 1000 no longer fits 64 bits beyond about 213 days.
        {18'446'744'073'709'552ULL, 18'446'744'073},
        {20'000'000'000'000'000ULL, 20'000'000'000}, // 231 days
        {UINT64_MAX, 18'446'744'073'709ULL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ms, Timer::convertTicksToMS(c.ticks)) << c.ticks;
}

TEST(Timer, CurrentTicksAreTheMachClock)
{
    orvo::platform::VirtualClock clock(7'000'000);
    orvo::platform::setCurrentClock(&clock);
    uint64_t start = Timer::getCurrentTicks();
    clock.advanceBy(40'000'000);
    uint64_t elapsed = Timer::getCurrentTicks() - start;
    orvo::platform::setCurrentClock(nullptr);
    EXPECT_EQ(7'000'000u, start);
    EXPECT_EQ(40u, Timer::convertTicksToMS(elapsed));
}

} // namespace
