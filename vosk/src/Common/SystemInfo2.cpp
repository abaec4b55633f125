#include "Vosk/SystemInfo2.h"

#include <cstring>

namespace Orvo::Vosk {

bool SystemInfo2::s_calledRetrieveCPUInfo = false;
int32_t SystemInfo2::s_numPhysicalCores = 0;
int32_t SystemInfo2::s_numLogicalCores = 0;
int32_t SystemInfo2::s_numProcessorPacks = 0;
std::string SystemInfo2::s_processorName;
int64_t SystemInfo2::s_processorSpeed = 0;
orvo::commons::VersionNumber SystemInfo2::s_osVersion;
uint32_t SystemInfo2::s_osTargetISA = 0;

namespace {

template <class T> T readNumber(const SystemInfo2::SysctlFunction& sysctl, const char* name)
{
    T value = 0;
    size_t size = sizeof value;
    if (sysctl(name, &value, &size) != 0)
        return 0;
    return value;
}

} // namespace

void SystemInfo2::retrieveCPUInfo(const SysctlFunction& sysctl)
{
    s_calledRetrieveCPUInfo = true;
    s_numPhysicalCores = readNumber<int32_t>(sysctl, "hw.physicalcpu");
    s_numLogicalCores = readNumber<int32_t>(sysctl, "hw.logicalcpu");
    int32_t coresPerPackage = readNumber<int32_t>(sysctl, "machdep.cpu.core_count");
    s_numProcessorPacks = coresPerPackage >= 1 ? s_numPhysicalCores / coresPerPackage : 1;

    char brand[512] = {};
    size_t size = sizeof brand - 1; // keeps a NUL at the end whatever the call writes
    sysctl("machdep.cpu.brand_string", brand, &size);
    const char* text = brand;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f')
        ++text;
    s_processorName = text;

    s_processorSpeed = readNumber<int64_t>(sysctl, "hw.cpufrequency_max") / 1000000;
}

} // namespace Orvo::Vosk
