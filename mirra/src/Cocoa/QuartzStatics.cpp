/*
 * Wraps a picture's memory as a Quartz image and, from that, draws independent NSImages. All
 * images share one colour space, held in a function-local static that is built on first use and
 * released at exit. A CGImageProvider borrows the pixels, while createNSImageFromPicture uses a
 * short-lived provider and leaves a result that no longer needs the picture.
 */
#include "Cocoa/QuartzStatics.h"

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>

#include "Mirra/Picture.h"

namespace Orvo::Mirra::DETAIL {

namespace {

CGColorSpaceRef makeColorSpace()
{
    CGColorSpaceRef space = CGDisplayCopyColorSpace(CGMainDisplayID());
    if (!space)
        space = CGColorSpaceCreateDeviceRGB();
    if (!space)
        space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    return space;
}

struct ColorSpaceHolder {
    CGColorSpaceRef space = makeColorSpace();
    ~ColorSpaceHolder() { CGColorSpaceRelease(space); }
};

ColorSpaceHolder& holder()
{
    // Being local to the function, the holder is ready even if another unit's static initialiser
    // asks for the colour space first.
    static ColorSpaceHolder s_holder;
    return s_holder;
}

[[maybe_unused]] const CGColorSpaceRef s_colorSpaceAtStart = holder().space;

} // namespace

CGColorSpaceRef QuartzStatics::getColorSpace()
{
    return holder().space;
}

CGImageProvider::CGImageProvider(const Picture& picture, bool premultiplied)
    : m_width(picture.getWidth()), m_height(picture.getHeight())
{
    // Rows are 32 bits a pixel without padding: a width of 10 gives (320 + 7) / 8 = 40 bytes. The
    // picture's rows must be packed the same way.
    const size_t bytesPerRow = (static_cast<size_t>(m_width) * 32 + 7) / 8;
    m_provider = CGDataProviderCreateWithData(nullptr, picture.getData(),
                                              bytesPerRow * static_cast<size_t>(m_height), nullptr);
    // Little-endian 32-bit with alpha first means the bytes lie in memory as B, G, R, A. Without
    // an alpha channel the fourth byte is skipped.
    CGBitmapInfo info = kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst;
    if (picture.m_bAlphaChannel)
        info = kCGBitmapByteOrder32Little |
               (premultiplied ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaFirst);
    m_image = CGImageCreate(static_cast<size_t>(m_width), static_cast<size_t>(m_height), 8, 32, bytesPerRow,
                            QuartzStatics::getColorSpace(), info, m_provider, nullptr, false,
                            kCGRenderingIntentDefault);
}

CGImageProvider::~CGImageProvider()
{
    CGImageRelease(m_image);
    CGDataProviderRelease(m_provider);
}

NSImage* createNSImageFromPicture(const Picture& picture, bool premultiplied)
{
    CGImageProvider provider(picture, premultiplied);
    NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(provider.getWidth(), provider.getHeight()));
    // Drawing with the focus locked puts the pixels into the image's own storage, so `provider`
    // may go at return.
    image->lockFocus();
    auto context = static_cast<CGContextRef>(NSGraphicsContext::currentContext()->graphicsPort());
    CGContextDrawImage(context, CGRectMake(0, 0, provider.getWidth(), provider.getHeight()),
                       provider.getImage());
    image->unlockFocus();
    return image;
}

} // namespace Orvo::Mirra::DETAIL
