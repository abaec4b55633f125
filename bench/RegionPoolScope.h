#pragma once
// Keeps the region item pool started while a benchmark runs.
#include "Vosk/Region.h"

struct RegionPoolScope {
    RegionPoolScope() { Orvo::Vosk::Region::init(); }
    ~RegionPoolScope() { Orvo::Vosk::Region::deInit(); }
};
