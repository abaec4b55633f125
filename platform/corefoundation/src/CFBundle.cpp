#include <CoreFoundation/CFBundle.h>

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>
#include <OrvoPlatform/RegularFile.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace orvo::platform::cf;

struct __CFBundle : objc_object {
    std::string m_path;        // absolute, lexically normal, without a trailing "/"
    CFURLRef m_url = nullptr;  // the folder as a directory URL
    std::once_flag m_infoOnce; // Info.plist is read on first use
    CFDictionaryRef m_info = nullptr;

    ~__CFBundle()
    {
        if (m_url)
            CFRelease(m_url);
        if (m_info)
            CFRelease(m_info);
    }
};

namespace {

// Info.plist files larger than this are not read.
constexpr size_t kMaxInfoPlistSize = 4 * 1024 * 1024;

CFStringRef bundleCopyDescription(CFTypeRef cf)
{
    std::string text = "CFBundle <" + static_cast<const __CFBundle*>(cf)->m_path + ">";
    CFStringRef description = createStringFromUTF8(text);
    return description ? description : createStringFromASCII("CFBundle");
}

const CFRuntimeClass kBundleClass = {"__CFBundle", nullptr, &destroy<__CFBundle>,
                                     nullptr,      nullptr, &bundleCopyDescription};

__CFBundle* bundleObject(CFBundleRef bundle, const char* function)
{
    return object<__CFBundle>(bundle, CFBundleGetTypeID(), function);
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

CFURLRef directoryURL(const std::string& path)
{
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                   static_cast<CFIndex>(path.size()), true);
}

// The bundle of the folder at `path` (absolute), made on first request and kept until the process
// ends. Returns a new reference, or NULL when the folder does not exist.
CFBundleRef bundleForPath(std::string path)
{
    path = std::filesystem::path(path).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!isDirectory(path))
        return nullptr;
    // Never destroyed: bundles outlive every static that holds one.
    static auto* s_pMutex = new std::mutex;
    static auto* s_pBundles = new std::map<std::string, __CFBundle*>;
    std::lock_guard<std::mutex> lock(*s_pMutex);
    auto it = s_pBundles->find(path);
    if (it != s_pBundles->end())
        return static_cast<CFBundleRef>(const_cast<void*>(CFRetain(it->second)));
    CFURLRef url = directoryURL(path);
    if (!url)
        return nullptr;
    __CFBundle* bundle = _CFRuntimeCreate<__CFBundle>(CFBundleGetTypeID());
    if (!bundle) {
        CFRelease(url);
        return nullptr;
    }
    bundle->m_path = path;
    bundle->m_url = url;
    s_pBundles->emplace(path, bundle); // the registry's reference
    return static_cast<CFBundleRef>(const_cast<void*>(CFRetain(bundle)));
}

bool hasContentsFolder(const __CFBundle* bundle)
{
    return isDirectory(bundle->m_path + "/Contents");
}

CFDictionaryRef readInfoDictionary(const __CFBundle* bundle)
{
    std::string path = bundle->m_path + (hasContentsFolder(bundle) ? "/Contents/Info.plist" : "/Info.plist");
    std::string bytes;
    orvo::platform::readRegularFile(path, kMaxInfoPlistSize, bytes);
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                  static_cast<CFIndex>(bytes.size()));
    CFPropertyListRef plist =
        data ? CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr)
             : nullptr;
    if (data)
        CFRelease(data);
    if (isOfType(plist, CFDictionaryGetTypeID()))
        return static_cast<CFDictionaryRef>(plist);
    if (plist)
        CFRelease(plist);
    return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                              &kCFTypeDictionaryValueCallBacks);
}

