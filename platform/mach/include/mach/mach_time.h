#pragma once
// The tick clock. Ticks are nanoseconds of the platform's monotonic clock (the virtual clock when
// a test installed one), so the time base is always 1/1.
#include <cstdint>

#include <mach/kern_return.h>

struct mach_timebase_info {
    uint32_t numer;
    uint32_t denom;
};
using mach_timebase_info_data_t = mach_timebase_info;
using mach_timebase_info_t = mach_timebase_info*;

// Fills in {numer, denom} such that ticks × numer / denom = nanoseconds. KERN_INVALID_ARGUMENT for null.
kern_return_t mach_timebase_info(mach_timebase_info_t info);

// Ticks since an arbitrary origin; never goes backwards. Any thread.
uint64_t mach_absolute_time();
