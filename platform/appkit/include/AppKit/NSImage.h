#pragma once
// NSImage: a bitmap of 32-bit premultiplied pixels (0xAARRGGBB, rows top-down) with a size in
// points (one pixel per point). lockFocus makes a Quartz context over the bitmap the current
// graphics context until unlockFocus; what is drawn there is the image's own copy. imageNamed:
// finds a picture in the main bundle's resources by name (a name without extension, or whose file
// is absent, also finds the PNG of the same stem), decodes it and keeps it for later calls; nil
// when there is none or it cannot be read; name answers the name it was found by (nil for an image
// made otherwise), which is how the display back-end is told of the status item's image. Main
// thread only.
#include <Foundation/NSGeometry.h>
#include <Foundation/NSString.h>

struct NSImage : NSObject {
    static Class objcClass();
    static NSImage* alloc() { return msg<NSImage*>(objcClass(), OBJC_SELECTOR("alloc")); }

    // Not retained by the caller (the images stay cached).
    static NSImage* imageNamed(NSString* name)
    {
        return msg<NSImage*>(objcClass(), OBJC_SELECTOR("imageNamed:"), name);
    }

    // Transparent pixels of that size (rounded up to whole pixels).
    NSImage* initWithSize(NSSize size) { return msg<NSImage*>(this, OBJC_SELECTOR("initWithSize:"), size); }
    NSString* name() { return msg<NSString*>(this, OBJC_SELECTOR("name")); }
    NSSize size() { return msg<NSSize>(this, OBJC_SELECTOR("size")); }
    void lockFocus() { msg<void>(this, OBJC_SELECTOR("lockFocus")); }
    void unlockFocus() { msg<void>(this, OBJC_SELECTOR("unlockFocus")); }
};

namespace orvo::platform::appkit {

// The image's pixels for the layer's own users (cursors, icons): width by height, row by row.
// Null for nil.
const uint32_t* imagePixels(NSImage* image, int& width, int& height);

} // namespace orvo::platform::appkit
