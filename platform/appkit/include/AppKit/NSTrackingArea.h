#pragma once
// NSTrackingArea: a rectangle of a view in which the mouse's entering, leaving and moving are
// reported to the owner (mouseEntered:, mouseExited:, mouseMoved:, cursorUpdate:). The owner is
// not retained. With NSTrackingInVisibleRect the rectangle is the view's whole bounds, whatever
// was given. Immutable.
#include <Foundation/NSGeometry.h>
#include <objc/NSObject.h>

using NSTrackingAreaOptions = NSUInteger;
enum : NSTrackingAreaOptions {
    NSTrackingMouseEnteredAndExited = 0x01,
    NSTrackingMouseMoved = 0x02,
    NSTrackingCursorUpdate = 0x04,
    NSTrackingActiveWhenFirstResponder = 0x10,
    NSTrackingActiveInKeyWindow = 0x20,
    NSTrackingActiveInActiveApp = 0x40,
    NSTrackingActiveAlways = 0x80,
    NSTrackingAssumeInside = 0x100,
    NSTrackingInVisibleRect = 0x200,
    NSTrackingEnabledDuringMouseDrag = 0x400,
};

struct NSTrackingArea : NSObject {
    static Class objcClass();
    static NSTrackingArea* alloc() { return msg<NSTrackingArea*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSTrackingArea* initWithRect(NSRect rect, NSTrackingAreaOptions options, id owner, id userInfo)
    {
        return msg<NSTrackingArea*>(this, OBJC_SELECTOR("initWithRect:options:owner:userInfo:"), rect,
                                    options, owner, userInfo);
    }
    NSRect rect() { return msg<NSRect>(this, OBJC_SELECTOR("rect")); }
    NSTrackingAreaOptions options() { return msg<NSTrackingAreaOptions>(this, OBJC_SELECTOR("options")); }
    id owner() { return msg<id>(this, OBJC_SELECTOR("owner")); }
};
