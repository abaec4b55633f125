/*
 * Opens URLs and documents through Launch Services. Both routes turn their UTF-8 text into a CFURL
 * and hand it to one helper, which takes a null URL as the sign that a conversion failed, so the
 * callers need no error path of their own. The result is true only when Launch Services reports no
 * error.
 */
#include "Mirra/External.h"

#include <CoreServices/LSOpen.h>
#include <CoreServices/MacErrors.h>
#include <Vosk/FileName.h>
#include <Vosk/ScopedCFTypeRef.h>

#include <cstdio>

namespace Orvo::Mirra {

using orvo::corefoundation::detail::ScopedCFTypeRef;

namespace {

// The opener says why what reached it could not be opened; what is no URL is said here.
bool openWithLaunchServices(CFURLRef url, const char* what)
{
    const OSStatus status = url ? LSOpenCFURLRef(url, nullptr) : paramErr;
    if (status == paramErr)
        std::fprintf(stderr, "Open: %s could not be opened: it is no URL\n", what);
    return status == noErr;
}

} // namespace

bool External::openURL(const char* url)
{
    return url && openPreprocessedURL(url);
}

bool External::openPreprocessedURL(const char* url)
{
    // The text is null when the bytes are not valid UTF-8; the address then stays null too, and
    // the helper reports it.
    ScopedCFTypeRef<CFStringRef> text(CFStringCreateWithCString(nullptr, url, kCFStringEncodingUTF8));
    ScopedCFTypeRef<CFURLRef> address(text ? CFURLCreateWithString(nullptr, text.get(), nullptr) : nullptr);
    return openWithLaunchServices(address.get(), url);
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
    ScopedCFTypeRef<CFURLRef> address(
        text ? CFURLCreateWithFileSystemPath(nullptr, text.get(), kCFURLPOSIXPathStyle, false) : nullptr);
    return openWithLaunchServices(address.get(), path.c_str());
}

} // namespace Orvo::Mirra
