#pragma once
// Dispatch times as deadlines: on the monotonic clock, or on the wall clock for dispatch_walltime.
#include <dispatch/time.h>

#include <cstdint>

namespace orvo::platform::dispatch {

constexpr uint64_t kNoDeadline = UINT64_MAX;

// The monotonic nanoseconds at which `when` comes, at the current offset between the wall and the
// monotonic clock; kNoDeadline for DISPATCH_TIME_FOREVER.
uint64_t monotonicDeadline(dispatch_time_t when);

// Whether `when` is a wall-clock time (of dispatch_walltime); `wallNanos` then holds its
// nanoseconds since 1970.
bool wallDeadline(dispatch_time_t when, int64_t& wallNanos);

} // namespace orvo::platform::dispatch
