#include <mach/mach_time.h>

#include "OrvoPlatform/Clock.h"

kern_return_t mach_timebase_info(mach_timebase_info_t info)
{
    if (!info)
        return KERN_INVALID_ARGUMENT;
    info->numer = 1;
    info->denom = 1;
    return KERN_SUCCESS;
}

uint64_t mach_absolute_time()
{
    return orvo::platform::monotonicNanos();
}
