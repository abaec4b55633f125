#pragma once
// NSView: a rectangle of a window's content with subviews.
//
// Geometry: the frame is in the superview's coordinates; the bounds are (0, 0, frame size). A view
// whose isFlipped (asked by message) answers YES has its origin at its top left with y downward.
// Changing the frame size resizes the subviews by their autoresizing masks, by sending them
// setFrameSize: and setFrameOrigin:, marks the view for display and posts
// NSViewFrameDidChangeNotification (the bounds follow the frame: NSViewBoundsDidChangeNotification
// is not posted for it).
//
// Display: setNeedsDisplay: and setNeedsDisplayInRect: add to the view's dirty region; before the
// main run loop waits, every visible window draws its dirty views: drawRect: with the bounding
// rectangle of the dirty part, the current graphics context (NSGraphicsContext) set up for the
// view's coordinates and clipped to that rectangle; getRectsBeingDrawn:count: answers the dirty
// rectangles; subviews overlapping a drawn area are drawn after it.
//
// Subviews are retained by their superview; the window is not retained. Main thread only.
#include <AppKit/NSResponder.h>
#include <AppKit/NSTrackingArea.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSString.h>

#include <vector>

struct NSEvent;
struct NSImage;
struct NSPasteboard;
struct NSTextInputContext;
struct NSWindow;

using NSAutoresizingMaskOptions = NSUInteger;
enum : NSAutoresizingMaskOptions {
    NSViewNotSizable = 0,
    NSViewMinXMargin = 1,
    NSViewWidthSizable = 2,
    NSViewMaxXMargin = 4,
    NSViewMinYMargin = 8,
    NSViewHeightSizable = 16,
    NSViewMaxYMargin = 32,
};

extern NSString* const NSViewFrameDidChangeNotification;
extern NSString* const NSViewBoundsDidChangeNotification;

