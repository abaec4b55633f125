#pragma once
// NSGraphicsContext: the Quartz context that drawing goes to. The current context is set by AppKit
// around drawRect: and by NSImage's lockFocus; saveGraphicsState and restoreGraphicsState keep a
// stack of current contexts. Main thread only.
#include <CoreGraphics/CGContext.h>
#include <objc/NSObject.h>

struct NSGraphicsContext : NSObject {
    static Class objcClass();

    // Nil outside drawing.
    static NSGraphicsContext* currentContext()
    {
        return msg<NSGraphicsContext*>(objcClass(), OBJC_SELECTOR("currentContext"));
    }
    static void setCurrentContext(NSGraphicsContext* context)
    {
        msg<void>(objcClass(), OBJC_SELECTOR("setCurrentContext:"), context);
    }
    static void saveGraphicsState() { msg<void>(objcClass(), OBJC_SELECTOR("saveGraphicsState")); }
    static void restoreGraphicsState() { msg<void>(objcClass(), OBJC_SELECTOR("restoreGraphicsState")); }
    // Autoreleased; the context is retained.
    static NSGraphicsContext* graphicsContextWithCGContext(CGContextRef context, BOOL flipped)
    {
        return msg<NSGraphicsContext*>(objcClass(), OBJC_SELECTOR("graphicsContextWithCGContext:flipped:"),
                                       context, flipped);
    }

    // The CGContextRef, as a pointer.
    void* graphicsPort() { return msg<void*>(this, OBJC_SELECTOR("graphicsPort")); }
    CGContextRef CGContext() { return msg<CGContextRef>(this, OBJC_SELECTOR("CGContext")); }
    BOOL isFlipped() { return msg<BOOL>(this, OBJC_SELECTOR("isFlipped")); }
};
