/*
 * Images are views of a data provider's bytes: creation checks layout and size, and drawing then
 * reads the rows without further checks. An image holds a reference to its provider and colour
 * space, so the provider's release callback runs only when the creator and all images have let go.
 */
#include <CoreGraphics/CGImage.h>

#include "QuartzObjects.h"

using orvo::platform::quartz::release;
using orvo::platform::quartz::retain;

// The bytes are not copied: they must stay valid until releaseData is called, or, without a
// callback, as long as the provider lives.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData)
{
    auto* provider = new CGDataProvider;
    provider->info = info;
    provider->data = data;
    provider->size = size;
    provider->releaseData = releaseData;
    return provider;
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider)
{
    return retain(provider);
}

void CGDataProviderRelease(CGDataProviderRef provider)
{
    release(provider);
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool, CGColorRenderingIntent)
{
    const CGImageAlphaInfo alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
    // These layouts give the 0xAARRGGBB words that CGContextDrawImage works on.
    const bool alphaFirst = alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaPremultipliedFirst ||
                            alpha == kCGImageAlphaNoneSkipFirst;
    if (bitsPerComponent != 8 || bitsPerPixel != 32 || !alphaFirst || decode || !provider ||
        (bitmapInfo & kCGBitmapByteOrderMask) != kCGBitmapByteOrder32Little || bytesPerRow < width * 4 ||
        bytesPerRow % 4 != 0)
        return nullptr;
    // The last row needs only its pixels, not a full stride: 10 wide, 3 high and 64 bytes per row
    // take 2 * 64 + 40 = 168 bytes. Height 0 is kept out because height - 1 would wrap around.
    if (height > 0 && (!provider->data || provider->size < (height - 1) * bytesPerRow + width * 4))
        return nullptr;
    auto* image = new CGImage;
    image->width = width;
    image->height = height;
    image->bytesPerRow = bytesPerRow;
    image->bitmapInfo = bitmapInfo;
    image->provider = retain(provider);
    image->space = retain(space);
    return image;
}

CGImageRef CGImageRetain(CGImageRef image)
{
    return retain(image);
}

void CGImageRelease(CGImageRef image)
{
    release(image);
}

size_t CGImageGetWidth(CGImageRef image)
{
    return image ? image->width : 0;
}
size_t CGImageGetHeight(CGImageRef image)
{
    return image ? image->height : 0;
}
size_t CGImageGetBytesPerRow(CGImageRef image)
{
    return image ? image->bytesPerRow : 0;
}
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image)
{
    return image ? image->bitmapInfo : 0;
}
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image)
{
    return image ? (image->bitmapInfo & kCGBitmapAlphaInfoMask) : kCGImageAlphaNone;
}
