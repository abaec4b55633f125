// Tests the Mach time base and absolute time.
#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include "OrvoPlatform/Clock.h"

namespace {

// Checks that the time base is 1/1, so that ticks are nanoseconds, and that mach_absolute_time
// reads the clock given to setCurrentClock.
TEST(MachTime, TimeBaseIsNanoseconds)
{
    mach_timebase_info_data_t info{0, 0};
    EXPECT_EQ(KERN_SUCCESS, mach_timebase_info(&info));
    EXPECT_EQ(1u, info.numer);
    EXPECT_EQ(1u, info.denom);
    EXPECT_EQ(KERN_INVALID_ARGUMENT, mach_timebase_info(nullptr));
}

TEST(MachTime, AbsoluteTimeFollowsTheInstalledClock)
{
    orvo::platform::VirtualClock clock(5'000);
    orvo::platform::setCurrentClock(&clock);
    EXPECT_EQ(5'000u, mach_absolute_time());
    clock.advanceBy(1'500'000);
    EXPECT_EQ(1'505'000u, mach_absolute_time());
    // The clock is a local of this test, so it must be uninstalled before it goes out of scope.
    orvo::platform::setCurrentClock(nullptr);

    uint64_t first = mach_absolute_time();
    EXPECT_LE(first, mach_absolute_time());
}

} // namespace
