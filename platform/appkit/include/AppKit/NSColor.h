#pragma once
// NSColor: calibrated RGB colours with alpha, as far as windows and drawing use them. The named
// colours are immortal; made colours are autoreleased. Immutable.
#include <Foundation/NSGeometry.h>
#include <objc/NSObject.h>

struct NSColor : NSObject {
    static Class objcClass();

    static NSColor* clearColor() { return msg<NSColor*>(objcClass(), OBJC_SELECTOR("clearColor")); }
    static NSColor* blackColor() { return msg<NSColor*>(objcClass(), OBJC_SELECTOR("blackColor")); }
    static NSColor* whiteColor() { return msg<NSColor*>(objcClass(), OBJC_SELECTOR("whiteColor")); }
    static NSColor* windowBackgroundColor()
    {
        return msg<NSColor*>(objcClass(), OBJC_SELECTOR("windowBackgroundColor"));
    }
    static NSColor* colorWithCalibratedRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
    {
        return msg<NSColor*>(objcClass(), OBJC_SELECTOR("colorWithCalibratedRed:green:blue:alpha:"), red,
                             green, blue, alpha);
    }

    CGFloat redComponent() { return msg<CGFloat>(this, OBJC_SELECTOR("redComponent")); }
    CGFloat greenComponent() { return msg<CGFloat>(this, OBJC_SELECTOR("greenComponent")); }
    CGFloat blueComponent() { return msg<CGFloat>(this, OBJC_SELECTOR("blueComponent")); }
    CGFloat alphaComponent() { return msg<CGFloat>(this, OBJC_SELECTOR("alphaComponent")); }
};
