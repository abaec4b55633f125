#pragma once
// The raw figures that system information starts from: processor counts, brand text and speed
// as sysctl reports them, and the operating system's version and target instruction set.
// Filled once during the library's start-up on the main thread; read without locks.
#include <Vosk/VersionNumber.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Orvo::Vosk {

class SystemInfo2 {
public:
    // Reads one value by sysctl name into `value`, whose size is *size (sysctlbyname without the
    // new value); 0 on success.
    using SysctlFunction = std::function<int(const char* name, void* value, size_t* size)>;

    // Reads the processor figures ("hw.physicalcpu", "hw.logicalcpu", "machdep.cpu.core_count",
    // "machdep.cpu.brand_string", "hw.cpufrequency_max"); a figure that cannot be read is 0.
    static void retrieveCPUInfo(const SysctlFunction& sysctl);
    // The same through the machine's sysctl.
    static void retrieveCPUInfo();
    // The version from the process information (0.0.0.0 without one) and the target instruction
    // set from uname.
    static void retrieveOSInfo();

    static SysctlFunction machineSysctl();

    static bool s_calledRetrieveCPUInfo;
    static int32_t s_numPhysicalCores;
    static int32_t s_numLogicalCores;
    static int32_t s_numProcessorPacks;
    static std::string s_processorName;
    static int64_t s_processorSpeed; // MHz
    static orvo::commons::VersionNumber s_osVersion;
    static uint32_t s_osTargetISA; // 0, or 2 for x86-64
};

} // namespace Orvo::Vosk
