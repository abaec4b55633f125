#include <dispatch/time.h>

#include <limits>

#include "DispatchDeadline.h"
#include "OrvoPlatform/Clock.h"

// A monotonic time is its nanoseconds, below 2^63. A wall-clock time is the negated nanoseconds
// since 1970, so its top bit is set; DISPATCH_TIME_FOREVER (all bits) stands apart from both.
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

bool isWallTime(dispatch_time_t when)
{
    return when != DISPATCH_TIME_FOREVER && static_cast<int64_t>(when) < 0;
}

int64_t wallNanosOf(dispatch_time_t when)
{
    return -static_cast<int64_t>(when);
}

// `base + delta`, kept within 1..kMax; an overflow is forever.
bool offset(int64_t base, int64_t delta, int64_t& result)
{
    if (delta > 0 && base > kMax - delta)
        return false;
    result = base + delta;
    if (result < 1)
        result = 1;
    return true;
}

dispatch_time_t wallTime(int64_t wallNanos, int64_t delta)
{
    int64_t result;
    if (!offset(wallNanos, delta, result))
        return DISPATCH_TIME_FOREVER;
    return static_cast<dispatch_time_t>(-result);
}

} // namespace

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta)
{
    if (when == DISPATCH_TIME_FOREVER)
        return DISPATCH_TIME_FOREVER;
    if (isWallTime(when))
        return wallTime(wallNanosOf(when), delta);
    int64_t base = when == DISPATCH_TIME_NOW
                       ? static_cast<int64_t>(orvo::platform::currentClock().monotonicNanos())
                       : static_cast<int64_t>(when);
    int64_t result;
    if (!offset(base, delta, result))
        return DISPATCH_TIME_FOREVER;
    return static_cast<dispatch_time_t>(result);
}

dispatch_time_t dispatch_walltime(const struct timespec* when, int64_t delta)
{
    int64_t base = when ? static_cast<int64_t>(when->tv_sec) * 1'000'000'000 + when->tv_nsec
                        : orvo::platform::currentClock().wallNanos();
    return wallTime(base, delta);
}

namespace orvo::platform::dispatch {

uint64_t monotonicDeadline(dispatch_time_t when)
{
    const platform::Clock& clock = platform::currentClock();
    uint64_t now = clock.monotonicNanos();
    if (when == DISPATCH_TIME_FOREVER)
        return kNoDeadline;
    if (when == DISPATCH_TIME_NOW)
        return now;
    if (!isWallTime(when))
        return when;
    int64_t ahead = wallNanosOf(when) - clock.wallNanos(); // both in 1..kMax: no overflow
    if (ahead < 0)
        return static_cast<uint64_t>(-ahead) > now ? 0 : now - static_cast<uint64_t>(-ahead);
    return now + static_cast<uint64_t>(ahead);
}

bool wallDeadline(dispatch_time_t when, int64_t& wallNanos)
{
    if (!isWallTime(when))
        return false;
    wallNanos = wallNanosOf(when);
    return true;
}

} // namespace orvo::platform::dispatch
