#pragma once
// NSCursor: the system's standard cursors and cursors made from an image with a hot spot; `set`
// shows one over the application's windows through the display back-end. The class-method cursors
// are shared and immortal. Main thread only.
#include <Foundation/NSGeometry.h>
#include <objc/NSObject.h>

struct NSCursor : NSObject {
    static Class objcClass();
    static NSCursor* alloc() { return msg<NSCursor*>(objcClass(), OBJC_SELECTOR("alloc")); }

    static NSCursor* arrowCursor() { return standard("arrowCursor"); }
    static NSCursor* crosshairCursor() { return standard("crosshairCursor"); }
    static NSCursor* openHandCursor() { return standard("openHandCursor"); }
    static NSCursor* closedHandCursor() { return standard("closedHandCursor"); }
    static NSCursor* IBeamCursor() { return standard("IBeamCursor"); }
    static NSCursor* operationNotAllowedCursor() { return standard("operationNotAllowedCursor"); }
    static NSCursor* resizeUpDownCursor() { return standard("resizeUpDownCursor"); }
    static NSCursor* resizeLeftRightCursor() { return standard("resizeLeftRightCursor"); }
    static NSCursor* resizeUpCursor() { return standard("resizeUpCursor"); }
    static NSCursor* pointingHandCursor() { return standard("pointingHandCursor"); }
    static NSCursor* dragCopyCursor() { return standard("dragCopyCursor"); }
    static NSCursor* dragLinkCursor() { return standard("dragLinkCursor"); }
    // The cursor set last (the arrow until one is set).
    static NSCursor* currentCursor() { return msg<NSCursor*>(objcClass(), OBJC_SELECTOR("currentCursor")); }

    // `image` (an NSImage, retained; its size is read when it answers `size`); the hot spot in
    // points from the image's top left.
    NSCursor* initWithImage(id image, NSPoint hotSpot)
    {
        return msg<NSCursor*>(this, OBJC_SELECTOR("initWithImage:hotSpot:"), image, hotSpot);
    }
    id image() { return msg<id>(this, OBJC_SELECTOR("image")); }
    NSPoint hotSpot() { return msg<NSPoint>(this, OBJC_SELECTOR("hotSpot")); }
    void set() { msg<void>(this, OBJC_SELECTOR("set")); }

private:
    static NSCursor* standard(const char* name)
    {
        return msg<NSCursor*>(objcClass(), sel_registerName(name));
    }
};
