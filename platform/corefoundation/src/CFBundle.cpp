#include <CoreFoundation/CFBundle.h>

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace orvo::cf;

struct __CFBundle : objc_object {
    std::string m_strPath;     // absolute, lexically normal, without a trailing "/"
    CFURLRef m_pURL = nullptr; // the folder as a directory URL
    std::once_flag m_infoOnce; // Info.plist is read on first use
    CFDictionaryRef m_pInfo = nullptr;

    ~__CFBundle()
    {
        if (m_pURL)
            CFRelease(m_pURL);
        if (m_pInfo)
            CFRelease(m_pInfo);
    }
};

namespace {

// Info.plist files larger than this are not read.
constexpr off_t kMaxInfoPlistSize = 4 * 1024 * 1024;

CFStringRef bundleCopyDescription(CFTypeRef cf)
{
    std::string text = "CFBundle <" + static_cast<const __CFBundle*>(cf)->m_strPath + ">";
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
    bundle->m_strPath = path;
    bundle->m_pURL = url;
    s_pBundles->emplace(path, bundle); // the registry's reference
    return static_cast<CFBundleRef>(const_cast<void*>(CFRetain(bundle)));
}

bool hasContentsFolder(const __CFBundle* bundle)
{
    return isDirectory(bundle->m_strPath + "/Contents");
}

CFDictionaryRef readInfoDictionary(const __CFBundle* bundle)
{
    std::string path =
        bundle->m_strPath + (hasContentsFolder(bundle) ? "/Contents/Info.plist" : "/Info.plist");
    std::vector<UInt8> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        struct stat st;
        if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxInfoPlistSize) {
            bytes.resize(static_cast<size_t>(st.st_size));
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        }
        std::fclose(file);
    }
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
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
    if (!bundleURL)
        return nullptr;
    std::vector<UInt8> path(4096);
    if (!CFURLGetFileSystemRepresentation(bundleURL, true, path.data(), static_cast<CFIndex>(path.size())))
        return nullptr;
    std::string text(reinterpret_cast<const char*>(path.data()));
    if (text.empty() || text[0] != '/')
        return nullptr; // a relative URL without a base names no folder
    return bundleForPath(text);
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
    return static_cast<CFURLRef>(CFRetain(bundleObject(bundle, "CFBundleCopyBundleURL")->m_pURL));
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle)
{
    const __CFBundle* b = bundleObject(bundle, "CFBundleCopyResourcesDirectoryURL");
    if (!hasContentsFolder(b))
        return static_cast<CFURLRef>(CFRetain(b->m_pURL));
    return directoryURL(b->m_strPath + "/Contents/Resources");
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle)
{
    __CFBundle* b = bundleObject(bundle, "CFBundleGetInfoDictionary");
    std::call_once(b->m_infoOnce, [b] { b->m_pInfo = readInfoDictionary(b); });
    return b->m_pInfo;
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
