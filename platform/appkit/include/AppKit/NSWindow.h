#pragma once
// NSWindow and NSPanel: a window of the display back-end with a content view.
//
// Geometry is in Cocoa screen coordinates (points, origin at the bottom left of the first screen,
// y upwards). A titled window's frame is its content rectangle plus the back-end's title bar. The
// back-end's window (its peer) is made when the window is first ordered front; until then, and
// without a display back-end, the window keeps its state but shows nothing.
//
// Closing: performClose: asks the delegate (windowShouldClose:, only when it responds), then
// close; close tells the delegate and the notification centre (NSWindowWillCloseNotification),
// orders the window out, resigns key and main, and releases it when it is released-when-closed
// (the default); the window stays valid until the current autorelease pool is drained. Key and
// main state: makeKeyWindow and makeMainWindow (only when canBecomeKeyWindow /
// canBecomeMainWindow answer YES) resign the window before and post the did-become and
// did-resign notifications, which the delegate hears when it responds. Events from the back-end
// (resizes, focus, close requests, miniaturising) arrive through NSApplication's dispatch; a
// resize by the user asks the delegate (windowWillResize:toSize:) and reaches the content view as
// setFrameSize:. The delegate is not retained. Main thread only.
#include <AppKit/NSCell.h>
#include <AppKit/NSResponder.h>
#include <AppKit/NSView.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSString.h>

struct NSColor;
struct NSEvent;
struct NSScreen;

using NSWindowStyleMask = NSUInteger;
enum : NSWindowStyleMask {
    NSWindowStyleMaskBorderless = 0,
    NSWindowStyleMaskTitled = 1 << 0,
    NSWindowStyleMaskClosable = 1 << 1,
    NSWindowStyleMaskMiniaturizable = 1 << 2,
    NSWindowStyleMaskResizable = 1 << 3,
    NSWindowStyleMaskUtilityWindow = 1 << 4,
    NSWindowStyleMaskNonactivatingPanel = 1 << 7,
    NSWindowStyleMaskFullScreen = 1 << 14,
};

using NSBackingStoreType = NSUInteger;
enum : NSBackingStoreType { NSBackingStoreBuffered = 2 };

using NSWindowLevel = NSInteger;
enum : NSWindowLevel {
    NSNormalWindowLevel = 0,
    NSFloatingWindowLevel = 3,
    NSPopUpMenuWindowLevel = 101,
    NSScreenSaverWindowLevel = 1000,
};

using NSWindowCollectionBehavior = NSUInteger;
enum : NSWindowCollectionBehavior { NSWindowCollectionBehaviorFullScreenPrimary = 1 << 7 };

extern NSString* const NSWindowWillCloseNotification;
extern NSString* const NSWindowDidBecomeKeyNotification;
extern NSString* const NSWindowDidResignKeyNotification;
extern NSString* const NSWindowDidBecomeMainNotification;
extern NSString* const NSWindowDidResignMainNotification;
extern NSString* const NSWindowDidResizeNotification;
extern NSString* const NSWindowDidMoveNotification;
extern NSString* const NSWindowDidMiniaturizeNotification;
extern NSString* const NSWindowDidDeminiaturizeNotification;

struct NSWindow : NSResponder {
    static Class objcClass();
    static NSWindow* alloc() { return msg<NSWindow*>(objcClass(), OBJC_SELECTOR("alloc")); }

    // A borderless window of no size.
    NSWindow* init() { return msg<NSWindow*>(this, OBJC_SELECTOR("init")); }
    NSWindow* initWithContentRect(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                  BOOL defer)
    {
        return msg<NSWindow*>(this, OBJC_SELECTOR("initWithContentRect:styleMask:backing:defer:"),
                              contentRect, style, backing, defer);
    }

    // The window retains the cell.
    void setDefaultButtonCell(NSButtonCell* cell)
    {
        msg<void>(this, OBJC_SELECTOR("setDefaultButtonCell:"), cell);
    }
    NSButtonCell* defaultButtonCell() { return msg<NSButtonCell*>(this, OBJC_SELECTOR("defaultButtonCell")); }

    NSRect frame() { return msg<NSRect>(this, OBJC_SELECTOR("frame")); }
    void setFrame(NSRect frame, BOOL display)
    {
        msg<void>(this, OBJC_SELECTOR("setFrame:display:"), frame, display);
    }
    void setFrameOrigin(NSPoint origin) { msg<void>(this, OBJC_SELECTOR("setFrameOrigin:"), origin); }
    NSRect contentRectForFrameRect(NSRect frame)
    {
        return msg<NSRect>(this, OBJC_SELECTOR("contentRectForFrameRect:"), frame);
    }
    NSRect frameRectForContentRect(NSRect content)
    {
        return msg<NSRect>(this, OBJC_SELECTOR("frameRectForContentRect:"), content);
    }
    NSRect convertRectToScreen(NSRect rect)
    {
        return msg<NSRect>(this, OBJC_SELECTOR("convertRectToScreen:"), rect);
    }
    NSRect convertRectFromScreen(NSRect rect)
    {
        return msg<NSRect>(this, OBJC_SELECTOR("convertRectFromScreen:"), rect);
    }
    NSWindowStyleMask styleMask() { return msg<NSWindowStyleMask>(this, OBJC_SELECTOR("styleMask")); }
    NSWindowLevel level() { return msg<NSWindowLevel>(this, OBJC_SELECTOR("level")); }
    void setLevel(NSWindowLevel level) { msg<void>(this, OBJC_SELECTOR("setLevel:"), level); }
    NSString* title() { return msg<NSString*>(this, OBJC_SELECTOR("title")); }
    void setTitle(NSString* title) { msg<void>(this, OBJC_SELECTOR("setTitle:"), title); }
    NSView* contentView() { return msg<NSView*>(this, OBJC_SELECTOR("contentView")); }
    void setContentView(NSView* view) { msg<void>(this, OBJC_SELECTOR("setContentView:"), view); }
    id delegate() { return msg<id>(this, OBJC_SELECTOR("delegate")); }
    void setDelegate(id delegate) { msg<void>(this, OBJC_SELECTOR("setDelegate:"), delegate); }
    NSInteger windowNumber() { return msg<NSInteger>(this, OBJC_SELECTOR("windowNumber")); }
    CGFloat backingScaleFactor() { return msg<CGFloat>(this, OBJC_SELECTOR("backingScaleFactor")); }
    NSScreen* screen() { return msg<NSScreen*>(this, OBJC_SELECTOR("screen")); }

