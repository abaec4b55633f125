// NSImage: a bitmap that can be drawn into, and pictures of the main bundle by name.
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/FoundationSupport.h>
#include <OrvoPlatform/RegularFile.h>

#include <png.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <objc/builtin.h>

namespace {

// Holds a picture as a block of premultiplied pixels, filled either by drawing or from a PNG in
// the main bundle. Between lockFocus and unlockFocus a bitmap context over those pixels is the
// current NSGraphicsContext, so drawing lands directly in the image. Named pictures are looked up,
// decoded once and cached for the process. The size in points can be changed on its own, while
// width and height describe the pixel buffer.
struct NSImageState {
    orvo::platform::foundation::Strong<NSString> name; // what imageNamed: found it by
    NSSize size;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // premultiplied 0xAARRGGBB, rows top-down
    CGContextRef focus = nullptr; // while focus is locked
};

NSImageState& state(NSImage* image)
{
    return objc::stateOf<NSImageState>(image);
}

int pixelsFor(CGFloat points)
{
    // Written as a negation so that NaN gives 0 too, like zero and negative sizes.
    if (!(points > 0))
        return 0;
    // Rounds up so a fractional size is fully covered: 10.2 points give 11 pixels.
    return points >= 16384 ? 16384 : static_cast<int>(std::ceil(points));
}

NSImage* initWithSize(NSImage* self, SEL, NSSize size)
{
    self = msgSuper<NSImage*>(NSImage::objcClass(), self, OBJC_SELECTOR("init"));
    if (!self)
        return nil;
    NSImageState& s = state(self);
    s.size = size;
    s.width = pixelsFor(size.width);
    s.height = pixelsFor(size.height);
    // Zero words are fully transparent pixels.
    s.pixels.assign(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
    return self;
}

void lockFocus(NSImage* self, SEL)
{
    NSImageState& s = state(self);
    if (s.focus)
        return;
    // The context draws straight into the vector's memory, so pixels must not be resized or
    // replaced while focus is set. 32-bit little-endian words with alpha first match the
    // 0xAARRGGBB layout, four bytes a pixel with no row padding.
    s.focus = CGBitmapContextCreate(s.pixels.data(), static_cast<size_t>(s.width),
                                    static_cast<size_t>(s.height), 8, static_cast<size_t>(s.width) * 4,
                                    nullptr, kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
    // Saves first, so that unlockFocus can bring back the context that was current before.
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(s.focus, NO));
}

void unlockFocus(NSImage* self, SEL)
{
    NSImageState& s = state(self);
    if (!s.focus)
        return;
    // Pops the latest save, so images locked one inside another must be unlocked in reverse order.
    NSGraphicsContext::restoreGraphicsState();
    CGContextRelease(s.focus);
    s.focus = nullptr;
}

// Decodes a PNG file into premultiplied pixels.
bool readPNG(const std::string& path, NSImageState& out)
{
    std::FILE* file = orvo::platform::openRegularFileStream(path);
    if (!file)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file)) {
        std::fclose(file);
        return false;
    }
    image.format = PNG_FORMAT_BGRA; // little-endian 0xAARRGGBB words
    // The same limit per side as pixelsFor. It bounds the buffer at 16384 x 16384 x 4 bytes, or 1
    // GiB, before anything is allocated.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        // The read is abandoned before png_image_finish_read, so libpng's state has to be freed by
        // hand.
        png_image_free(&image);
        std::fclose(file);
        return false;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    const bool finished = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    std::fclose(file);
    if (!finished)
        return false;
    // libpng delivers straight alpha here, so each colour is scaled by alpha with rounding: colour
    // 100 at alpha 128 gives (12800 + 127) / 255 = 50. Opaque pixels would come out unchanged and
    // are skipped.
    for (uint32_t& p : pixels) {
        const uint32_t a = p >> 24;
        if (a == 255)
            continue;
        auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
        p = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
    }
    // The result is written only now, so a failed read leaves it untouched. One pixel counts as
    // one point.
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.size = NSMakeSize(out.width, out.height);
    out.pixels = std::move(pixels);
    return true;
}