struct NSView : NSResponder {
    static Class objcClass();
    static NSView* alloc() { return msg<NSView*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSView* initWithFrame(NSRect frame) { return msg<NSView*>(this, OBJC_SELECTOR("initWithFrame:"), frame); }

    NSRect frame() { return msg<NSRect>(this, OBJC_SELECTOR("frame")); }
    NSRect bounds() { return msg<NSRect>(this, OBJC_SELECTOR("bounds")); }
    void setFrame(NSRect frame) { msg<void>(this, OBJC_SELECTOR("setFrame:"), frame); }
    void setFrameSize(NSSize size) { msg<void>(this, OBJC_SELECTOR("setFrameSize:"), size); }
    void setFrameOrigin(NSPoint origin) { msg<void>(this, OBJC_SELECTOR("setFrameOrigin:"), origin); }
    BOOL isFlipped() { return msg<BOOL>(this, OBJC_SELECTOR("isFlipped")); }
    NSAutoresizingMaskOptions autoresizingMask()
    {
        return msg<NSAutoresizingMaskOptions>(this, OBJC_SELECTOR("autoresizingMask"));
    }
    void setAutoresizingMask(NSAutoresizingMaskOptions mask)
    {
        msg<void>(this, OBJC_SELECTOR("setAutoresizingMask:"), mask);
    }
    BOOL isHidden() { return msg<BOOL>(this, OBJC_SELECTOR("isHidden")); }
    void setHidden(BOOL hidden) { msg<void>(this, OBJC_SELECTOR("setHidden:"), hidden); }

    NSView* superview() { return msg<NSView*>(this, OBJC_SELECTOR("superview")); }
    NSArray* subviews() { return msg<NSArray*>(this, OBJC_SELECTOR("subviews")); }
    NSWindow* window() { return msg<NSWindow*>(this, OBJC_SELECTOR("window")); }
    void addSubview(NSView* view) { msg<void>(this, OBJC_SELECTOR("addSubview:"), view); }
    void removeFromSuperview() { msg<void>(this, OBJC_SELECTOR("removeFromSuperview")); }
    // The deepest visible view under the point (in the superview's coordinates), or nil.
    NSView* hitTest(NSPoint point) { return msg<NSView*>(this, OBJC_SELECTOR("hitTest:"), point); }

    void setNeedsDisplay(BOOL needs) { msg<void>(this, OBJC_SELECTOR("setNeedsDisplay:"), needs); }
    void setNeedsDisplayInRect(NSRect rect)
    {
        msg<void>(this, OBJC_SELECTOR("setNeedsDisplayInRect:"), rect);
    }
    BOOL needsDisplay() { return msg<BOOL>(this, OBJC_SELECTOR("needsDisplay")); }
    void displayIfNeeded() { msg<void>(this, OBJC_SELECTOR("displayIfNeeded")); }
    void drawRect(NSRect rect) { msg<void>(this, OBJC_SELECTOR("drawRect:"), rect); }
    void getRectsBeingDrawn(const NSRect** rects, NSInteger* count)
    {
        msg<void>(this, OBJC_SELECTOR("getRectsBeingDrawn:count:"), rects, count);
    }

    // From or to another view's coordinates; nil: the window's base coordinates.
    NSPoint convertPointFromView(NSPoint point, NSView* view)
    {
        return msg<NSPoint>(this, OBJC_SELECTOR("convertPoint:fromView:"), point, view);
    }
    NSPoint convertPointToView(NSPoint point, NSView* view)
    {
        return msg<NSPoint>(this, OBJC_SELECTOR("convertPoint:toView:"), point, view);
    }
    NSRect convertRectToView(NSRect rect, NSView* view)
    {
        return msg<NSRect>(this, OBJC_SELECTOR("convertRect:toView:"), rect, view);
    }
    NSRect convertRectFromView(NSRect rect, NSView* view)
    {
        return msg<NSRect>(this, OBJC_SELECTOR("convertRect:fromView:"), rect, view);
    }
    // Points to pixels of the window's screen.
    NSSize convertSizeToBacking(NSSize size)
    {
        return msg<NSSize>(this, OBJC_SELECTOR("convertSizeToBacking:"), size);
    }

    void addTrackingArea(NSTrackingArea* area) { msg<void>(this, OBJC_SELECTOR("addTrackingArea:"), area); }
    void removeTrackingArea(NSTrackingArea* area)
    {
        msg<void>(this, OBJC_SELECTOR("removeTrackingArea:"), area);
    }
    NSArray* trackingAreas() { return msg<NSArray*>(this, OBJC_SELECTOR("trackingAreas")); }

    // Adds the pasteboard type names of `types` to the view's drag destination types, each once
    // (equal strings are one type); registeredDraggedTypes answers them in the order first
    // registered (NSDragging.h says how drags reach the view).
    void registerForDraggedTypes(NSArray* types)
    {
        msg<void>(this, OBJC_SELECTOR("registerForDraggedTypes:"), types);
    }
    NSArray* registeredDraggedTypes() { return msg<NSArray*>(this, OBJC_SELECTOR("registeredDraggedTypes")); }

    // Starts a drag of `pasteboard`'s data from this view and returns when it has ended: the
    // display back-end runs it (DisplayBackend::runDrag; a back-end without drags ends it at once
    // with no operation), then `source` is sent draggedImage:endedAt:operation: when it implements
    // it. `location` (this view's coordinates) is the image's bottom-left corner. The view and the
    // source are retained while the drag runs.
    void dragImage(NSImage* image, NSPoint location, NSSize offset, NSEvent* event, NSPasteboard* pasteboard,
                   id source, BOOL slideBack)
    {
        msg<void>(this, OBJC_SELECTOR("dragImage:at:offset:event:pasteboard:source:slideBack:"), image,
                  location, offset, event, pasteboard, source, slideBack);
    }

    // The view's input context: made on first use for a view that adopts NSTextInputClient; nil
    // for others.
    NSTextInputContext* inputContext()
    {
        return msg<NSTextInputContext*>(this, OBJC_SELECTOR("inputContext"));
    }
};

namespace orvo::platform::appkit {

// The view's dirty rectangles (its own coordinates), for tests of the display pass.
std::vector<NSRect> dirtyRects(NSView* view);

} // namespace orvo::platform::appkit
