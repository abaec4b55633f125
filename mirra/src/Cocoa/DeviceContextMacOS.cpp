// The device context over a Quartz context.
#include "Mirra/DeviceContext.h"

#include <CoreGraphics/CoreGraphics.h>

#include <cmath>

#include "Cocoa/QuartzStatics.h"
#include "Mirra/Picture.h"

namespace Orvo::Mirra {

DeviceContext::DeviceContext(int a, int b) : m_iA(a), m_iB(b), m_pQuartz(new Quartz)
{
    m_pQuartz->colorSpace = CGColorSpaceRetain(DETAIL::QuartzStatics::getColorSpace());
}

DeviceContext::~DeviceContext()
{
    CGColorSpaceRelease(m_pQuartz->colorSpace);
    delete m_pQuartz;
}

void DeviceContext::attachOSHandle(CGContextRef ctx)
{
    m_context = ctx;
    m_pQuartz->context = ctx;
    CGContextSaveGState(ctx);
    CGContextSetShouldAntialias(ctx, false);
    CGContextSetInterpolationQuality(ctx, kCGInterpolationNone);
    CGContextSetFillColorSpace(ctx, m_pQuartz->colorSpace);
    CGContextSetStrokeColorSpace(ctx, m_pQuartz->colorSpace);
    CGContextSetLineWidth(ctx, 0.1);
    CGContextSetBlendMode(ctx, kCGBlendModeNormal);
}

void DeviceContext::detachOSHandle()
{
    if (m_context)
        CGContextRestoreGState(m_context);
    m_context = nullptr;
    m_pQuartz->context = nullptr;
}

void DeviceContext::updateFromPicture(const Picture& picture, bool alpha)
{
    if (!m_context)
        return;
    const int width = picture.getWidth();
    const int height = picture.getHeight();
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, picture.getData(), bytes, nullptr);
    const CGBitmapInfo info =
        kCGBitmapByteOrder32Little | (alpha ? kCGImageAlphaFirst : kCGImageAlphaNoneSkipFirst);
    CGImageRef image = CGImageCreate(static_cast<size_t>(width), static_cast<size_t>(height), 8, 32,
                                     static_cast<size_t>(width) * 4, m_pQuartz->colorSpace, info, provider,
                                     nullptr, false, kCGRenderingIntentDefault);
    const float s = 1.0f / m_fScaleX;
    const long drawnWidth = std::lround(static_cast<float>(width) * s);
    const long drawnHeight = std::lround(static_cast<float>(height) * s);
    CGContextSaveGState(m_context);
    CGContextTranslateCTM(m_context, 0, static_cast<CGFloat>(drawnHeight));
    CGContextScaleCTM(m_context, 1, -1);
    CGContextDrawImage(m_context, CGRectMake(0, 0, drawnWidth, drawnHeight), image);
    CGContextRestoreGState(m_context);
    CGImageRelease(image);
    CGDataProviderRelease(provider);
}

} // namespace Orvo::Mirra
