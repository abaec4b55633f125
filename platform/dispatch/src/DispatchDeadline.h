#pragma once
// Dispatch times as deadlines on the monotonic clock.
#include <dispatch/time.h>

#include <cstdint>

namespace orvo::dispatch {

constexpr uint64_t kNoDeadline = UINT64_MAX;

// The monotonic nanoseconds at which `when` comes, at the current offset between the wall and the
// monotonic clock; kNoDeadline for DISPATCH_TIME_FOREVER.
uint64_t monotonicDeadline(dispatch_time_t when);

} // namespace orvo::dispatch
