#pragma once
// Drawing contexts: the software subset that the libraries call. A context draws into 32-bit
// pixels (0xAARRGGBB words, premultiplied alpha, rows top-down); user space has its origin at the
// bottom left with y upwards until the CTM is changed. Drawing is clipped to the clip rectangle
// (device-aligned; clipping to a rectangle of a rotated space is not supported) and to the pixels.
// Images are drawn with nearest-neighbour sampling whatever the interpolation quality says. Not
// thread-safe: one thread per context.
#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGImage.h>

struct CGContext;
using CGContextRef = CGContext*;

using CGInterpolationQuality = int32_t;
enum : CGInterpolationQuality {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationMedium = 4,
    kCGInterpolationHigh = 3,
};

using CGBlendMode = int32_t;
enum : CGBlendMode { kCGBlendModeNormal = 0, kCGBlendModeCopy = 17 };

CGContextRef CGContextRetain(CGContextRef context);
void CGContextRelease(CGContextRef context); // null is ignored

void CGContextSaveGState(CGContextRef context);
// Restoring without a saved state does nothing.
void CGContextRestoreGState(CGContextRef context);

void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);
void CGContextConcatCTM(CGContextRef context, CGAffineTransform transform);
CGAffineTransform CGContextGetCTM(CGContextRef context);
// Intersects the clip with the rectangle (in user space).
void CGContextClipToRect(CGContextRef context, CGRect rect);
// The clip in user space.
CGRect CGContextGetClipBoundingBox(CGContextRef context);

void CGContextSetShouldAntialias(CGContextRef context, bool shouldAntialias);
void CGContextSetInterpolationQuality(CGContextRef context, CGInterpolationQuality quality);
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef context);
void CGContextSetFillColorSpace(CGContextRef context, CGColorSpaceRef space);
void CGContextSetStrokeColorSpace(CGContextRef context, CGColorSpaceRef space);
void CGContextSetLineWidth(CGContextRef context, CGFloat width);
void CGContextSetBlendMode(CGContextRef context, CGBlendMode mode);
void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);

// Fills the rectangle with the fill colour (source over, or copied with kCGBlendModeCopy).
void CGContextFillRect(CGContextRef context, CGRect rect);
// Draws the image scaled into the rectangle, its first row at the rectangle's top (the edge of
// greater y in user space), composited source over unless the blend mode is copy.
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);
