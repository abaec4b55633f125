#pragma once
// DeviceContext: the paint target handed with kEventWindowPaint. It wraps the Quartz context of
// one paint; it is attached only for the length of that event. Main thread only.
struct CGContext;
using CGContextRef = CGContext*;
struct CGColorSpace;
using CGColorSpaceRef = CGColorSpace*;

namespace Orvo::Mirra {

class Picture;

class DeviceContext {
public:
    // The two integers are kept for the platform code and not read by the framework (0 and 0).
    DeviceContext(int a, int b);
    virtual ~DeviceContext();

    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Makes ctx the current context, saving its state, and sets it up for pixel copies:
    // no anti-aliasing, no interpolation, the framework's colour space, blend mode normal.
    void attachOSHandle(CGContextRef ctx);
    // Restores the state saved by the attach and forgets the context.
    void detachOSHandle();
    CGContextRef getOSHandle() const { return m_context; }

    // Draws the 32-bit picture (0xAARRGGBB) at the top-left corner of the view, upright, at
    // 1 / the paint scale; `alpha` says whether its alpha channel is used. The picture's memory is
    // read in place and must stay unchanged until the call returns.
    void updateFromPicture(const Picture& picture, bool alpha);

    void setScale(float x, float y)
    {
        m_fScaleX = x;
        m_fScaleY = y;
    }
    float getScaleX() const { return m_fScaleX; }
    float getScaleY() const { return m_fScaleY; }

private:
    struct Quartz {
        CGContextRef context = nullptr;
        CGColorSpaceRef colorSpace = nullptr;
    };

    CGContextRef m_context = nullptr;
    // The constructor's two integers, kept and not read.
    [[maybe_unused]] int m_iA;
    [[maybe_unused]] int m_iB;
    Quartz* m_pQuartz;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
};

} // namespace Orvo::Mirra
