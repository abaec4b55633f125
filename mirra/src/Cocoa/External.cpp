#include "Mirra/External.h"

#include <CoreServices/LSOpen.h>
#include <CoreServices/MacErrors.h>
#include <Vosk/FileName.h>
#include <Vosk/ScopedCFTypeRef.h>

namespace Orvo::Mirra {

using orvo::corefoundation::detail::ScopedCFTypeRef;

namespace {

bool openWithLaunchServices(CFURLRef url)
{
    return url && LSOpenCFURLRef(url, nullptr) == noErr;
}

} // namespace

bool External::openURL(const char* url)
{
    return url && openPreprocessedURL(url);
}

bool External::openPreprocessedURL(const char* url)
{
    ScopedCFTypeRef<CFStringRef> text(CFStringCreateWithCString(nullptr, url, kCFStringEncodingUTF8));
    if (!text)
        return false;
    ScopedCFTypeRef<CFURLRef> address(CFURLCreateWithString(nullptr, text.get(), nullptr));
    return openWithLaunchServices(address.get());
}

bool External::openDoc(const Vosk::FileName& file)
{
    if (file.getMode() == Vosk::FileName::eModeUnset)
        return false;
    const std::string path = file.getSystemPath(false, true);
    if (path.empty())
        return false;
    ScopedCFTypeRef<CFStringRef> text(
        CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    if (!text)
        return false;
    ScopedCFTypeRef<CFURLRef> address(
        CFURLCreateWithFileSystemPath(nullptr, text.get(), kCFURLPOSIXPathStyle, false));
    return openWithLaunchServices(address.get());
}

} // namespace Orvo::Mirra
