// The software context: state, clipping and the two drawing operations the libraries use.
#include <CoreGraphics/CGBitmapContext.h>

#include <algorithm>
#include <cmath>

#include "QuartzObjects.h"

using orvo::platform::quartz::release;
using orvo::platform::quartz::retain;

namespace {

// Both accepted layouts, read as uint32_t on a little-endian machine, are 0xAARRGGBB words, with
// the top byte unused in the skip-first one. The shifts in the blending code rely on this.
bool isSupportedPixelFormat(uint32_t bitmapInfo)
{
    if ((bitmapInfo & kCGBitmapByteOrderMask) != kCGBitmapByteOrder32Little)
        return false;
    const uint32_t alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
    return alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaNoneSkipFirst;
}

// The first and the last-plus-one pixel whose centres lie in [from, to).
void pixelSpan(double from, double to, long limitFrom, long limitTo, long& first, long& end)
{
    // The centre of pixel i is i + 0.5, so i is inside when ceil(from - 0.5) <= i < ceil(to -
    // 0.5): 0.5 to 2.5 gives pixels 0 and 1. Spans that meet at an edge neither overlap nor leave
    // a gap. With nothing covered, end can be below first, so callers must compare with < and not
    // !=.
    first = std::max(limitFrom, static_cast<long>(std::ceil(from - 0.5)));
    end = std::min(limitTo, static_cast<long>(std::ceil(to - 0.5)));
}

uint32_t premultiplied(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    if (a == 255)
        return argb;
    // Adding 127 rounds to the nearest value: red 255 at alpha 128 gives (255 * 128 + 127) / 255 =
    // 128, so 0x80FF0000 becomes 0x80800000.
    auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) |
           scale(argb & 0xFF);
}

// Source over with a premultiplied source.
uint32_t over(uint32_t src, uint32_t dst)
{
    const uint32_t a = src >> 24;
    if (a == 255)
        return src;
    if (a == 0)
        return dst;
    // Each channel, alpha included, is s + d * (255 - a) / 255. 0x80800000 over opaque white has
    // inv = 127, which gives 255 for alpha and red and 127 for green and blue: 0xFFFF7F7F.
    const uint32_t inv = 255 - a;
    auto channel = [&](int shift) {
        const uint32_t s = (src >> shift) & 0xFF;
        const uint32_t d = (dst >> shift) & 0xFF;
        // The cap matters when a source colour is larger than its alpha, which image data may
        // contain: a sum above 255 would spill into the neighbouring channel.
        return std::min<uint32_t>(255, s + (d * inv + 127) / 255) << shift;
    };
    return channel(24) | channel(16) | channel(8) | channel(0);
}

// Scales, flips and translations pass. Rotations fail, quarter turns included, and both drawing
// calls then draw nothing.
bool isAxisAligned(const CGAffineTransform& t)
{
    return t.b == 0 && t.c == 0;
}

} // namespace

void CGContext::reset(uint32_t* data, size_t w, size_t h, size_t stride)
{
    pixels = data;
    width = w;
    height = h;
    bytesPerRow = stride;
    state = GState();
    // Device y is h - y: with h = 100, user y 100 lands on device edge 0, so the first row in
    // memory is the top of the picture.
    state.ctm = CGAffineTransformMake(1, 0, 0, -1, 0, static_cast<CGFloat>(h));
    state.clipRight = static_cast<double>(w);
    state.clipBottom = static_cast<double>(h);
    saved.clear();
}

