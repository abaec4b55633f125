#pragma once
// A version as four numbers: major, minor, micro, build.
#include <cstdint>

namespace orvo::commons {

struct VersionNumber {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t micro = 0;
    uint32_t build = 0;
};

// True when every field is 0.
inline bool isNull(const VersionNumber& version)
{
    return version.major == 0 && version.minor == 0 && version.micro == 0 && version.build == 0;
}

} // namespace orvo::commons
