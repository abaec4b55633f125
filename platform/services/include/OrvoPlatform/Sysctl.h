#pragma once
// The processor facts behind sysctlbyname (<sys/sysctl.h>), as the layer reads them.
#include <sys/sysctl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::platform {

// The processor facts behind sysctlbyname; 0 and empty stand for "not reported".
struct ProcessorFacts {
    int32_t logicalCount = 0;
    int32_t physicalCount = 0;
    int32_t coresPerPackage = 0;
    std::string brand;
    int64_t maxFrequencyHz = 0;
};

// The facts that the text of /proc/cpuinfo gives (the frequency from "cpu MHz").
ProcessorFacts parseCpuInfo(std::string_view cpuinfo);

} // namespace orvo::platform