// Draws into the caller's memory, which must outlive the context, or into zeroed memory of the
// context's own when data is null. Gives null for a format or stride that the pixel code cannot
// address.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef, uint32_t bitmapInfo)
{
    if (bitsPerComponent != 8 || !isSupportedPixelFormat(bitmapInfo))
        return nullptr;
    if (bytesPerRow == 0)
        bytesPerRow = width * 4;
    // Rows must hold whole 32-bit pixels, because row() steps in bytes but hands out uint32_t
    // pointers.
    if (bytesPerRow < width * 4 || bytesPerRow % 4 != 0)
        return nullptr;
    auto* context = new CGContext;
    uint32_t* pixels = static_cast<uint32_t*>(data);
    if (!pixels) {
        // The pixel pointer goes into this vector, so the vector must not be resized while the
        // context lives.
        context->ownPixels.assign(bytesPerRow / 4 * height, 0);
        pixels = context->ownPixels.data();
    }
    context->reset(pixels, width, height, bytesPerRow);
    return context;
}

void* CGBitmapContextGetData(CGContextRef context)
{
    return context ? context->pixels : nullptr;
}
size_t CGBitmapContextGetWidth(CGContextRef context)
{
    return context ? context->width : 0;
}
size_t CGBitmapContextGetHeight(CGContextRef context)
{
    return context ? context->height : 0;
}
size_t CGBitmapContextGetBytesPerRow(CGContextRef context)
{
    return context ? context->bytesPerRow : 0;
}

CGContextRef CGContextRetain(CGContextRef context)
{
    return retain(context);
}
void CGContextRelease(CGContextRef context)
{
    release(context);
}

// Copies the whole GState: matrix, clip, fill colour, blend mode and the rest. Clipping can only
// shrink the clip, so a save before it and a restore after it are how a caller gets the larger
// clip back.
void CGContextSaveGState(CGContextRef context)
{
    if (context)
        context->saved.push_back(context->state);
}

void CGContextRestoreGState(CGContextRef context)
{
    // A restore without a matching save leaves the state as it is.
    if (!context || context->saved.empty())
        return;
    context->state = context->saved.back();
    context->saved.pop_back();
}

// The shift goes in ahead of the current matrix and so is measured in current user units: after a
// scale by 2, a shift of 10 moves the drawing by 20 pixels.
void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty)
{
    if (context)
        context->state.ctm = CGAffineTransformTranslate(context->state.ctm, tx, ty);
}

void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy)
{
    if (context)
        context->state.ctm = CGAffineTransformScale(context->state.ctm, sx, sy);
}

void CGContextConcatCTM(CGContextRef context, CGAffineTransform transform)
{
    if (context)
        context->state.ctm = CGAffineTransformConcat(transform, context->state.ctm);
}

CGAffineTransform CGContextGetCTM(CGContextRef context)
{
    if (!context)
        return CGAffineTransformIdentity;
    // The CTM as the caller set it up, without the device's own flip.
    const CGAffineTransform toDevice =
        CGAffineTransformMake(1, 0, 0, -1, 0, static_cast<CGFloat>(context->height));
    // The flip is its own inverse, so applying it again cancels it: for a fresh context d = -1 *
    // -1 = 1 and ty = -h + h = 0, the identity.
    return CGAffineTransformConcat(context->state.ctm, toDevice);
}

void CGContextClipToRect(CGContextRef context, CGRect rect)
{
    if (!context)
        return;
    CGContext::GState& s = context->state;
    // The clip is a single upright device rectangle, so under a rotation the bounding box of the
    // rectangle is used, which is larger than the rotated shape.
    const CGRect device = CGRectApplyAffineTransform(CGRectStandardize(rect), s.ctm);
    s.clipLeft = std::max(s.clipLeft, CGRectGetMinX(device));
    s.clipTop = std::max(s.clipTop, CGRectGetMinY(device));
    s.clipRight = std::min(s.clipRight, CGRectGetMaxX(device));
    s.clipBottom = std::min(s.clipBottom, CGRectGetMaxY(device));
    // Disjoint clips collapse to zero size. A negative size would be turned back into an area by
    // the rectangle functions, which sort the edges.
    if (s.clipRight < s.clipLeft)
        s.clipRight = s.clipLeft;
    if (s.clipBottom < s.clipTop)
        s.clipBottom = s.clipTop;
}

