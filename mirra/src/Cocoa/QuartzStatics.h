#pragma once
// The framework's Quartz helpers: the process-wide colour space, images over picture memory, and
// pictures as NSImages. Main thread.
#include <CoreGraphics/CoreGraphics.h>

struct NSImage;

namespace Orvo::Mirra {

class Picture;

namespace DETAIL {

// The colour space of the main display (device RGB, then generic RGB, when there is none), made
// once at static initialisation and released at process end.
class QuartzStatics {
public:
    static CGColorSpaceRef getColorSpace();
};

// A Quartz image over a picture's pixels (not copied: the picture must outlive the provider).
class CGImageProvider {
public:
    CGImageProvider(const Picture& picture, bool premultiplied);
    ~CGImageProvider();
    CGImageProvider(const CGImageProvider&) = delete;
    CGImageProvider& operator=(const CGImageProvider&) = delete;

    CGImageRef getImage() const { return m_image; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

private:
    int m_width;
    int m_height;
    CGDataProviderRef m_provider = nullptr;
    CGImageRef m_image = nullptr;
};

// A new NSImage with its own copy of the picture's pixels (the caller releases it).
NSImage* createNSImageFromPicture(const Picture& picture, bool premultiplied);

} // namespace DETAIL
} // namespace Orvo::Mirra
