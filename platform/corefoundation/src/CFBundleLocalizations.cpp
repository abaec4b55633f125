// Bundle localisations: the "<name>.lproj" folders of the resources folder, the choice among them
// by the user's languages (taken from the locale environment), and resource look-up by name.
#include <CoreFoundation/CFBundle.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

using namespace orvo::platform::cf;

namespace {

// The leading dot is needed because std::filesystem's extension() returns it as well.
constexpr const char kLprojExtension[] = ".lproj";

// Returns an empty string both when the bundle has no resources URL and when its path can't be
// converted, so callers need only test for empty.
std::string resourcesFolder(CFBundleRef bundle)
{
    CFURLRef url = CFBundleCopyResourcesDirectoryURL(bundle);
    if (!url)
        return {};
    std::vector<UInt8> path(4096);
    bool ok = CFURLGetFileSystemRepresentation(url, true, path.data(), static_cast<CFIndex>(path.size()));
    // The Copy function handed over a reference, which is given back here whether or not the
    // conversion worked.
    CFRelease(url);
    return ok ? std::string(reinterpret_cast<const char*>(path.data())) : std::string();
}

// A language tag split into its language and region, both lower case; legacy names and
// three-letter codes become the two-letter code.
struct Language {
    std::string language, region;
};

// Cuts off encoding and modifier, lowers the case, then splits at the first separator: "pt-BR"
// gives "pt" and "br", "zh-Hans-CN" gives "zh" and "hans-cn", and "English" gives "en" with no
// region.
Language parseLanguage(std::string tag)
{
    tag = tag.substr(0, tag.find_first_of(".@")); // "de_DE.UTF-8", "ca_ES@valencia"
    // The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
    // values, which would be undefined.
    std::transform(tag.begin(), tag.end(), tag.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    Language result;
    size_t separator = tag.find_first_of("_-");
    result.language = tag.substr(0, separator);
    if (separator != std::string::npos)
        result.region = tag.substr(separator + 1);
    static const struct {
        const char* name;
        const char* code;
    } kAliases[] = {
        {"english", "en"}, {"eng", "en"}, {"german", "de"},  {"deu", "de"},      {"ger", "de"},
        {"french", "fr"},  {"fra", "fr"}, {"fre", "fr"},     {"japanese", "ja"}, {"jpn", "ja"},
        {"italian", "it"}, {"ita", "it"}, {"spanish", "es"}, {"spa", "es"},
    };
    for (const auto& alias : kAliases)
        if (result.language == alias.name)
            result.language = alias.code;
    return result;
}

// The array takes its own references through kCFTypeArrayCallBacks, so callers must still release
// whatever they owned before.
CFArrayRef createArray(const std::vector<CFStringRef>& strings)
{
    std::vector<const void*> values(strings.begin(), strings.end());
    return CFArrayCreate(nullptr, values.data(), static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks);
}

bool utf8OfString(CFTypeRef value, std::string& out)
{
    return value && CFGetTypeID(value) == CFStringGetTypeID() && utf8Of(static_cast<CFStringRef>(value), out);
}

} // namespace

// Name "a", type "txt" and subfolder "b" look up "b/a.txt" under the resources folder. A null or
// empty type or subfolder is left out of the path, but one that isn't a string fails the call.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName)
{
    std::string folder = resourcesFolder(bundle);
    std::string name, type, subDir;
    if (folder.empty() || !utf8OfString(resourceName, name) || name.empty())
        return nullptr;
    if (resourceType && !utf8OfString(resourceType, type))
        return nullptr;
    if (subDirName && !utf8OfString(subDirName, subDir))
        return nullptr;
    std::string path = folder + "/";
    if (!subDir.empty())
        path += subDir + "/";
    path += name;
    if (!type.empty())
        path += "." + type;
    // stat follows symbolic links, so a link to a folder also yields a directory URL.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return nullptr;
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                   static_cast<CFIndex>(path.size()), S_ISDIR(st.st_mode));
}

CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle)
{
    std::vector<std::string> names;
    std::string folder = resourcesFolder(bundle);
    std::error_code error;
    if (!folder.empty()) {
        // The error_code overloads report instead of throwing. A failure to open or advance ends
        // the loop and keeps the names found so far; a failed is_directory merely skips its entry,
        // since increment resets the error.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::filesystem::path& path = it->path();
            if (path.extension() == kLprojExtension && !path.stem().empty() && it->is_directory(error))
                names.push_back(path.stem().string());
        }
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    std::vector<CFStringRef> strings;
    for (const std::string& name : names)
        if (CFStringRef string = createStringFromUTF8(name))
            strings.push_back(string);
    CFArrayRef array = createArray(strings);
    for (CFStringRef string : strings)
        CFRelease(string);
    return array;
}

// Returns at most one string, an element of locArray itself rather than a normalised tag. The
// array is empty only if locArray is null or holds no usable string.
CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray)
{
    struct Entry {
        CFStringRef string;
        Language language;
    };
    std::vector<Entry> entries;
    CFIndex count = locArray ? CFArrayGetCount(locArray) : 0;
    for (CFIndex i = 0; i < count; ++i) {
        CFTypeRef value = CFArrayGetValueAtIndex(locArray, i);
        std::string text;
        if (utf8OfString(value, text))
            entries.push_back({static_cast<CFStringRef>(value), parseLanguage(text)});
    }
    if (entries.empty())
        return createArray({});

    // Points into entries, which must not grow from here on.
    const Entry* chosen = nullptr;
    for (const std::string& tag : orvo::platform::cf::environmentLanguageEntries()) {
        Language wanted = parseLanguage(tag);
        int best = 0;
        for (const Entry& entry : entries) {
            if (entry.language.language != wanted.language)
                continue;
            // The same region fits best, then no region, then another region.
            int score = entry.language.region == wanted.region ? 3 : entry.language.region.empty() ? 2 : 1;
            // The strict comparison lets the earliest entry win a tie. For "pt_BR", the entries
            // "pt-PT", "pt", "pt-BR" score 1, 2, 3, so "pt-BR" is chosen.
            if (score > best) {
                best = score;
                chosen = &entry;
            }
        }
        // The user's order outranks the region fit: with "de_AT" before "en_GB", an entry "de-CH"
        // scoring 1 beats an exact "en-GB".
        if (chosen)
            break;
    }
    if (!chosen) {
        auto english = std::find_if(entries.begin(), entries.end(),
                                    [](const Entry& entry) { return entry.language.language == "en"; });
        chosen = english != entries.end() ? &*english : &entries.front();
    }
    return createArray({chosen->string});
}