CGRect CGContextGetClipBoundingBox(CGContextRef context)
{
    if (!context)
        return CGRectZero;
    const CGContext::GState& s = context->state;
    const CGAffineTransform& t = s.ctm;
    // With a zero determinant the matrix flattens the plane and has no inverse.
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0)
        return CGRectZero;
    // For a fresh context 100 pixels high, det is -1, the inverse d is 1 / -1 = -1 and its ty is
    // (0 - 1 * 100) / -1 = 100, so device rows 0 to 100 come back as user y 0 to 100.
    const CGAffineTransform inverse{t.d / det,
                                    -t.b / det,
                                    -t.c / det,
                                    t.a / det,
                                    (t.c * t.ty - t.d * t.tx) / det,
                                    (t.b * t.tx - t.a * t.ty) / det};
    const CGRect device =
        CGRectMake(s.clipLeft, s.clipTop, s.clipRight - s.clipLeft, s.clipBottom - s.clipTop);
    return CGRectApplyAffineTransform(device, inverse);
}

void CGContextSetShouldAntialias(CGContextRef context, bool shouldAntialias)
{
    if (context)
        context->state.antialias = shouldAntialias;
}

void CGContextSetInterpolationQuality(CGContextRef context, CGInterpolationQuality quality)
{
    if (context)
        context->state.interpolation = quality;
}

CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef context)
{
    return context ? context->state.interpolation : kCGInterpolationDefault;
}

void CGContextSetFillColorSpace(CGContextRef, CGColorSpaceRef) {}
void CGContextSetStrokeColorSpace(CGContextRef, CGColorSpaceRef) {}

void CGContextSetLineWidth(CGContextRef context, CGFloat width)
{
    if (context)
        context->state.lineWidth = width;
}

void CGContextSetBlendMode(CGContextRef context, CGBlendMode mode)
{
    if (context)
        context->state.blendMode = mode;
}

void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    if (!context)
        return;
    // Clamps to 0..1 and rounds, so 0.5 becomes 128. The colour is stored premultiplied, which
    // saves the fill loop a multiplication per pixel.
    auto byte = [](CGFloat v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    context->state.fillColor =
        premultiplied((byte(alpha) << 24) | (byte(red) << 16) | (byte(green) << 8) | byte(blue));
}

void CGContextFillRect(CGContextRef context, CGRect rect)
{
    if (!context || !isAxisAligned(context->state.ctm))
        return;
    const CGContext::GState& s = context->state;
    const CGRect device = CGRectApplyAffineTransform(CGRectStandardize(rect), s.ctm);
    long x0, x1, y0, y1;
    // The clip is applied before rounding, so a pixel is painted only when its centre lies in both
    // the rectangle and the clip. The bitmap limits keep the loops inside the memory.
    pixelSpan(std::max(CGRectGetMinX(device), s.clipLeft), std::min(CGRectGetMaxX(device), s.clipRight), 0,
              static_cast<long>(context->width), x0, x1);
    pixelSpan(std::max(CGRectGetMinY(device), s.clipTop), std::min(CGRectGetMaxY(device), s.clipBottom), 0,
              static_cast<long>(context->height), y0, y1);
    // Copy stores the fill colour with its alpha, so a clear colour erases; other modes blend as
    // source over.
    const bool copy = s.blendMode == kCGBlendModeCopy;
    for (long y = y0; y < y1; ++y) {
        uint32_t* row = context->row(static_cast<size_t>(y));
        for (long x = x0; x < x1; ++x)
            row[x] = copy ? s.fillColor : over(s.fillColor, row[x]);
    }
}

