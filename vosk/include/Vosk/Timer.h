#pragma once
// The monotonic tick timer (Mach absolute time) and its conversion to milliseconds. Any thread.
#include <cstdint>

namespace Orvo::Vosk {

class Timer {
public:
    static uint64_t getCurrentTicks();
    // Ticks per second of the time base, computed once.
    static uint64_t getTicksPerSec();
    // Whole milliseconds in `ticks` (truncated); exact for every tick count.
    static uint64_t convertTicksToMS(uint64_t ticks);
};

} // namespace Orvo::Vosk