// The folder of `url` as an absolute path without a trailing "/", or the empty text.
std::string folderPathOf(CFURLRef url)
{
    if (!url)
        return {};
    std::vector<UInt8> path(4096);
    if (!CFURLGetFileSystemRepresentation(url, true, path.data(), static_cast<CFIndex>(path.size())))
        return {};
    std::string text(reinterpret_cast<const char*>(path.data()));
    if (text.empty() || text[0] != '/')
        return {}; // a relative URL without a base names no folder
    return text;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A four-character code from the first four bytes of `text`, which must have exactly four.
bool fourCharCodeOf(CFTypeRef value, UInt32& code)
{
    if (!isOfType(value, CFStringGetTypeID()))
        return false;
    std::string text;
    if (!utf8Of(static_cast<CFStringRef>(value), text) || text.size() != 4)
        return false;
    code = 0;
    for (unsigned char c : text)
        code = code << 8 | c;
    return true;
}

std::string resourceMapFolder(const __CFBundle* bundle)
{
    return bundle->m_path + (hasContentsFolder(bundle) ? "/Contents/Resources/rsrc" : "/rsrc");
}

// The open resource maps, oldest first; the last one is current.
struct ResourceMaps {
    std::mutex mutex;
    CFBundleRefNum nextRefNum = 1;
    struct Map {
        CFBundleRefNum refNum;
        const __CFBundle* bundle;
        std::string folder;
    };
    std::vector<Map> open;
};

ResourceMaps& resourceMaps()
{
    static auto* s_pMaps = new ResourceMaps; // never destroyed, as the bundles
    return *s_pMaps;
}

std::string mainBundlePath()
{
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return {};
    std::filesystem::path folder =
        std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(n))).parent_path();
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents")
        return folder.parent_path().parent_path().string();
    return folder.string();
}

} // namespace

CFTypeID CFBundleGetTypeID()
{
    static const CFTypeID s_typeID = _CFRuntimeRegisterClass(&kBundleClass);
    return s_typeID;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
    std::string folder = folderPathOf(bundleURL);
    return folder.empty() ? nullptr : bundleForPath(folder);
}

CFBundleRef CFBundleGetMainBundle()
{
    static const CFBundleRef s_mainBundle = [] {
        std::string path = mainBundlePath();
        return path.empty() ? nullptr : bundleForPath(path); // keeps the reference for the process
    }();
    return s_mainBundle;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle)
{
    return static_cast<CFURLRef>(CFRetain(bundleObject(bundle, "CFBundleCopyBundleURL")->m_url));
}

CFURLRef CFBundleCopyAuxiliaryExecutableURL(CFBundleRef bundle, CFStringRef executableName)
{
    const __CFBundle* b = bundleObject(bundle, "CFBundleCopyAuxiliaryExecutableURL");
    char name[256];
    if (!executableName || !CFStringGetCString(executableName, name, sizeof name, kCFStringEncodingUTF8) ||
        name[0] == '\0' || std::strchr(name, '/') || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return nullptr;
    std::string path = (hasContentsFolder(b) ? b->m_path + "/Contents/MacOS/" : b->m_path + "/") + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
        return nullptr;
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                   static_cast<CFIndex>(path.size()), false);
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle)
{
    const __CFBundle* b = bundleObject(bundle, "CFBundleCopyResourcesDirectoryURL");
    if (!hasContentsFolder(b))
        return static_cast<CFURLRef>(CFRetain(b->m_url));
    return directoryURL(b->m_path + "/Contents/Resources");
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle)
{
    __CFBundle* b = bundleObject(bundle, "CFBundleGetInfoDictionary");
    std::call_once(b->m_infoOnce, [b] { b->m_info = readInfoDictionary(b); });
    return b->m_info;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle)
{
    CFTypeRef identifier = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleIdentifierKey);
    return isOfType(identifier, CFStringGetTypeID()) ? static_cast<CFStringRef>(identifier) : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key)
{
    CFDictionaryRef info = CFBundleGetInfoDictionary(bundle);
    return info && key ? CFDictionaryGetValue(info, key) : nullptr;
}