// With a null type the name is taken as the whole file name. The result is empty when there is no
// bundle, no such resource, or no path that fits the buffer.
std::string resourcePath(const std::string& name, const char* type)
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle)
        return {};
    CFStringRef resource = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    CFStringRef kind = type ? CFStringCreateWithCString(nullptr, type, kCFStringEncodingUTF8) : nullptr;
    CFURLRef url = resource ? CFBundleCopyResourceURL(bundle, resource, kind, nullptr) : nullptr;
    std::string path;
    if (url) {
        UInt8 buffer[PATH_MAX];
        if (CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer))
            path = reinterpret_cast<const char*>(buffer);
        CFRelease(url);
    }
    if (kind)
        CFRelease(kind);
    if (resource)
        CFRelease(resource);
    return path;
}

NSImage* imageNamed(Class cls, SEL, NSString* name)
{
    if (!name)
        return nil;
    static std::map<std::string, NSImage*>* s_cache = new std::map<std::string, NSImage*>;
    const std::string text = name->UTF8String();
    if (auto it = s_cache->find(text); it != s_cache->end())
        return it->second;
    const size_t dot = text.rfind('.');
    // A leading dot does not start an extension: ".icon" is its own stem, while "logo.tiff" has
    // the stem "logo".
    const std::string stem = dot == std::string::npos || dot == 0 ? text : text.substr(0, dot);
    // The file as named (a PNG), else the PNG of the same stem.
    std::string path = dot == std::string::npos ? std::string() : resourcePath(text, nullptr);
    // A file found under its own name but not ending in ".png" is passed over: "logo.tiff" leads
    // to "logo.png".
    if (path.empty() || path.size() < 4 || path.compare(path.size() - 4, 4, ".png") != 0)
        path = resourcePath(stem, "png");
    // Failures are not cached, so a later call searches again.
    if (path.empty())
        return nil;
    auto* image = msg<NSImage*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    if (!readPNG(path, state(image))) {
        objc_release(image);
        return nil;
    }
    // adopt takes over the reference that the copy was created with.
    state(image).name.adopt((NSString*)CFStringCreateCopy(kCFAllocatorDefault, (CFStringRef)name));
    (*s_cache)[text] = image; // kept for the process
    return image;
}

} // namespace

OBJC_BUILTIN_CLASS(NSImage, NSObject, NSImageState)
{
    objc::addClassMethod(cls, sel("imageNamed:"), &imageNamed);
    objc::addMethod(cls, sel("initWithSize:"), &initWithSize);
    objc::addMethod(cls, sel("name"), [](NSImage* self, SEL) -> NSString* { return state(self).name; });
    objc::addMethod(cls, sel("size"), [](NSImage* self, SEL) -> NSSize { return state(self).size; });
    objc::addMethod(cls, sel("setSize:"), [](NSImage* self, SEL, NSSize size) { state(self).size = size; });
    objc::addMethod(cls, sel("lockFocus"), &lockFocus);
    objc::addMethod(cls, sel("unlockFocus"), &unlockFocus);
    objc::addMethod(cls, sel("dealloc"), [](NSImage* self, SEL) {
        // Releases the bitmap context while the pixels it points to still exist, and restores the
        // graphics context if focus was still locked.
        unlockFocus(self, nullptr);
        msgSuper<void>(NSImage::objcClass(), self, OBJC_SELECTOR("dealloc"));
    });
}

namespace orvo::platform::appkit {

// The pixels still belong to the image; the pointer holds while the image lives and its buffer is
// not replaced. A nil image gives null and a size of 0 x 0.
const uint32_t* imagePixels(NSImage* image, int& width, int& height)
{
    width = height = 0;
    if (!image)
        return nullptr;
    NSImageState& s = state(image);
    width = s.width;
    height = s.height;
    return s.pixels.data();
}

} // namespace orvo::platform::appkit
