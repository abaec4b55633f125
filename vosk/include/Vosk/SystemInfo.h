#pragma once
// Facts about the machine, gathered once by the library's start-up (init, main thread) into
// process-wide statics that are then read without locks: processor counts, vendor, family,
// model and instruction-set support, the operating-system version, the user's interface language
// and locale, and the computer's name.
//
// init reads them through Sources, which the machine provides and tests replace.
#include <Vosk/IA32.h>
#include <Vosk/SystemInfo2.h>

#include <CoreFoundation/CFString.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Orvo::Vosk {

class SystemInfo {
public:
    // Processor vendors.
    enum : uint32_t {
        eVendorOther = 0,
        eVendorIntel = 1,
        eVendorAMD = 2,
        eVendorCyrix = 5,
        eVendorTransmeta = 6
    };
    // Processor types: Intel family 6 up to model 12, Intel family 15, Intel family 6 from model
    // 13, AMD family 6, AMD family 15.
    enum : uint32_t {
        eTypeOther = 0,
        eTypeIntelP6 = 1,
        eTypeIntelNetBurst = 2,
        eTypeIntelCore = 3,
        eTypeAMDK7 = 4,
        eTypeAMDK8 = 5
    };
    // s_eSIMDSupport bits.
    enum : uint32_t {
        eMMX = 0x1,
        eSSE = 0x2,
        e3DNowExt = 0x4,
        eSSE2 = 0x8,
        eSSE3 = 0x10,
        eSSSE3 = 0x20,
        eSSE4a = 0x40,
        eSSE41 = 0x80,
        eSSE42 = 0x100,
        eAVX = 0x200
    };
    // s_eProcessorFeatures bits.
    enum : uint32_t {
        eHyperThreading = 0x1,
        eLongMode = 0x2,
        eNoExecute = 0x4,
        eMultiCore = 0x8,
        eCMPXCHG16B = 0x10
    };
    // Language codes of s_eOSLanguage and s_eOSLocale.
    enum : uint32_t {
        eEnglish = 0,
        eFrench = 1,
        eGerman = 2,
        eJapanese = 3,
        eSpanish = 4,
        eOtherLanguage = 5,
        eItalian = 6
    };
    enum : uint32_t { eOSMac = 4 };

    struct Sources {
        // The host's physical and logical processor counts.
        std::function<void(uint32_t& physical, uint32_t& logical)> hostProcessors;
        SystemInfo2::SysctlFunction sysctl;
        IA32::CPUIDFunction cpuid;
        // Fills SystemInfo2::s_osVersion (SystemInfo2::retrieveOSInfo on the machine).
        std::function<void()> retrieveOSInfo;
        // Language codes of the user's first preferred language and of the current locale.
        std::function<uint32_t()> preferredLanguage;
        std::function<uint32_t()> currentLocale;
        // UTF-8; empty when there is none.
        std::function<std::string()> computerName;

        static Sources machine();
    };

    // Fills the statics from the machine. Always true.
    static bool init();
    static bool init(const Sources& sources);
    // Leaves the statics as they are. True.
    static bool deInit() { return true; }

    static uint32_t s_uNumberOfProcessingUnits;
    static uint32_t s_uNumberOfCores;
    static uint32_t s_uNumberOfPackages;
    static uint32_t s_uNumberOfCoresPerPackage;
    static uint32_t s_uNumberOfUnitsPerCore;
    static uint32_t s_uProcessorVendor;
    static uint32_t s_uProcessorType;
    static uint32_t s_uProcessorFamilyCode;
    static uint32_t s_uProcessorModelNumber;
    static uint32_t s_uProcessorRevision;
    static uint32_t s_eSIMDSupport;
    static uint32_t s_eProcessorFeatures;
    static std::string s_strProcessorName;
    static uint32_t s_eOSType;
    static uint32_t s_uMajorVersion;
    static uint32_t s_uMinorVersion;
    static uint32_t s_uMicroVersion;
    static uint32_t s_eOSLanguage;
    static uint32_t s_eOSLocale;
    static std::string s_strComputerName;
};

// The language code of a language or locale name by its first two characters, compared
// case-sensitively: "en" 0, "fr" 1, "de" 2, "ja" 3, "es" 4, "it" 6, anything else (and NULL) 5.
uint32_t convertMacLocaleToSystemLanguage(CFStringRef name);

} // namespace Orvo::Vosk