    NSResponder* firstResponder() { return msg<NSResponder*>(this, OBJC_SELECTOR("firstResponder")); }
    // nil makes the window itself the first responder.
    BOOL makeFirstResponder(NSResponder* responder)
    {
        return msg<BOOL>(this, OBJC_SELECTOR("makeFirstResponder:"), responder);
    }
    void setInitialFirstResponder(NSView* view)
    {
        msg<void>(this, OBJC_SELECTOR("setInitialFirstResponder:"), view);
    }

    BOOL isVisible() { return msg<BOOL>(this, OBJC_SELECTOR("isVisible")); }
    void orderFront(id sender) { msg<void>(this, OBJC_SELECTOR("orderFront:"), sender); }
    void orderOut(id sender) { msg<void>(this, OBJC_SELECTOR("orderOut:"), sender); }
    void makeKeyAndOrderFront(id sender) { msg<void>(this, OBJC_SELECTOR("makeKeyAndOrderFront:"), sender); }
    void makeKeyWindow() { msg<void>(this, OBJC_SELECTOR("makeKeyWindow")); }
    void makeMainWindow() { msg<void>(this, OBJC_SELECTOR("makeMainWindow")); }
    BOOL isKeyWindow() { return msg<BOOL>(this, OBJC_SELECTOR("isKeyWindow")); }
    BOOL isMainWindow() { return msg<BOOL>(this, OBJC_SELECTOR("isMainWindow")); }
    BOOL canBecomeKeyWindow() { return msg<BOOL>(this, OBJC_SELECTOR("canBecomeKeyWindow")); }
    BOOL canBecomeMainWindow() { return msg<BOOL>(this, OBJC_SELECTOR("canBecomeMainWindow")); }

    void performClose(id sender) { msg<void>(this, OBJC_SELECTOR("performClose:"), sender); }
    void close() { msg<void>(this, OBJC_SELECTOR("close")); }
    void setReleasedWhenClosed(BOOL released)
    {
        msg<void>(this, OBJC_SELECTOR("setReleasedWhenClosed:"), released);
    }
    BOOL isReleasedWhenClosed() { return msg<BOOL>(this, OBJC_SELECTOR("isReleasedWhenClosed")); }
    void miniaturize(id sender) { msg<void>(this, OBJC_SELECTOR("miniaturize:"), sender); }
    void deminiaturize(id sender) { msg<void>(this, OBJC_SELECTOR("deminiaturize:"), sender); }
    void performMiniaturize(id sender) { msg<void>(this, OBJC_SELECTOR("performMiniaturize:"), sender); }
    BOOL isMiniaturized() { return msg<BOOL>(this, OBJC_SELECTOR("isMiniaturized")); }
    void zoom(id sender) { msg<void>(this, OBJC_SELECTOR("zoom:"), sender); }
    BOOL isZoomed() { return msg<BOOL>(this, OBJC_SELECTOR("isZoomed")); }
    void toggleFullScreen(id sender) { msg<void>(this, OBJC_SELECTOR("toggleFullScreen:"), sender); }

    void setOpaque(BOOL opaque) { msg<void>(this, OBJC_SELECTOR("setOpaque:"), opaque); }
    BOOL isOpaque() { return msg<BOOL>(this, OBJC_SELECTOR("isOpaque")); }
    void setBackgroundColor(NSColor* color) { msg<void>(this, OBJC_SELECTOR("setBackgroundColor:"), color); }
    NSColor* backgroundColor() { return msg<NSColor*>(this, OBJC_SELECTOR("backgroundColor")); }
    void setDocumentEdited(BOOL edited) { msg<void>(this, OBJC_SELECTOR("setDocumentEdited:"), edited); }
    BOOL isDocumentEdited() { return msg<BOOL>(this, OBJC_SELECTOR("isDocumentEdited")); }
    void setCollectionBehavior(NSWindowCollectionBehavior behavior)
    {
        msg<void>(this, OBJC_SELECTOR("setCollectionBehavior:"), behavior);
    }
    NSWindowCollectionBehavior collectionBehavior()
    {
        return msg<NSWindowCollectionBehavior>(this, OBJC_SELECTOR("collectionBehavior"));
    }

    // Draws the dirty views now and shows the result.
    void displayIfNeeded() { msg<void>(this, OBJC_SELECTOR("displayIfNeeded")); }
    void sendEvent(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("sendEvent:"), event); }
};

struct NSPanel : NSWindow {
    static Class objcClass();
    static NSPanel* alloc() { return msg<NSPanel*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSPanel* init() { return msg<NSPanel*>(this, OBJC_SELECTOR("init")); }
    void setWorksWhenModal(BOOL works) { msg<void>(this, OBJC_SELECTOR("setWorksWhenModal:"), works); }
    BOOL worksWhenModal() { return msg<BOOL>(this, OBJC_SELECTOR("worksWhenModal")); }
};
