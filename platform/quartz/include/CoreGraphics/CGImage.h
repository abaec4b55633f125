#pragma once
// Images over a data provider's bytes (not copied; the image retains the provider). The layer reads
// 32-bit pixels of 8 bits per component, little-endian words (kCGBitmapByteOrder32Little) with the
// alpha or padding byte first: 0xAARRGGBB words, bytes B, G, R, A in memory.
#include <cstdint>

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGGeometry.h>

struct CGImage;
using CGImageRef = CGImage*;

using CGImageAlphaInfo = uint32_t;
enum : CGImageAlphaInfo {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
};

using CGBitmapInfo = uint32_t;
enum : CGBitmapInfo {
    kCGBitmapAlphaInfoMask = 0x1F,
    kCGBitmapByteOrderMask = 0x7000,
    kCGBitmapByteOrderDefault = 0,
    kCGBitmapByteOrder32Little = 2 << 12,
    kCGBitmapByteOrder32Big = 4 << 12,
};

using CGColorRenderingIntent = int32_t;
enum : CGColorRenderingIntent { kCGRenderingIntentDefault = 0 };

// Null unless the image is 8 bits per component, 32 bits per pixel, little-endian with the alpha
// byte first (alpha first, premultiplied first or skip first), at least width * 4 bytes per row,
// and the provider holds height rows. The decode array is not supported (pass null).
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image); // null is ignored
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);
