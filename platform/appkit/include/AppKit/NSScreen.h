#pragma once
// NSScreen: the display back-end's screens, in Cocoa coordinates (points, origin at the bottom
// left of the first screen, y upwards). The list is read again when the back-end reports a screen
// change, which also posts NSApplicationDidChangeScreenParametersNotification. Main thread only.
#include <Foundation/NSArray.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSString.h>

extern NSString* const NSApplicationDidChangeScreenParametersNotification;

struct NSScreen : NSObject {
    static Class objcClass();

    // The screens, the one with the menu bar first (autoreleased; empty without a back-end).
    static NSArray* screens() { return msg<NSArray*>(objcClass(), OBJC_SELECTOR("screens")); }
    // The screen of the key window, else the first; nil without screens.
    static NSScreen* mainScreen() { return msg<NSScreen*>(objcClass(), OBJC_SELECTOR("mainScreen")); }

    NSRect frame() { return msg<NSRect>(this, OBJC_SELECTOR("frame")); }
    NSRect visibleFrame() { return msg<NSRect>(this, OBJC_SELECTOR("visibleFrame")); }
    CGFloat backingScaleFactor() { return msg<CGFloat>(this, OBJC_SELECTOR("backingScaleFactor")); }
};
