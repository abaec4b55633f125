// The machine's sysctl figures and operating-system facts.
#include "Vosk/SystemInfo2.h"

#include <Foundation/NSProcessInfo.h>

#include <cstring>
#include <sys/sysctl.h>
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
    // A nil process-information object answers an all-zero version.
    NSOperatingSystemVersion version =
        msg<NSOperatingSystemVersion>(NSProcessInfo::processInfo(), OBJC_SELECTOR("operatingSystemVersion"));
    s_osVersion = {static_cast<uint32_t>(version.majorVersion), static_cast<uint32_t>(version.minorVersion),
                   static_cast<uint32_t>(version.patchVersion), 0};
    struct utsname names;
    s_osTargetISA = uname(&names) == 0 && std::strcmp(names.machine, "x86_64") == 0 ? 2 : 0;
}

} // namespace Orvo::Vosk
