// The language and the catalogues of the bundle: localisations and resource look-up through
// Core Foundation.
#include "Vosk/GetTextLoader.h"

#include <cstring>
#include <string>
#include <vector>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#include "Vosk/CurrentDSOHandle.h"

namespace Orvo::Vosk {

namespace {

// Longest POSIX path of a catalogue, in UTF-8 bytes.
constexpr size_t kMaxPathLength = 4095;

void storeLocale(const char* code)
{
    char(&locale)[16] = GetTextLoader::s_Locale;
    std::memset(locale, 0, sizeof(locale));
    if (code)
        std::strncpy(locale, code, sizeof(locale) - 1);
    else
        locale[0] = 1; // chosen to be none
}

std::string utf8Of(CFStringRef string)
{
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<size_t>(size));
    if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8))
        return std::string();
    return buffer.data();
}

// The code of the bundle's preferred localisation; "ENG" when it offers none.
const char* preferredLocaleOf(CFBundleRef bundle)
{
    const char* code = "ENG";
    CFArrayRef localizations = CFBundleCopyBundleLocalizations(bundle);
    CFArrayRef preferred =
        localizations ? CFBundleCopyPreferredLocalizationsFromArray(localizations) : nullptr;
    if (preferred && CFArrayGetCount(preferred) > 0) {
        CFTypeRef first = CFArrayGetValueAtIndex(preferred, 0);
        if (first && CFGetTypeID(first) == CFStringGetTypeID())
            code = getLocaleIdentifier(utf8Of(static_cast<CFStringRef>(first)).c_str());
    }
    if (preferred)
        CFRelease(preferred);
    if (localizations)
        CFRelease(localizations);
    return code;
}

CFStringRef createString(const std::string& text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

} // namespace

void GetTextLoader::initLocale(const char* code)
{
    initLocale(getCurrentDSOHandle(), code);
}

void GetTextLoader::initLocale(CFBundleRef bundle, const char* code)
{
    if (!bundle)
        storeLocale(code ? getLocaleIdentifier(code) : nullptr);
    else if (code && *code)
        storeLocale(getLocaleIdentifier(code));
    else
        storeLocale(preferredLocaleOf(bundle));
}

bool GetTextLoader::loadLocaleDomain(const char* domain, const char* code)
{
    return loadLocaleDomain(getCurrentDSOHandle(), domain, code);
}

bool GetTextLoader::loadLocaleDomain(CFBundleRef bundle, const char* domain, const char* code)
{
    if (!bundle || !domain)
        return false;
    CFStringRef name = createString(domain);
    CFStringRef folder = code ? createString(std::string(code) + ".lproj") : nullptr;
    CFURLRef url =
        name && (folder || !code) ? CFBundleCopyResourceURL(bundle, name, CFSTR("mo"), folder) : nullptr;
    if (folder)
        CFRelease(folder);
    if (name)
        CFRelease(name);
    if (!url)
        return false;
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    if (!path)
        return false;
    char buffer[kMaxPathLength + 1];
    bool fits = CFStringGetCString(path, buffer, sizeof(buffer), kCFStringEncodingUTF8);
    CFRelease(path);
    return fits && loadFile(buffer);
}

} // namespace Orvo::Vosk
