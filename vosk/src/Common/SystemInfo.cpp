#include "Vosk/SystemInfo.h"

namespace Orvo::Vosk {

uint32_t SystemInfo::s_uNumberOfProcessingUnits = 1;
uint32_t SystemInfo::s_uNumberOfCores = 1;
uint32_t SystemInfo::s_uNumberOfPackages = 1;
uint32_t SystemInfo::s_uNumberOfCoresPerPackage = 1;
uint32_t SystemInfo::s_uNumberOfUnitsPerCore = 1;
uint32_t SystemInfo::s_uProcessorVendor = 0;
uint32_t SystemInfo::s_uProcessorType = 0;
uint32_t SystemInfo::s_uProcessorFamilyCode = 0;
uint32_t SystemInfo::s_uProcessorModelNumber = 0;
uint32_t SystemInfo::s_uProcessorRevision = 0;
uint32_t SystemInfo::s_eSIMDSupport = 0;
uint32_t SystemInfo::s_eProcessorFeatures = 0;
std::string SystemInfo::s_strProcessorName;
uint32_t SystemInfo::s_eOSType = 0;
uint32_t SystemInfo::s_uMajorVersion = 0;
uint32_t SystemInfo::s_uMinorVersion = 0;
uint32_t SystemInfo::s_uMicroVersion = 0;
uint32_t SystemInfo::s_eOSLanguage = eOtherLanguage;
uint32_t SystemInfo::s_eOSLocale = eOtherLanguage;
std::string SystemInfo::s_strComputerName;

bool SystemInfo::init(const Sources& sources)
{
    s_uProcessorRevision = 0;
    s_eSIMDSupport = 0;
    uint32_t hostPhysical = 0;
    uint32_t hostLogical = 0;
    sources.hostProcessors(hostPhysical, hostLogical);

    if (!SystemInfo2::s_calledRetrieveCPUInfo)
        SystemInfo2::retrieveCPUInfo(sources.sysctl);
    const int32_t packages = SystemInfo2::s_numProcessorPacks;
    const int32_t physical = SystemInfo2::s_numPhysicalCores;
    const int32_t logical = SystemInfo2::s_numLogicalCores;
    const bool consistent = packages >= 1 && physical >= packages && logical >= physical;

    s_uNumberOfProcessingUnits = consistent ? static_cast<uint32_t>(logical) : hostLogical;
    s_uNumberOfCores = consistent ? static_cast<uint32_t>(physical) : hostPhysical;

    IA32::getCPUCaps(sources.cpuid, s_eSIMDSupport, s_eProcessorFeatures, s_uNumberOfCoresPerPackage,
                     s_uNumberOfUnitsPerCore, s_uProcessorVendor, s_uProcessorType, s_uProcessorFamilyCode,
                     s_uProcessorModelNumber, s_uProcessorRevision, s_strProcessorName);

    if (consistent) {
        s_uNumberOfPackages = static_cast<uint32_t>(packages);
        s_uNumberOfCoresPerPackage = s_uNumberOfCores / s_uNumberOfPackages;
        s_uNumberOfUnitsPerCore = s_uNumberOfProcessingUnits / s_uNumberOfCores;
        s_strProcessorName = SystemInfo2::s_processorName;
    } else {
        s_uNumberOfPackages = s_uNumberOfCores / s_uNumberOfCoresPerPackage;
    }

    s_eOSType = eOSMac;
    if (orvo::commons::isNull(SystemInfo2::s_osVersion))
        sources.retrieveOSInfo();
    s_uMajorVersion = SystemInfo2::s_osVersion.major;
    s_uMinorVersion = SystemInfo2::s_osVersion.minor;
    s_uMicroVersion = SystemInfo2::s_osVersion.micro;

    s_eOSLanguage = sources.preferredLanguage();
    s_eOSLocale = sources.currentLocale();
    s_strComputerName = sources.computerName();
    return true;
}

} // namespace Orvo::Vosk