Boolean CFBundleGetPackageInfoInDirectory(CFURLRef url, UInt32* packageType, UInt32* packageCreator)
{
    std::string folder = folderPathOf(url);
    if (folder.empty() || !isDirectory(folder))
        return false;
    UInt32 type = 0x3F3F3F3F;
    UInt32 creator = 0x3F3F3F3F;
    std::string pkgInfo = folder + "/Contents/PkgInfo";
    std::string infoPlist = folder + "/Contents/Info.plist";
    if (isRegularFile(pkgInfo)) {
        unsigned char bytes[8];
        size_t n = 0;
        if (FILE* file = std::fopen(pkgInfo.c_str(), "rb")) {
            n = std::fread(bytes, 1, sizeof bytes, file);
            std::fclose(file);
        }
        if (n == sizeof bytes) {
            type = UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 | UInt32(bytes[2]) << 8 | bytes[3];
            creator = UInt32(bytes[4]) << 24 | UInt32(bytes[5]) << 16 | UInt32(bytes[6]) << 8 | bytes[7];
        }
    } else if (isRegularFile(infoPlist)) {
        CFBundleRef bundle = bundleForPath(folder);
        if (bundle) {
            fourCharCodeOf(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundlePackageType")), type);
            fourCharCodeOf(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleSignature")), creator);
            CFRelease(bundle);
        }
    } else {
        return false;
    }
    if (packageType)
        *packageType = type;
    if (packageCreator)
        *packageCreator = creator;
    return true;
}

CFBundleRefNum CFBundleOpenBundleResourceMap(CFBundleRef bundle)
{
    const __CFBundle* b = bundleObject(bundle, "CFBundleOpenBundleResourceMap");
    std::string folder = resourceMapFolder(b);
    if (!isDirectory(folder))
        return -1;
    ResourceMaps& maps = resourceMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    CFBundleRefNum refNum = maps.nextRefNum++;
    maps.open.push_back({refNum, b, std::move(folder)});
    return refNum;
}

void CFBundleCloseBundleResourceMap(CFBundleRef bundle, CFBundleRefNum refNum)
{
    const __CFBundle* b = bundleObject(bundle, "CFBundleCloseBundleResourceMap");
    ResourceMaps& maps = resourceMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    for (auto it = maps.open.begin(); it != maps.open.end(); ++it) {
        if (it->refNum == refNum && it->bundle == b) {
            maps.open.erase(it);
            return;
        }
    }
}

namespace {

// The main bundle's resource map is the application's own resource file: it lies under every map
// opened later, for as long as the process runs, so a look-up with no map opened still finds the
// application's resources. Reference number 0 is never handed out by CFBundleOpenBundleResourceMap.
constexpr CFBundleRefNum kMainBundleMap = 0;

const std::string& mainBundleMapFolder()
{
    static const std::string s_folder = [] {
        CFBundleRef main = CFBundleGetMainBundle();
        if (!main)
            return std::string();
        std::string folder = resourceMapFolder(bundleObject(main, "CFBundleGetMainBundle"));
        return isDirectory(folder) ? folder : std::string();
    }();
    return s_folder;
}

} // namespace

CFURLRef _CFBundleCopyCurrentResourceMap(CFBundleRefNum* refNum)
{
    const std::string& mainFolder = mainBundleMapFolder();
    ResourceMaps& maps = resourceMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    if (maps.open.empty()) {
        if (refNum)
            *refNum = mainFolder.empty() ? -1 : kMainBundleMap;
        return mainFolder.empty() ? nullptr : directoryURL(mainFolder);
    }
    if (refNum)
        *refNum = maps.open.back().refNum;
    return directoryURL(maps.open.back().folder);
}

Boolean _CFBundleIsResourceMapOpen(CFBundleRefNum refNum)
{
    if (refNum == kMainBundleMap)
        return !mainBundleMapFolder().empty();
    ResourceMaps& maps = resourceMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    for (const ResourceMaps::Map& map : maps.open) {
        if (map.refNum == refNum)
            return true;
    }
    return false;
}
