#include "Vosk/Timer.h"

#include <mach/mach_time.h>

namespace Orvo::Vosk {

uint64_t Timer::getCurrentTicks()
{
    return mach_absolute_time();
}

uint64_t Timer::getTicksPerSec()
{
    static const uint64_t ticksPerSec = [] {
        mach_timebase_info_data_t info{1, 1};
        mach_timebase_info(&info);
        uint64_t perSec = static_cast<uint64_t>(static_cast<double>(info.denom) * 1'000'000'000.0 /
                                                static_cast<double>(info.numer ? info.numer : 1));
        return perSec ? perSec : uint64_t(1);
    }();
    return ticksPerSec;
}

uint64_t Timer::convertTicksToMS(uint64_t ticks)
{
    // In 128 bits: ticks × 1000 leaves 64 bits after about 213 days of nanosecond ticks.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * 1000u / getTicksPerSec());
}

} // namespace Orvo::Vosk
