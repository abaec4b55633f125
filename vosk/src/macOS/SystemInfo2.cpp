// The machine's sysctl figures and operating-system facts.
#include "Vosk/SystemInfo2.h"

#include <OrvoPlatform/Sysctl.h>

#include <cstring>
#include <sys/utsname.h>

namespace Orvo::Vosk {

SystemInfo2::SysctlFunction SystemInfo2::machineSysctl()
{
    return [](const char* name, void* value, size_t* size) {
        return sysctlbyname(name, value, size, nullptr, 0);
    };
}

void SystemInfo2::retrieveCPUInfo()
{
    retrieveCPUInfo(machineSysctl());
}

void SystemInfo2::retrieveOSInfo()
{
    // The platform layer offers no process-information object yet, so the version is 0.0.0.0,
    // as without one.
    s_osVersion = orvo::commons::VersionNumber{};
    struct utsname names;
    s_osTargetISA = uname(&names) == 0 && std::strcmp(names.machine, "x86_64") == 0 ? 2 : 0;
}

} // namespace Orvo::Vosk
