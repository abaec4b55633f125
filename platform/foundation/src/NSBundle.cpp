// NSBundle over CFBundle, with the strings tables of the preferred localisation.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSBundle.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <OrvoPlatform/RegularFile.h>
#include <objc/builtin.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>

namespace {

struct NSBundleState {
    CFBundleRef bundle = nullptr;                                     // retained
    std::map<std::string, std::map<std::string, std::string>> tables; // read on first use

    ~NSBundleState()
    {
        if (bundle)
            CFRelease(bundle);
    }
};

NSBundleState& state(NSBundle* self)
{
    return objc::stateOf<NSBundleState>(self);
}

std::string utf8Of(CFStringRef text)
{
    if (!text)
        return std::string();
    const char* utf8 = reinterpret_cast<NSString*>(const_cast<__CFString*>(text))->UTF8String();
    return utf8 ? utf8 : "";
}

std::string pathOf(CFURLRef url)
{
    if (!url)
        return std::string();
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    std::string text = utf8Of(path);
    if (path)
        CFRelease(path);
    return text;
}

// Moves past blanks and comments ("/* ... */", "// ..." to the end of the line).
void skipBlanks(const std::string& text, size_t& i)
{
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (text.compare(i, 2, "//") == 0) {
            const size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else {
            return;
        }
    }
}

// Reads one quoted string at `i` (backslash escapes \" \\ \n \t); false when there is none.
bool readQuoted(const std::string& text, size_t& i, std::string& out)
{
    skipBlanks(text, i);
    if (i >= text.size() || text[i] != '"')
        return false;
    out.clear();
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\' && i + 1 < text.size()) {
            c = text[++i];
            c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        out += c;
    }
    return false;
}

// The entries "key" = "value"; of a strings file; what cannot be read ends the reading.
// The most a strings file may hold; a larger one is said and not read.
constexpr size_t kMaxStringsFileBytes = size_t(4) << 20;

std::map<std::string, std::string> readStringsFile(const std::string& path)
{
    std::map<std::string, std::string> entries;
    std::string text;
    if (orvo::platform::readRegularFile(path, kMaxStringsFileBytes, text) ==
        orvo::platform::FileRead::TooLarge)
        std::fprintf(stderr, "Bundle: %s is larger than %zu MiB: it is not read\n", path.c_str(),
                     kMaxStringsFileBytes >> 20);
    size_t i = 0;
    std::string key, value;
    while (readQuoted(text, i, key)) {
        skipBlanks(text, i);
        if (i >= text.size() || text[i++] != '=' || !readQuoted(text, i, value))
            break;
        entries[key] = value;
        while (i < text.size() && text[i] != ';')
            ++i;
        ++i;
    }
    return entries;
}

const std::map<std::string, std::string>& table(NSBundle* self, const std::string& name)
{
    auto& tables = state(self).tables;
    auto found = tables.find(name);
    if (found != tables.end())
        return found->second;
    std::map<std::string, std::string> entries;
    CFBundleRef bundle = state(self).bundle;
    CFArrayRef localizations = CFBundleCopyBundleLocalizations(bundle);
    CFArrayRef preferred = CFBundleCopyPreferredLocalizationsFromArray(localizations);
    if (preferred && CFArrayGetCount(preferred) > 0) {
        CFStringRef language = static_cast<CFStringRef>(CFArrayGetValueAtIndex(preferred, 0));
        const std::string resources = pathOf(CFBundleCopyResourcesDirectoryURL(bundle));
        if (!resources.empty())
            entries = readStringsFile(resources + "/" + utf8Of(language) + ".lproj/" + name + ".strings");
    }
    if (preferred)
        CFRelease(preferred);
    CFRelease(localizations);
    return tables[name] = std::move(entries);
}

NSBundle* mainBundle(Class cls, SEL)
{
    static NSBundle* s_main = [cls]() -> NSBundle* {
        CFBundleRef bundle = CFBundleGetMainBundle();
        if (!bundle)
            return nil;
        NSBundle* main = msg<NSBundle*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
        CFRetain(bundle);
        state(main).bundle = bundle;
        return main;
    }();
    return s_main;
}

NSBundle* bundleWithPath(Class cls, SEL, NSString* path)
{
    if (!path)
        return nil;
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, (CFStringRef)path, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
    if (url)
        CFRelease(url);
    if (!bundle)
        return nil;
    NSBundle* made = msg<NSBundle*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    state(made).bundle = bundle;
    return (NSBundle*)objc_autorelease(made);
}

NSString* bundleIdentifier(NSBundle* self, SEL)
{
    return (NSString*)CFBundleGetIdentifier(state(self).bundle);
}

id objectForInfoDictionaryKey(NSBundle* self, SEL, NSString* key)
{
    return (id)CFBundleGetValueForInfoDictionaryKey(state(self).bundle, (CFStringRef)key);
}

NSString* bundlePath(NSBundle* self, SEL)
{
    const std::string path = pathOf(CFBundleCopyBundleURL(state(self).bundle));
    return path.empty() ? nil : NSString::stringWithUTF8String(path.c_str());
}

NSString* resourcePath(NSBundle* self, SEL)
{
    const std::string path = pathOf(CFBundleCopyResourcesDirectoryURL(state(self).bundle));
    return path.empty() ? nil : NSString::stringWithUTF8String(path.c_str());
}

NSString* pathForResource(NSBundle* self, SEL, NSString* name, NSString* type)
{
    if (!name)
        return nil;
    const std::string path =
        pathOf(CFBundleCopyResourceURL(state(self).bundle, (CFStringRef)name, (CFStringRef)type, nullptr));
    return path.empty() ? nil : NSString::stringWithUTF8String(path.c_str());
}

NSString* localizedStringForKey(NSBundle* self, SEL, NSString* key, NSString* value, NSString* tableName)
{
    if (!key)
        return value && value->length() ? value : NSSTR("");
    const std::string name = tableName && tableName->length() ? tableName->UTF8String() : "Localizable";
    const auto& entries = table(self, name);
    auto found = entries.find(key->UTF8String());
    if (found != entries.end())
        return NSString::stringWithUTF8String(found->second.c_str());
    return value && value->length() ? value : key;
}

} // namespace

OBJC_BUILTIN_CLASS(NSBundle, NSObject, NSBundleState)
{
    objc::addClassMethod(cls, sel("mainBundle"), &mainBundle);
    objc::addClassMethod(cls, sel("bundleWithPath:"), &bundleWithPath);
    objc::addMethod(cls, sel("bundleIdentifier"), &bundleIdentifier);
    objc::addMethod(cls, sel("objectForInfoDictionaryKey:"), &objectForInfoDictionaryKey);
    objc::addMethod(cls, sel("bundlePath"), &bundlePath);
    objc::addMethod(cls, sel("resourcePath"), &resourcePath);
    objc::addMethod(cls, sel("pathForResource:ofType:"), &pathForResource);
    objc::addMethod(cls, sel("localizedStringForKey:value:table:"), &localizedStringForKey);
}
