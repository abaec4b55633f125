/*
 * Builds locale objects and the preferred language list from the process environment.
 * CFLocaleCopyCurrent and CFLocaleCopyPreferredLanguages read the variables anew on each call,
 * while the system locale and the type ID are made once and kept. Names pass through localeName,
 * which strips encoding and modifier. Locale identifiers keep the underscore ("de_DE"), but
 * language names get a hyphen ("de-DE").
 */
#include <CoreFoundation/CFLocale.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orvo::platform::cf;

// Owns one reference to its identifier, which the destructor gives back. The runtime reaches that
// destructor through the destroy callback in kLocaleClass.
struct __CFLocale : objc_object {
    CFStringRef m_identifier = nullptr;

    ~__CFLocale()
    {
        if (m_identifier)
            CFRelease(m_identifier);
    }
};

namespace {

CFStringRef localeCopyDescription(CFTypeRef cf)
{
    return CFStringCreateCopy(nullptr, static_cast<const __CFLocale*>(cf)->m_identifier);
}

const CFRuntimeClass kLocaleClass = {"__CFLocale", nullptr, &destroy<__CFLocale>,
                                     nullptr,      nullptr, &localeCopyDescription};

// The entry without its encoding and modifier; empty for the C locale.
std::string localeName(std::string entry)
{
    // "ca_ES@valencia" becomes "ca_ES". An entry with neither mark is kept whole, since substr
    // accepts npos as a length. The cut comes before the C test so that "C.UTF-8" counts as the C
    // locale too.
    entry = entry.substr(0, entry.find_first_of(".@"));
    return entry == "C" || entry == "POSIX" ? std::string() : entry;
}

// The first of the environment variables that is set and not empty.
const char* firstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> languages;
    for (const std::string& entry : environmentLanguageEntries()) {
        std::string name = localeName(entry);
        std::replace(name.begin(), name.end(), '_', '-');
        // Different entries can shorten to one name, as "de_DE.UTF-8" and "de_DE" both do. The
        // first keeps its place, so the order of preference holds.
        if (!name.empty() && std::find(languages.begin(), languages.end(), name) == languages.end())
            languages.push_back(name);
    }
    return languages;
}

} // namespace

CFTypeID CFLocaleGetTypeID()
{
    static const CFTypeID s_typeID = _CFRuntimeRegisterClass(&kLocaleClass);
    return s_typeID;
}

CFLocaleRef CFLocaleCopyCurrent()
{
    const char* value = firstSet({"LC_ALL", "LANG"});
    std::string name = value ? localeName(value) : std::string();
    // With no usable variable, or one naming the C locale, the identifier is "en_US_POSIX". The
    // same fallback serves when no string can be made from the name.
    CFStringRef identifier = createStringFromUTF8(name.empty() ? "en_US_POSIX" : name);
    if (!identifier)
        identifier = createStringFromASCII("en_US_POSIX");
    __CFLocale* locale = _CFRuntimeCreate<__CFLocale>(CFLocaleGetTypeID());
    if (!locale) {
        // No locale has taken the identifier over yet, so it must be released here.
        CFRelease(identifier);
        return nullptr;
    }
    locale->m_identifier = identifier;
    return locale;
}

CFLocaleRef CFLocaleGetSystem()
{
    static const CFLocaleRef s_system = [] {
        __CFLocale* locale = _CFRuntimeCreate<__CFLocale>(CFLocaleGetTypeID());
        locale->m_identifier = createStringFromASCII("");
        return locale;
    }();
    return s_system;
}

// The string still belongs to the locale; a caller that needs it longer than the locale must
// retain it.
CFLocaleIdentifier CFLocaleGetIdentifier(CFLocaleRef locale)
{
    return object<const __CFLocale>(locale, CFLocaleGetTypeID(), "CFLocaleGetIdentifier")->m_identifier;
}

CFArrayRef CFLocaleCopyPreferredLanguages()
{
    std::vector<CFStringRef> strings;
    for (const std::string& language : preferredLanguages())
        if (CFStringRef s = createStringFromUTF8(language))
            strings.push_back(s);
    std::vector<const void*> values(strings.begin(), strings.end());
    CFArrayRef array =
        CFArrayCreate(nullptr, values.data(), static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks);
    // The array's callbacks retained each string, so dropping these references leaves the array as
    // their holder.
    for (CFStringRef s : strings)
        CFRelease(s);
    return array;
}
