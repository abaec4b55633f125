// The machine's sources of system information: host processor counts, sysctl, CPUID, the
// user's languages and the computer's name.
#include "Vosk/SystemInfo.h"

#include "Vosk/ScopedCFTypeRef.h"
#include "Vosk/StringCF.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFLocale.h>
#include <CoreServices/MachineName.h>
#include <mach/mach.h>

namespace Orvo::Vosk {

namespace {

using orvo::corefoundation::detail::ScopedCFTypeRef;

// The host's cores and logical processors; both 0 when the host does not answer.
void readHostProcessors(uint32_t& physical, uint32_t& logical)
{
    host_basic_info_data_t info{};
    mach_msg_type_number_t count = HOST_BASIC_INFO_COUNT;
    bool known = host_info(mach_host_self(), HOST_BASIC_INFO, reinterpret_cast<host_info_t>(&info), &count) ==
                 KERN_SUCCESS;
    physical = known && info.physical_cpu > 0 ? static_cast<uint32_t>(info.physical_cpu) : 0;
    logical = known && info.logical_cpu > 0 ? static_cast<uint32_t>(info.logical_cpu) : 0;
}

uint32_t readPreferredLanguage()
{
    ScopedCFTypeRef<CFArrayRef> languages(CFLocaleCopyPreferredLanguages());
    if (!languages || CFArrayGetCount(languages.get()) == 0)
        return SystemInfo::eOtherLanguage;
    CFTypeRef first = CFArrayGetValueAtIndex(languages.get(), 0);
    if (!first || CFGetTypeID(first) != CFStringGetTypeID())
        return SystemInfo::eOtherLanguage;
    return convertMacLocaleToSystemLanguage(static_cast<CFStringRef>(first));
}

uint32_t readCurrentLocale()
{
    ScopedCFTypeRef<CFLocaleRef> locale(CFLocaleCopyCurrent());
    return locale ? convertMacLocaleToSystemLanguage(CFLocaleGetIdentifier(locale.get()))
                  : uint32_t(SystemInfo::eOtherLanguage);
}

std::string readComputerName()
{
    ScopedCFTypeRef<CFStringRef> name(CSCopyMachineName());
    return StringCF(name.get()).str();
}

} // namespace

uint32_t convertMacLocaleToSystemLanguage(CFStringRef name)
{
    if (!name)
        return SystemInfo::eOtherLanguage;
    char buffer[255] = {};
    const char* text = CFStringGetCStringPtr(name, kCFStringEncodingMacRoman);
    if (!text)
        text = CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingMacRoman) ? buffer : "";
    static const struct {
        char prefix[3];
        uint32_t code;
    } kLanguages[] = {
        {"en", SystemInfo::eEnglish},  {"fr", SystemInfo::eFrench},  {"de", SystemInfo::eGerman},
        {"ja", SystemInfo::eJapanese}, {"es", SystemInfo::eSpanish}, {"it", SystemInfo::eItalian},
    };
    for (const auto& language : kLanguages)
        if (text[0] == language.prefix[0] && text[0] != '\0' && text[1] == language.prefix[1])
            return language.code;
    return SystemInfo::eOtherLanguage;
}

SystemInfo::Sources SystemInfo::Sources::machine()
{
    Sources sources;
    sources.hostProcessors = &readHostProcessors;
    sources.sysctl = SystemInfo2::machineSysctl();
    sources.cpuid = IA32::machineCPUID();
    sources.retrieveOSInfo = [] { SystemInfo2::retrieveOSInfo(); };
    sources.preferredLanguage = &readPreferredLanguage;
    sources.currentLocale = &readCurrentLocale;
    sources.computerName = &readComputerName;
    return sources;
}

bool SystemInfo::init()
{
    return init(Sources::machine());
}

} // namespace Orvo::Vosk
