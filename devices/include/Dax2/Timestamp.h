#pragma once
// Timestamp: when a report was received, in the core library's timer ticks.
#include <cstdint>

namespace Orvo::Dax2 {

struct Timestamp {
    // Orvo::Vosk::Timer's current ticks (monotonic); any thread.
    static uint64_t now();
};

} // namespace Orvo::Dax2