// Samples the nearest source pixel: the centre of each covered device pixel is mapped back to one
// image column and row. Image row 0 goes to the largest user y of the rectangle, so the picture
// stands upright when y points up.
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image)
{
    // Empty images must stop here, as the clamp in sample needs a count of at least 1.
    if (!context || !image || image->width == 0 || image->height == 0 || !isAxisAligned(context->state.ctm))
        return;
    const CGContext::GState& s = context->state;
    const CGAffineTransform& t = s.ctm;
    rect = CGRectStandardize(rect);
    // Device edges of the image's left and right columns and of its first (top) and last rows.
    const double left = t.a * rect.origin.x + t.tx;
    const double right = t.a * (rect.origin.x + rect.size.width) + t.tx;
    const double top = t.d * (rect.origin.y + rect.size.height) + t.ty;
    const double bottom = t.d * rect.origin.y + t.ty;
    // sample divides by these differences.
    if (left == right || top == bottom)
        return;

    long x0, x1, y0, y1;
    // The span needs sorted edges. Sampling takes them unsorted, and that is what mirrors the
    // image when the matrix flips an axis.
    pixelSpan(std::max(std::min(left, right), s.clipLeft), std::min(std::max(left, right), s.clipRight), 0,
              static_cast<long>(context->width), x0, x1);
    pixelSpan(std::max(std::min(top, bottom), s.clipTop), std::min(std::max(top, bottom), s.clipBottom), 0,
              static_cast<long>(context->height), y0, y1);
    // columns.front() and columns.back() below need at least one column.
    if (x0 >= x1 || y0 >= y1)
        return;

    const long w = static_cast<long>(image->width);
    const long h = static_cast<long>(image->height);
    // Also works for a mirrored range, where both differences change sign. For 2 source pixels
    // drawn from 10 to 14, centre 11.5 gives floor(0.75) = 0 and centre 12.5 gives floor(1.25) =
    // 1. The clamp catches rounding at the edges.
    auto sample = [](double at, double from, double to, long count) {
        const long i = static_cast<long>(std::floor((at - from) / (to - from) * static_cast<double>(count)));
        return std::clamp(i, 0L, count - 1);
    };
    // The source column does not depend on y, so it is worked out once for all rows.
    std::vector<long> columns(static_cast<size_t>(x1 - x0));
    for (long x = x0; x < x1; ++x)
        columns[static_cast<size_t>(x - x0)] = sample(x + 0.5, left, right, w);
    // True when the columns are drawn unscaled and unmirrored, so that the opaque loop can read
    // consecutive source pixels without the table.
    const bool identityColumns = columns.front() + (x1 - x0) - 1 == columns.back() && right > left &&
                                 right - left == static_cast<double>(w);

    const CGImageAlphaInfo alpha = image->bitmapInfo & kCGBitmapAlphaInfoMask;
    const bool copy = s.blendMode == kCGBlendModeCopy;
    for (long y = y0; y < y1; ++y) {
        const uint32_t* src = image->row(static_cast<size_t>(sample(y + 0.5, top, bottom, h)));
        uint32_t* dst = context->row(static_cast<size_t>(y)) + x0;
        const long n = x1 - x0;
        // The top byte of these pixels is not alpha and may hold anything, so it is forced to 255.
        // Being opaque, they replace the destination in either blend mode.
        if (alpha == kCGImageAlphaNoneSkipFirst) {
            if (identityColumns) {
                const uint32_t* from = src + columns.front();
                for (long i = 0; i < n; ++i)
                    dst[i] = from[i] | 0xFF000000u;
            } else {
                for (long i = 0; i < n; ++i)
                    dst[i] = src[columns[static_cast<size_t>(i)]] | 0xFF000000u;
            }
        } else {
            // CGImageCreate lets only alpha-first layouts through, so a pixel here is either
            // straight, and must be multiplied before blending, or premultiplied already.
            const bool straight = alpha == kCGImageAlphaFirst;
            for (long i = 0; i < n; ++i) {
                uint32_t pixel = src[columns[static_cast<size_t>(i)]];
                if (straight)
                    pixel = premultiplied(pixel);
                dst[i] = copy ? pixel : over(pixel, dst[i]);
            }
        }
    }
}
