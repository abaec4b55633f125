#include "Vosk/CurrentDSOHandle.h"

#include <dlfcn.h>
#include <link.h>

#include <boost/filesystem.hpp>

#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

namespace Orvo::Vosk {

namespace {

CFBundleRef& getCurrentDSOHandleStorage()
{
    static CFBundleRef handle = nullptr;
    return handle;
}

// The path of the image that holds this code. The loader names the main program by the command as
// typed (argv[0]), so for the main program the path comes from /proc/self/exe; the main program is
// the image whose link map has no name.
std::string pathOfThisImage()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&resolveCurrentDSOHandle), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0)
        return std::string();
    if (!map || !map->l_name || map->l_name[0] == '\0') {
        boost::system::error_code error;
        boost::filesystem::path real = boost::filesystem::canonical("/proc/self/exe", error);
        return error ? std::string() : real.string();
    }
    return map->l_name;
}

} // namespace

namespace DETAIL {

std::string bundleFolderOfImage(const std::string& imagePath)
{
    if (imagePath.find("Contents/MacOS") == std::string::npos)
        return std::string();
    boost::filesystem::path folder =
        boost::filesystem::path(imagePath).parent_path().parent_path().parent_path();
    boost::system::error_code error;
    boost::filesystem::path canonical =
        boost::filesystem::canonical(folder, boost::filesystem::current_path(), error);
    return error ? std::string() : canonical.string();
}

} // namespace DETAIL

CFBundleRef resolveCurrentDSOHandle()
{
    std::string folder = DETAIL::bundleFolderOfImage(pathOfThisImage());
    if (folder.empty())
        return nullptr;
    CFStringRef path = CFStringCreateWithCString(kCFAllocatorDefault, folder.c_str(), kCFStringEncodingUTF8);
    if (!path)
        return nullptr;
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true);
    CFRelease(path);
    if (!url)
        return nullptr;
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    return bundle;
}

CFBundleRef getCurrentDSOHandle()
{
    CFBundleRef& handle = getCurrentDSOHandleStorage();
    if (!handle)
        handle = resolveCurrentDSOHandle();
    return handle;
}

void releaseCurrentDSOHandle()
{
    CFBundleRef& handle = getCurrentDSOHandleStorage();
    if (handle) {
        CFRelease(handle);
        handle = nullptr;
    }
}

} // namespace Orvo::Vosk
