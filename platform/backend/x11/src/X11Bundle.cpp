/*
 * Reads names and pictures from the main bundle through CoreFoundation and turns them into plain
 * C++ values. Failed lookups give an empty string or Picture instead of an error, and the name
 * functions build on that: identifier falls back to name, name to executable. The picture
 * functions all go through bundlePicture(), which finds the PNG resource and hands its path to
 * readPng().
 */
#include "X11Bundle.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace orvo::platform::x11 {

namespace {

std::string utf8(CFStringRef string)
{
    // Info dictionary values can be of other types, such as numbers, so the type is checked here,
    // after the caller's unchecked cast.
    if (!string || CFGetTypeID(string) != CFStringGetTypeID())
        return {};
    char buffer[1024];
    // The conversion fails when the text and its terminator exceed the buffer, so an overlong
    // string comes back empty, not cut short.
    return CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
}

std::string infoString(const char* key)
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle)
        return {};
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    // The value is borrowed from the bundle and must not be released; only the key created above
    // is ours.
    const std::string value =
        utf8(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, name)));
    CFRelease(name);
    return value;
}

} // namespace

uint32_t Picture::sampleSquare(int x, int y, int size) const
{
    // Scale to fit, keeping the aspect ratio.
    const double scale = std::max(width, height) / static_cast<double>(size);
    const double left = (size - width / scale) / 2, top = (size - height / scale) / 2;
    // Each target pixel's centre is mapped back into the picture. For 64 by 32 at size 16, scale
    // is 4 and top is 4: row 4 reads source row 2, while row 3 gives -2 and is transparent. Size
    // and picture must not be zero.
    const int px = static_cast<int>((x + 0.5 - left) * scale), py = static_cast<int>((y + 0.5 - top) * scale);
    if (px < 0 || py < 0 || px >= width || py >= height)
        return 0;
    return pixels[static_cast<size_t>(py) * width + px];
}

std::string applicationName()
{
    const std::string name = infoString("CFBundleName");
    return name.empty() ? executableName() : name;
}

std::string executableName()
{
    char path[4096];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "orvo";
    path[length] = 0;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string applicationIdentifier()
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    const std::string identifier = bundle ? utf8(CFBundleGetIdentifier(bundle)) : "";
    return identifier.empty() ? applicationName() : identifier;
}

Picture bundlePicture(const std::string& name)
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle || name.empty())
        return {};
    // As NSImage finds pictures by name: the PNG of the name's stem.
    std::string base = name;
    // Only the last suffix goes, and a leading dot is kept: "icon.png" becomes "icon", ".icon"
    // stays whole.
    if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0)
        base.resize(dot);
    CFStringRef resource = CFStringCreateWithCString(nullptr, base.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFBundleCopyResourceURL(bundle, resource, CFSTR("png"), nullptr);
    CFRelease(resource);
    if (!url)
        return {};
    UInt8 path[4096];
    const bool found = CFURLGetFileSystemRepresentation(url, true, path, sizeof path);
    CFRelease(url);
    return found ? readPng(reinterpret_cast<const char*>(path)) : Picture{};
}

std::vector<Picture> bundlePictures(const std::string& name)
{
    std::vector<Picture> found;
    Picture picture = bundlePicture(name);
    // The sized variants are looked for only when the plain picture exists.
    if (picture.empty())
        return found;
    found.push_back(std::move(picture));
    std::string base = name;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0)
        base.resize(dot);
    // For "status.png" this tries "status_16" up to "status_64". The moved-from picture is
    // assigned afresh before each test.
    for (const int size : {16, 22, 24, 32, 48, 64})
        if (picture = bundlePicture(base + "_" + std::to_string(size)); !picture.empty())
            found.push_back(std::move(picture));
    return found;
}

Picture applicationIcon()
{
    // Without the key the name is empty, which bundlePicture() answers with an empty picture.
    return bundlePicture(infoString("CFBundleIconFile"));
}

Picture readPng(const std::string& path)
{
    png_image image{};
    // libpng checks the version before it reads, so it must be set first.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_BGRA; // 0xAARRGGBB stored little-endian
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(image.width) * image.height);
    // A row stride of 0 means tightly packed rows, as sampleSquare() indexes them. On failure the
    // partly filled picture is dropped.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return picture;
}

} // namespace orvo::platform::x11
