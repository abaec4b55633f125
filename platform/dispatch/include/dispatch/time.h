#pragma once
// Dispatch times: nanosecond points on the monotonic clock of orvo::platform::currentClock()
// (dispatch_time) or on its wall clock (dispatch_walltime). A wall-clock time keeps its meaning when
// it is offset with dispatch_time, and a deadline on it stays on the wall clock: time the machine
// spends asleep and changes of the system time count towards it.
#include <cstdint>
#include <ctime>

using dispatch_time_t = uint64_t;

#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)

#define NSEC_PER_SEC 1000000000ull
#define NSEC_PER_MSEC 1000000ull
#define USEC_PER_SEC 1000000ull
#define NSEC_PER_USEC 1000ull

// `when` (DISPATCH_TIME_NOW, a time from either function, or DISPATCH_TIME_FOREVER, which stays
// forever) moved by `delta` nanoseconds; a result before the clock's origin is its origin, one past
// its range is DISPATCH_TIME_FOREVER.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
// The wall-clock time `when` (NULL: now) moved by `delta` nanoseconds.
dispatch_time_t dispatch_walltime(const struct timespec* when, int64_t delta);
