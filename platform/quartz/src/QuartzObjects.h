#pragma once
// The objects behind Quartz's references: plain reference-counted C++ objects (Quartz objects
// here are not Core Foundation objects). Main thread, as their users.
#include <cstdint>
#include <vector>

#include <CoreGraphics/CGContext.h>

namespace orvo::platform::quartz {

struct Counted {
    int references = 1;
};

template <class T> T* retain(T* object)
{
    if (object)
        ++object->references;
    return object;
}
template <class T> void release(T* object)
{
    if (object && --object->references == 0)
        delete object;
}

} // namespace orvo::platform::quartz

struct CGColorSpace : orvo::platform::quartz::Counted {
    size_t components = 3;
};

struct CGDataProvider : orvo::platform::quartz::Counted {
    void* info = nullptr;
    const void* data = nullptr;
    size_t size = 0;
    CGDataProviderReleaseDataCallback releaseData = nullptr;

    ~CGDataProvider()
    {
        if (releaseData)
            releaseData(info, data, size);
    }
};

struct CGImage : orvo::platform::quartz::Counted {
    size_t width = 0;
    size_t height = 0;
    size_t bytesPerRow = 0;
    CGBitmapInfo bitmapInfo = 0;
    CGDataProvider* provider = nullptr;
    CGColorSpace* space = nullptr;

    ~CGImage()
    {
        orvo::platform::quartz::release(provider);
        orvo::platform::quartz::release(space);
    }
    const uint32_t* row(size_t y) const
    {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(provider->data) +
                                                 y * bytesPerRow);
    }
};

struct CGContext : orvo::platform::quartz::Counted {
    struct GState {
        CGAffineTransform ctm;
        // The clip in device pixels, half-open.
        double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
        bool antialias = true;
        CGInterpolationQuality interpolation = kCGInterpolationDefault;
        CGBlendMode blendMode = kCGBlendModeNormal;
        CGFloat lineWidth = 1;
        uint32_t fillColor = 0xFF000000; // premultiplied 0xAARRGGBB
    };

    uint32_t* pixels = nullptr;
    size_t width = 0;
    size_t height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint32_t> ownPixels; // when the context made its own memory
    GState state;
    std::vector<GState> saved;

    // A context over the pixels with user space at the bottom left, y up, and no clip but the pixels.
    void reset(uint32_t* data, size_t w, size_t h, size_t stride);
    uint32_t* row(size_t y) const
    {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * bytesPerRow);
    }
};
