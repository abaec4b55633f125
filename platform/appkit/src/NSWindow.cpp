// NSWindow and NSPanel: geometry, ordering, key and main state, closing, drawing into the
// back-end's back buffer, and the routing of a window's events to its views.
#include <AppKit/NSApplication.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSWindow.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSNotificationCenter.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "AppKitInternal.h"
#include "AppKitMenus.h"
#include <objc/builtin.h>

using namespace orvo::platform;
using orvo::platform::foundation::Strong;

// These names go through notify, which tells the delegate before the notification centre.
NSString* const NSWindowWillCloseNotification = NSSTR("NSWindowWillCloseNotification");
NSString* const NSWindowDidBecomeKeyNotification = NSSTR("NSWindowDidBecomeKeyNotification");
NSString* const NSWindowDidResignKeyNotification = NSSTR("NSWindowDidResignKeyNotification");
NSString* const NSWindowDidBecomeMainNotification = NSSTR("NSWindowDidBecomeMainNotification");
NSString* const NSWindowDidResignMainNotification = NSSTR("NSWindowDidResignMainNotification");
NSString* const NSWindowDidResizeNotification = NSSTR("NSWindowDidResizeNotification");
NSString* const NSWindowDidMoveNotification = NSSTR("NSWindowDidMoveNotification");
NSString* const NSWindowDidMiniaturizeNotification = NSSTR("NSWindowDidMiniaturizeNotification");
NSString* const NSWindowDidDeminiaturizeNotification = NSSTR("NSWindowDidDeminiaturizeNotification");

namespace {

// State of one window. The objects held by bare pointers need care: contentView and inside are
// retained by hand, while delegate, both responders and mouseDownView are not, and forgetView
// resets the view pointers when a view goes away.
struct NSWindowState {
    Strong<NSButtonCell> defaultButtonCell;
    // Null until ensurePeer makes it, which orderOut, miniaturize and displayIfNeeded can cause as
    // well, and null again after close. Uses of it therefore test it first.
    std::unique_ptr<display::WindowPeer> peer; // made when first ordered front
    // The outer frame in screen coordinates with y upwards, title bar included. The content area
    // is derived from it by contentOf.
    NSRect frame;
    NSWindowStyleMask style = NSWindowStyleMaskBorderless;
    NSWindowLevel level = NSNormalWindowLevel;
    Strong<NSString> title;
    NSView* contentView = nullptr; // retained
    id delegate = nil;             // not retained
    // The window itself when no view has the focus.
    NSResponder* firstResponder = nullptr;
    NSView* initialFirstResponder = nullptr;
    Strong<NSColor> backgroundColor;
    NSWindowCollectionBehavior collectionBehavior = 0;
    NSInteger number = 0;
    NSRect restoredFrame;                // before zoom or full screen
    NSView* mouseDownView = nullptr;     // the view that got the last press, until its release
    std::vector<NSTrackingArea*> inside; // retained: the tracking areas the mouse is in
    bool releasedWhenClosed = true;
    bool visible = false;
    bool miniaturized = false;
    bool zoomed = false;
    bool opaque = true;
    bool documentEdited = false;
    // Set while close runs, so that a nested call returns at once and orderOut does not make a
    // peer for a window that is going away.
    bool closing = false;
    bool worksWhenModal = false;
};

NSWindowState& state(NSWindow* window)
{
    return objc::stateOf<NSWindowState>(window);
}

// Incremented before use, so the first window gets 1 and 0 stays the value of a window not yet
// initialised.
NSInteger s_lastWindowNumber = 0;

display::Rect toDisplay(const NSRect& r)
{
    return display::Rect{{r.origin.x, r.origin.y}, {r.size.width, r.size.height}};
}

// The title bar is at the top and y runs upwards, so only the height shrinks and the origin stays:
// with a bar of 22, {100,100,400,322} becomes {100,100,400,300}. A frame lower than its bar gives
// a height of 0.
NSRect contentOf(const NSRect& frame, NSWindowStyleMask style)
{
    const double bar = appkit::titleBarHeight(style);
    return NSMakeRect(frame.origin.x, frame.origin.y, frame.size.width,
                      std::max(0.0, frame.size.height - bar));
}

// Inverse of contentOf, as long as the frame is at least as high as the bar.
NSRect frameOf(const NSRect& content, NSWindowStyleMask style)
{
    const double bar = appkit::titleBarHeight(style);
    return NSMakeRect(content.origin.x, content.origin.y, content.size.width, content.size.height + bar);
}

// Tells the delegate (when it responds) and the notification centre.
void notify(NSWindow* self, NSString* name, const char* delegateSelector)
{
    // The delegate and the observers receive the same notification object, the delegate first. A
    // delegate that does not implement the selector is passed over.
    NSNotification* note = NSNotification::notificationWithName(name, self);
    id delegate = state(self).delegate;
    SEL op = sel(delegateSelector);
    if (delegate && msg<BOOL>(delegate, OBJC_SELECTOR("respondsToSelector:"), op))
        msg<void>(delegate, op, note);
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

// Repeats both flags to each peer after one of the slots has changed. Windows without a peer are
// skipped, so a window should have its peer before it becomes key.
void updatePeerFocus()
{
    for (NSWindow* w : appkit::allWindows())
        if (state(w).peer)
            state(w).peer->setKeyAndMain(appkit::keyWindowSlot() == w, appkit::mainWindowSlot() == w);
}

void resignKey(NSWindow* self)
{
    // Does nothing for a window that is not key, so callers need not check.
    if (appkit::keyWindowSlot() != self)
        return;
    // Cleared before the hook and the notification, so handlers already see isKeyWindow answer NO.
    appkit::keyWindowSlot() = nullptr;
    updatePeerFocus();
    msg<void>(self, OBJC_SELECTOR("resignKeyWindow"));
    notify(self, NSWindowDidResignKeyNotification, "windowDidResignKey:");
}

void resignMain(NSWindow* self)
{
    // The same steps as resignKey, for the main slot: slot first, then the peers, the hook and the
    // notification.
    if (appkit::mainWindowSlot() != self)
        return;
    appkit::mainWindowSlot() = nullptr;
    updatePeerFocus();
    msg<void>(self, OBJC_SELECTOR("resignMainWindow"));
    notify(self, NSWindowDidResignMainNotification, "windowDidResignMain:");
}

// Returns the platform window, made on first need from the current frame, style, level and title.
// The result may be null when the back-end gives none, so callers test it.
display::WindowPeer* ensurePeer(NSWindow* self)
{
    NSWindowState& s = state(self);
    if (!s.peer) {
        display::WindowDescription description;
        // The peer is described by its content area, while later changes are passed to it as the
        // outer frame by setFrame.
        description.contentRect = toDisplay(contentOf(s.frame, s.style));
        description.styleMask = s.style;
        description.level = s.level;
        description.title = s.title ? s.title->UTF8String() : "";
        s.peer = display::createWindowPeer(description);
        // A new peer comes with a back buffer that holds none of the window's content, so the
        // whole content view is marked.
        if (s.peer && s.contentView)
            s.contentView->setNeedsDisplay(YES);
    }
    return s.peer.get();
}

// The first view of the tree that accepts to be the first responder.
NSView* firstAcceptingView(NSView* root)
{
    // The order is that of viewTree: the content view itself is asked first, then each view before
    // its subviews.
    std::vector<NSView*> views;
    appkit::viewTree(root, views);
    for (NSView* v : views)
        if (v->acceptsFirstResponder())
            return v;
    return nullptr;
}

// --- Methods

NSWindow* initWithContentRect(NSWindow* self, SEL, NSRect content, NSWindowStyleMask style,
                              NSBackingStoreType, BOOL)
{
    self = msgSuper<NSWindow*>(NSWindow::objcClass(), self, OBJC_SELECTOR("init"));
    if (!self)
        return nil;
    NSWindowState& s = state(self);
    s.style = style;
    // Callers give the content area; the frame is that plus the title bar of the style.
    s.frame = frameOf(content, style);
    s.number = ++s_lastWindowNumber;
    // The window stands in until a view takes the focus. makeKeyWindow recognises this state and
    // then picks the first view.
    s.firstResponder = self;
    // The reference from alloc is kept by the state and given up in dealloc or setContentView:.
    // The view starts at (0,0), so its superview coordinates are the window's base coordinates.
    s.contentView = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, content.size.width, content.size.height));
    // Ends the responder chain of the views at the window.
    msg<void>(s.contentView, OBJC_SELECTOR("setNextResponder:"), static_cast<NSResponder*>(self));
    appkit::setViewWindow(s.contentView, self);
    // Enters the window in the list that forgetView, updatePeerFocus and windowWithPeer walk.
    // dealloc has to take it out again.
    appkit::addWindow(self);
    appkit::ensureEventDispatch();
    return self;
}

NSWindow* init(NSWindow* self, SEL)
{
    // Sent as a message, so a subclass that overrides the longer initialiser is still set up by
    // it.
    return msg<NSWindow*>(self, OBJC_SELECTOR("initWithContentRect:styleMask:backing:defer:"), NSRect{},
                          NSWindowStyleMask(NSWindowStyleMaskBorderless),
                          NSBackingStoreType(NSBackingStoreBuffered), YES);
}

void dealloc(NSWindow* self, SEL)
{
    NSWindowState& s = state(self);
    // The slots hold plain pointers. They are cleared without notifications, since a window in
    // dealloc must not be handed to observers.
    if (appkit::keyWindowSlot() == self)
        appkit::keyWindowSlot() = nullptr;
    if (appkit::mainWindowSlot() == self)
        appkit::mainWindowSlot() = nullptr;
    // Comes before the content view is detached, so forgetView, which that causes, no longer
    // visits this window.
    appkit::removeWindow(self);
    for (NSTrackingArea* area : s.inside)
        objc_release(area);
    s.inside.clear();
    if (NSView* content = s.contentView) {
        // Cleared before the messages below, so that code run by viewDidMoveToWindow does not
        // reach the view through a window that is going away.
        s.contentView = nullptr;
        appkit::setViewWindow(content, nil);
        msg<void>(content, OBJC_SELECTOR("setNextResponder:"), static_cast<NSResponder*>(nullptr));
        objc_release(content);
    }
    s.peer.reset();
    msgSuper<void>(NSWindow::objcClass(), self, OBJC_SELECTOR("dealloc"));
}

NSRect frame(NSWindow* self, SEL)
{
    return state(self).frame;
}

// The path on which frame changes meet: user resizes, zoom, full screen and setFrameOrigin all
// arrive here. It stores the frame, tells the peer, resizes the views and then reports.
void setFrameDisplay(NSWindow* self, SEL, NSRect frame, BOOL displayNow)
{
    NSWindowState& s = state(self);
    const NSRect old = s.frame;
    s.frame = frame;
    if (s.peer)
        s.peer->setFrame(toDisplay(frame));
    const NSRect content = contentOf(frame, s.style);
    const NSRect oldContent = contentOf(old, s.style);
    // Handlers of the notifications may give up the last reference, and self is still needed
    // afterwards.
    objc_retain(self);
    // Compares content sizes, not frames, so a mere move leaves the views alone.
    if ((content.size.width != oldContent.size.width || content.size.height != oldContent.size.height) &&
        s.contentView)
        s.contentView->setFrameSize(content.size);
    // Posted after the content view has its new size, so observers see the finished layout.
    // Resizing and moving are reported separately, and setting the same frame reports neither.
    if (frame.size.width != old.size.width || frame.size.height != old.size.height)
        notify(self, NSWindowDidResizeNotification, "windowDidResize:");
    if (frame.origin.x != old.origin.x || frame.origin.y != old.origin.y)
        notify(self, NSWindowDidMoveNotification, "windowDidMove:");
    if (displayNow)
        self->displayIfNeeded();
    objc_release(self);
}

void setFrameOrigin(NSWindow* self, SEL, NSPoint origin)
{
    // Works on a copy of the frame and hands it to setFrame, so that the peer and the observers
    // learn of the move.
    NSRect f = state(self).frame;
    f.origin = origin;
    self->setFrame(f, NO);
}

void orderFront(NSWindow* self, SEL, id)
{
    NSWindowState& s = state(self);
    appkit::showChangedMainMenu(); // the main window's first frame carries the menu
    // Makes the peer when needed. Without a back-end the window still counts as visible below.
    if (display::WindowPeer* peer = ensurePeer(self))
        peer->setVisible(true);
    if (s.miniaturized) {
        s.miniaturized = false;
        if (s.peer)
            s.peer->setMiniaturized(false);
    }
    // A window that was not visible is painted as a whole when it appears; one that already was
    // keeps its dirty areas as they are.
    if (!s.visible && s.contentView)
        s.contentView->setNeedsDisplay(YES);
    s.visible = true;
    // Only requests a display pass; the drawing is done later by displayIfNeeded.
    appkit::displayMayBeNeeded();
}

void orderOut(NSWindow* self, SEL, id)
{
    NSWindowState& s = state(self);
    // Cleared first, since displayIfNeeded goes by this flag and not by the peer.
    s.visible = false;
    // A main window hidden before it was ever shown still has its place where the desktop keeps
    // hidden windows (a task list, a tray), so it gets its platform window, menu strip included.
    if (!s.peer && !s.closing && self->canBecomeMainWindow()) {
        appkit::showChangedMainMenu();
        ensurePeer(self);
    }
    if (s.peer)
        s.peer->setVisible(false);
    // Gives up key state only. A hidden window remains main until close or until another window
    // becomes main.
    resignKey(self);
}

void makeKeyWindow(NSWindow* self, SEL)
{
    // Leaves without notifications when the window is key already or may not become key.
    if (appkit::keyWindowSlot() == self || !self->canBecomeKeyWindow())
        return;
    objc_retain(self);
    // The old window resigns completely before the slot is taken, so during its notification no
    // window is key.
    if (NSWindow* old = appkit::keyWindowSlot())
        resignKey(old);
    appkit::keyWindowSlot() = self;
    updatePeerFocus();
    NSWindowState& s = state(self);
    // Chooses a first responder only while the window itself holds the focus, so a view focused
    // earlier keeps it when the window becomes key again.
    if (s.firstResponder == self) {
        NSView* initial =
            s.initialFirstResponder ? s.initialFirstResponder : firstAcceptingView(s.contentView);
        if (initial)
            self->makeFirstResponder(initial);
    }
    msg<void>(self, OBJC_SELECTOR("becomeKeyWindow"));
    notify(self, NSWindowDidBecomeKeyNotification, "windowDidBecomeKey:");
    objc_release(self);
}

void makeMainWindow(NSWindow* self, SEL)
{
    if (appkit::mainWindowSlot() == self || !self->canBecomeMainWindow())
        return;
    objc_retain(self);
    // As with the key window, the old one resigns before the slot changes hands.
    if (NSWindow* old = appkit::mainWindowSlot())
        resignMain(old);
    appkit::mainWindowSlot() = self;
    updatePeerFocus();
    msg<void>(self, OBJC_SELECTOR("becomeMainWindow"));
    notify(self, NSWindowDidBecomeMainNotification, "windowDidBecomeMain:");
    objc_release(self);
}

void makeKeyAndOrderFront(NSWindow* self, SEL, id sender)
{
    // Ordering front comes first because it makes the peer, and updatePeerFocus can tell the focus
    // only to windows that have one.
    self->orderFront(sender);
    self->makeKeyWindow();
    self->makeMainWindow();
}

BOOL makeFirstResponder(NSWindow* self, SEL, NSResponder* responder)
{
    NSWindowState& s = state(self);
    if (responder == s.firstResponder)
        return YES;
    // The present view may refuse to give up the focus, and then nothing changes. The window as
    // placeholder is not asked.
    if (s.firstResponder && s.firstResponder != self && !s.firstResponder->resignFirstResponder())
        return NO;
    // The window holds the focus during the handover. If the new responder declines, it stays
    // there, so NO does not mean that the old responder was kept.
    s.firstResponder = self;
    // Passing nil or the window itself simply takes the focus from the views.
    if (!responder || responder == self)
        return YES;
    if (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder())
        return NO;
    s.firstResponder = responder;
    return YES;
}

// Serves as the answer for both key and main. One of the two style bits is enough, so a plain
// borderless window can become neither unless a subclass overrides it.
BOOL canBecomeKey(NSWindow* self, SEL)
{
    return (state(self).style & (NSWindowStyleMaskTitled | NSWindowStyleMaskResizable)) != 0;
}

void performClose(NSWindow* self, SEL, id)
{
    // The way to close on a user's request: the delegate is asked first, the window itself only if
    // the delegate has no such method, and without either the window closes. close skips this
    // question.
    id delegate = state(self).delegate;
    SEL ask = OBJC_SELECTOR("windowShouldClose:");
    objc_retain(self);
    bool close = true;
    if (delegate && msg<BOOL>(delegate, OBJC_SELECTOR("respondsToSelector:"), ask))
        close = msg<BOOL>(delegate, ask, static_cast<id>(self));
    else if (msg<BOOL>(self, OBJC_SELECTOR("respondsToSelector:"), ask))
        close = msg<BOOL>(self, ask, static_cast<id>(self));
    if (close)
        self->close();
    objc_release(self);
}

void close(NSWindow* self, SEL)
{
    NSWindowState& s = state(self);
    if (s.closing)
        return;
    // A windowWillClose: handler that calls close again returns at the test above instead of
    // recursing.
    s.closing = true;
    objc_retain(self); // valid until the current pool is drained
    notify(self, NSWindowWillCloseNotification, "windowWillClose:");
    // Hides the window and gives up key state. The main state is not covered by it and is resigned
    // separately below.
    self->orderOut(nil);
    orvo::platform::appkit::forgetHiddenWindow(self);
    resignMain(self);
    // The platform window goes, while the object may live on. If it is ordered front again,
    // ensurePeer makes a new one.
    state(self).peer.reset();
    const bool release = state(self).releasedWhenClosed;
    state(self).closing = false;
    // Gives up the reference the window's creator held. With setReleasedWhenClosed:NO the creator
    // keeps it and must release it.
    if (release)
        objc_release(self);
    // Balances the retain at the start, but later, so callers further up the stack can still use
    // the window.
    objc_autorelease(self);
}

void miniaturize(NSWindow* self, SEL, id)
{
    NSWindowState& s = state(self);
    if (s.miniaturized)
        return;
    // Set before the peer is told. If the platform reports the change back as an event,
    // windowHandleDisplayEvent calls this again and it ends at the test above.
    s.miniaturized = true;
    // Stops displayIfNeeded from painting while the window is miniaturized; areas marked meanwhile
    // stay marked.
    s.visible = false;
    if (display::WindowPeer* peer = ensurePeer(self))
        peer->setMiniaturized(true);
    objc_retain(self);
    resignKey(self);
    notify(self, NSWindowDidMiniaturizeNotification, "windowDidMiniaturize:");
    objc_release(self);
}

void deminiaturize(NSWindow* self, SEL, id)
{
    NSWindowState& s = state(self);
    if (!s.miniaturized)
        return;
    // Cleared before the peer is told, for the same reason as in miniaturize: an event that
    // reports the change finds nothing left to do.
    s.miniaturized = false;
    s.visible = true;
    appkit::displayMayBeNeeded();
    appkit::showChangedMainMenu();
    if (s.peer) {
        s.peer->setMiniaturized(false);
        s.peer->setVisible(true);
    }
    // The content is painted in full rather than relying on what the back buffer held.
    if (s.contentView)
        s.contentView->setNeedsDisplay(YES);
    notify(self, NSWindowDidDeminiaturizeNotification, "windowDidDeminiaturize:");
}

NSRect screenFrameOf(NSWindow* self, bool visibleOnly)
{
    // Without a screen the window's own frame is returned, so zoom and full screen then leave the
    // size and place as they are.
    NSScreen* screen = self->screen();
    if (!screen)
        return state(self).frame;
    return visibleOnly ? screen->visibleFrame() : screen->frame();
}

void zoom(NSWindow* self, SEL, id)
{
    NSWindowState& s = state(self);
    if (s.zoomed) {
        s.zoomed = false;
        self->setFrame(s.restoredFrame, YES);
    } else {
        // Saved before the frame is replaced; the next call goes back to it. The flag changes
        // before setFrame, so resize handlers already see the new isZoomed.
        s.restoredFrame = s.frame;
        s.zoomed = true;
        self->setFrame(screenFrameOf(self, true), YES);
    }
}

void toggleFullScreen(NSWindow* self, SEL, id)
{
    NSWindowState& s = state(self);
    // The style bit itself records the full screen state. Entering takes the whole screen frame,
    // where zoom takes the visible part.
    if (s.style & NSWindowStyleMaskFullScreen) {
        s.style &= ~NSWindowStyleMaskFullScreen;
        self->setFrame(s.restoredFrame, YES);
    } else {
        s.restoredFrame = s.frame;
        s.style |= NSWindowStyleMaskFullScreen;
        self->setFrame(screenFrameOf(self, false), YES);
    }
}

void displayIfNeeded(NSWindow* self, SEL)
{
    NSWindowState& s = state(self);
    // A cheap way out for the frequent case of nothing to paint. It also means that hidden and
    // miniaturized windows make no peer here.
    if (!s.visible || !s.contentView || !appkit::viewTreeNeedsDisplay(s.contentView))
        return;
    display::WindowPeer* peer = ensurePeer(self);
    if (!peer) {
        // The pass is still run, because it empties the dirty lists; otherwise the tree would go
        // on asking for display.
        std::vector<NSRect> drawn; // nowhere to draw: the views are drawn into nothing
        CGContextRef none = CGBitmapContextCreate(
            nullptr, 0, 0, 8, 0, nullptr, kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
        appkit::displayViewTree(s.contentView, none, drawn);
        CGContextRelease(none);
        return;
    }
    display::BackBuffer& buffer = peer->backBuffer();
    // The context draws straight into the pixels of the back buffer, with four bytes per pixel and
    // no padding between rows. It is released before anything is presented.
    CGContextRef context =
        CGBitmapContextCreate(buffer.pixels.data(), static_cast<size_t>(buffer.width),
                              static_cast<size_t>(buffer.height), 8, static_cast<size_t>(buffer.width) * 4,
                              nullptr, kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
    std::vector<NSRect> drawn;
    // Drawing runs the views' code, which may close and release the window.
    objc_retain(self);
    appkit::displayViewTree(s.contentView, context, drawn);
    CGContextRelease(context);
    // Each view's area is presented on its own: what lies between two of them was not painted in
    // this pass, and the back buffer need not hold it any more.
    std::vector<display::PixelRect> areas;
    const double height = buffer.height;
    for (const NSRect& r : drawn) {
        if (r.size.width <= 0 || r.size.height <= 0)
            continue;
        display::PixelRect area;
        // Rounds outwards to whole pixels and turns y round, as pixel rows count from the top.
        // With a height of 100, {10.5,20,30,10.5} gives left 10, right 41, top 69 and bottom 80.
        area.left = static_cast<int32_t>(std::floor(r.origin.x));
        area.right = static_cast<int32_t>(std::ceil(r.origin.x + r.size.width));
        area.top = static_cast<int32_t>(std::floor(height - (r.origin.y + r.size.height)));
        area.bottom = static_cast<int32_t>(std::ceil(height - r.origin.y));
        auto within = [](const display::PixelRect& a, const display::PixelRect& b) {
            return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
        };
        // Areas inside the new one are dropped first, and the new one is then added unless an
        // earlier one covers it. Of two equal areas one remains, so the same pixels are not
        // presented twice for nothing.
        areas.erase(std::remove_if(areas.begin(), areas.end(),
                                   [&](const display::PixelRect& a) { return within(a, area); }),
                    areas.end());
        if (std::none_of(areas.begin(), areas.end(),
                         [&](const display::PixelRect& a) { return within(area, a); }))
            areas.push_back(area);
    }
    // The peer is looked up for each area, because drawing may have closed the window and reset
    // it.
    for (const display::PixelRect& area : areas)
        if (state(self).peer)
            state(self).peer->present(area);
    objc_release(self);
}

// --- Events of the window's views

NSView* viewAt(NSWindow* self, NSPoint location)
{
    // hitTest: expects superview coordinates. The content view has no superview, so these are the
    // base coordinates that events carry.
    NSView* content = state(self).contentView;
    return content ? content->hitTest(location) : nullptr;
}

void sendToViewAndTracking(NSWindow* self, NSEvent* event, NSView* view, SEL op)
{
    if (view)
        msg<void>(view, op, event);
    (void)self;
}

// Entering and leaving tracking areas at the location; moves go to the owners of the areas with
// NSTrackingMouseMoved under it.
void track(NSWindow* self, NSEvent* event, bool dragging, bool leftWindow)
{
    // Works out which areas the mouse is in now, compares them with the stored list and sends
    // exits, entries and moves. With dragging set, areas may be held in their present state; with
    // leftWindow set, the mouse counts as outside all of them.
    NSWindowState& s = state(self);
    const NSPoint location = event->locationInWindow();
    std::vector<NSView*> views;
    appkit::viewTree(s.contentView, views);
    std::vector<NSTrackingArea*> nowInside;
    std::vector<std::pair<NSTrackingArea*, NSView*>> areas;
    for (NSView* view : views) {
        if (view->isHidden())
            continue;
        for (id object : appkit::objectsOfArray(view->trackingAreas())) {
            auto* area = static_cast<NSTrackingArea*>(object);
            const NSTrackingAreaOptions options = area->options();
            // With NSTrackingInVisibleRect the area follows the view: its current bounds are used
            // and the area's own rectangle is ignored.
            const NSRect rect = (options & NSTrackingInVisibleRect) ? view->bounds() : area->rect();
            const NSPoint p = view->convertPointFromView(location, nil);
            const bool in = !leftWindow && CGRectContainsPoint(rect, p);
            if (in)
                nowInside.push_back(area);
            // Records each area met, inside or not, so the loop below can tell an area that was
            // left from one that is no longer there.
            areas.emplace_back(area, view);
        }
    }
    auto contains = [](const std::vector<NSTrackingArea*>& list, NSTrackingArea* a) {
        return std::find(list.begin(), list.end(), a) != list.end();
    };
    // A copy of the old list. Its references, taken by an earlier call, are given up only after
    // the events have been sent.
    std::vector<NSTrackingArea*> before = s.inside;
    std::vector<NSTrackingArea*> after;
    std::vector<NSTrackingArea*> exited, entered;
    for (NSTrackingArea* a : before) {
        // An area that was removed, or whose view is now hidden or out of the window, is forgotten
        // without a mouseExited:.
        const bool gone = std::none_of(areas.begin(), areas.end(), [a](auto& e) { return e.first == a; });
        // During a drag, an area without NSTrackingEnabledDuringMouseDrag keeps its state: no exit
        // here and no entry below. The tracking done on mouse up, with dragging false, makes up
        // for it.
        const bool frozen = dragging && !(a->options() & NSTrackingEnabledDuringMouseDrag);
        if (gone)
            continue;
        if (contains(nowInside, a) || frozen)
            after.push_back(a);
        else
            exited.push_back(a);
    }
    for (NSTrackingArea* a : nowInside) {
        const bool frozen = dragging && !(a->options() & NSTrackingEnabledDuringMouseDrag);
        if (!contains(before, a) && !frozen) {
            entered.push_back(a);
            after.push_back(a);
        }
    }
    // The new list is retained before the old one is released, so an area that is in both cannot
    // be freed in between.
    for (NSTrackingArea* a : after)
        objc_retain(a);
    // Stored before the events go out, so an owner whose handler leads back here meets the updated
    // list.
    s.inside.swap(after);
    // Makes an event that names the area and takes place, modifiers and time from the mouse event
    // that caused it.
    auto areaEvent = [&](NSEventType type, NSTrackingArea* area) {
        appkit::EventFields f;
        f.type = type;
        f.location = location;
        f.modifierFlags = event->eventModifierFlags();
        f.timestamp = event->timestamp();
        f.windowNumber = s.number;
        f.trackingArea = area;
        return appkit::makeEvent(f);
    };
    // Exits go out before entries, so an owner of two adjoining areas hears that the first was
    // left before the second is entered. Areas without an owner, or without the option, get no
    // message.
    for (NSTrackingArea* a : exited)
        if ((a->options() & NSTrackingMouseEnteredAndExited) && a->owner())
            msg<void>(a->owner(), OBJC_SELECTOR("mouseExited:"), areaEvent(NSEventTypeMouseExited, a));
    for (NSTrackingArea* a : entered) {
        if ((a->options() & NSTrackingMouseEnteredAndExited) && a->owner())
            msg<void>(a->owner(), OBJC_SELECTOR("mouseEntered:"), areaEvent(NSEventTypeMouseEntered, a));
        if ((a->options() & NSTrackingCursorUpdate) && a->owner())
            msg<void>(a->owner(), OBJC_SELECTOR("cursorUpdate:"), areaEvent(NSEventTypeCursorUpdate, a));
    }
    // Ends the references of the old list. Until here they kept the exited areas alive for their
    // events.
    for (NSTrackingArea* a : before)
        objc_release(a);
    // For real moves only; a release or a drag also comes through here but is sent to its view by
    // sendEvent.
    if (!dragging && !leftWindow && event->type() == NSEventTypeMouseMoved) {
        std::vector<id> owners;
        // An owner with several areas under the mouse is listed once and so gets a single
        // mouseMoved: for the event.
        for (NSTrackingArea* a : nowInside)
            if ((a->options() & NSTrackingMouseMoved) && a->owner() &&
                std::find(owners.begin(), owners.end(), a->owner()) == owners.end())
                owners.push_back(a->owner());
        for (id owner : owners)
            msg<void>(owner, OBJC_SELECTOR("mouseMoved:"), event);
    }
}

void sendEvent(NSWindow* self, SEL, NSEvent* event)
{
    // Routes an event by type: presses to the view under the mouse, drags and releases to the view
    // that got the press, and keys to the first responder. Other types are dropped.
    NSWindowState& s = state(self);
    // A handler may close the window, and self is used after the handlers return.
    objc_retain(self);
    const NSEventType type = event->type();
    const NSPoint location = event->locationInWindow();
    switch (type) {
    case NSEventTypeLeftMouseDown:
    case NSEventTypeRightMouseDown:
    case NSEventTypeOtherMouseDown: {
        // Read before makeKeyWindow below changes the answer.
        const bool wasKey = appkit::keyWindowSlot() == self;
        NSView* view = viewAt(self, location);
        // Only the left button activates the window; a right or other press leaves the key window
        // as it is.
        if (!wasKey && type == NSEventTypeLeftMouseDown) {
            self->makeKeyWindow();
            self->makeMainWindow();
        }
        // The press that merely activated the window reaches the view only if it accepts the first
        // mouse. For a window that was key already, the view is not asked.
        if (view && (wasKey || msg<BOOL>(view, OBJC_SELECTOR("acceptsFirstMouse:"), event))) {
            if (view->acceptsFirstResponder())
                self->makeFirstResponder(view);
            // Remembered so that drags and the release go to the same view even when the mouse has
            // left it. forgetView clears it if the view goes away meanwhile.
            state(self).mouseDownView = view;
            msg<void>(view,
                      type == NSEventTypeLeftMouseDown    ? OBJC_SELECTOR("mouseDown:")
                      : type == NSEventTypeRightMouseDown ? OBJC_SELECTOR("rightMouseDown:")
                                                          : OBJC_SELECTOR("otherMouseDown:"),
                      event);
        }
        break;
    }
    case NSEventTypeLeftMouseUp:
    case NSEventTypeRightMouseUp:
    case NSEventTypeOtherMouseUp: {
        // Falls back to the view under the mouse when no press was recorded, for example when the
        // press was withheld as a first click.
        NSView* view = s.mouseDownView ? s.mouseDownView : viewAt(self, location);
        // Cleared before the message, so the press is over even if the handler starts something
        // new.
        s.mouseDownView = nullptr;
        if (view)
            msg<void>(view,
                      type == NSEventTypeLeftMouseUp    ? OBJC_SELECTOR("mouseUp:")
                      : type == NSEventTypeRightMouseUp ? OBJC_SELECTOR("rightMouseUp:")
                                                        : OBJC_SELECTOR("otherMouseUp:"),
                      event);
        // With dragging false, this sends the exits and entries that were held back during the
        // drag.
        track(self, event, false, false);
        break;
    }
    case NSEventTypeLeftMouseDragged:
    case NSEventTypeRightMouseDragged:
    case NSEventTypeOtherMouseDragged: {
        // Runs before the view gets its event. Its handlers may change the press target, so that
        // is read from the state afterwards.
        track(self, event, true, false);
        NSView* view = state(self).mouseDownView ? state(self).mouseDownView : viewAt(self, location);
        if (view)
            msg<void>(view,
                      type == NSEventTypeLeftMouseDragged    ? OBJC_SELECTOR("mouseDragged:")
                      : type == NSEventTypeRightMouseDragged ? OBJC_SELECTOR("rightMouseDragged:")
                                                             : OBJC_SELECTOR("otherMouseDragged:"),
                      event);
        break;
    }
    case NSEventTypeMouseMoved:
        track(self, event, false, false);
        break;
    case NSEventTypeMouseExited:
        // The location is not trusted here: leftWindow puts the mouse outside every area, so those
        // it was in are exited.
        track(self, event, false, true);
        break;
    case NSEventTypeScrollWheel:
        sendToViewAndTracking(self, event, viewAt(self, location), OBJC_SELECTOR("scrollWheel:"));
        break;
    case NSEventTypeKeyDown:
        // The window itself when no view has the focus, so keys still have a receiver.
        if (NSResponder* r = s.firstResponder)
            r->keyDown(event);
        break;
    case NSEventTypeKeyUp:
        if (NSResponder* r = s.firstResponder)
            r->keyUp(event);
        break;
    case NSEventTypeFlagsChanged:
        if (NSResponder* r = s.firstResponder)
            r->flagsChanged(event);
        break;
    default:
        break;
    }
    objc_release(self);
}

BOOL performKeyEquivalent(NSWindow* self, SEL, NSEvent* event)
{
    // Hands the key to the content view, whose default passes it on to its subviews.
    NSView* content = state(self).contentView;
    return content ? content->performKeyEquivalent(event) : NO;
}

} // namespace

OBJC_BUILTIN_CLASS(NSWindow, NSResponder, NSWindowState)
{
    objc::addMethod(cls, sel("setDefaultButtonCell:"),
                    [](NSWindow* self, SEL, NSButtonCell* cell) { state(self).defaultButtonCell.set(cell); });
    objc::addMethod(cls, sel("defaultButtonCell"),
                    [](NSWindow* self, SEL) -> NSButtonCell* { return state(self).defaultButtonCell; });
    objc::addMethod(cls, sel("init"), &init);
    objc::addMethod(cls, sel("initWithContentRect:styleMask:backing:defer:"), &initWithContentRect);
    objc::addMethod(cls, sel("dealloc"), &dealloc);
    objc::addMethod(cls, sel("frame"), &frame);
    objc::addMethod(cls, sel("setFrame:display:"), &setFrameDisplay);
    objc::addMethod(cls, sel("setFrameOrigin:"), &setFrameOrigin);
    // Uses the window's own style. The class methods below do the same sums for a given style,
    // before a window exists.
    objc::addMethod(cls, sel("contentRectForFrameRect:"),
                    [](NSWindow* self, SEL, NSRect f) -> NSRect { return contentOf(f, state(self).style); });
    objc::addMethod(cls, sel("frameRectForContentRect:"),
                    [](NSWindow* self, SEL, NSRect c) -> NSRect { return frameOf(c, state(self).style); });
    objc::addClassMethod(
        cls, sel("contentRectForFrameRect:styleMask:"),
        [](Class, SEL, NSRect f, NSWindowStyleMask style) -> NSRect { return contentOf(f, style); });
    objc::addClassMethod(
        cls, sel("frameRectForContentRect:styleMask:"),
        [](Class, SEL, NSRect c, NSWindowStyleMask style) -> NSRect { return frameOf(c, style); });
    objc::addMethod(cls, sel("convertRectToScreen:"), [](NSWindow* self, SEL, NSRect r) -> NSRect {
        // Base coordinates start at the lower left of the content area. The title bar is at the
        // top, so that is also the origin of the frame, and the size needs no change.
        const NSRect content = contentOf(state(self).frame, state(self).style);
        return NSMakeRect(r.origin.x + content.origin.x, r.origin.y + content.origin.y, r.size.width,
                          r.size.height);
    });
    objc::addMethod(cls, sel("convertRectFromScreen:"), [](NSWindow* self, SEL, NSRect r) -> NSRect {
        const NSRect content = contentOf(state(self).frame, state(self).style);
        return NSMakeRect(r.origin.x - content.origin.x, r.origin.y - content.origin.y, r.size.width,
                          r.size.height);
    });
    objc::addMethod(cls, sel("styleMask"),
                    [](NSWindow* self, SEL) -> NSWindowStyleMask { return state(self).style; });
    objc::addMethod(cls, sel("setStyleMask:"),
                    [](NSWindow* self, SEL, NSWindowStyleMask style) { state(self).style = style; });
    objc::addMethod(cls, sel("level"),
                    [](NSWindow* self, SEL) -> NSWindowLevel { return state(self).level; });
    // Stored whether or not there is a peer: without one, ensurePeer passes the level on when it
    // makes the peer.
    objc::addMethod(cls, sel("setLevel:"), [](NSWindow* self, SEL, NSWindowLevel level) {
        state(self).level = level;
        if (state(self).peer)
            state(self).peer->setLevel(level);
    });
    objc::addMethod(cls, sel("title"), [](NSWindow* self, SEL) -> NSString* {
        return state(self).title ? state(self).title.get() : NSSTR("");
    });
    objc::addMethod(cls, sel("setTitle:"), [](NSWindow* self, SEL, NSString* title) {
        // A copy is kept, so a mutable string changed later by the caller does not alter the
        // title. adopt takes over the reference from alloc, where set would be wrong.
        NSString* copy = title ? NSString::alloc()->initWithUTF8String(title->UTF8String()) : nullptr;
        state(self).title.adopt(copy);
        if (state(self).peer)
            state(self).peer->setTitle(copy ? copy->UTF8String() : "");
    });
    objc::addMethod(cls, sel("contentView"),
                    [](NSWindow* self, SEL) -> NSView* { return state(self).contentView; });
    objc::addMethod(cls, sel("setContentView:"), [](NSWindow* self, SEL, NSView* view) {
        NSWindowState& s = state(self);
        // Setting the same view again changes nothing, and the old view's reference is not
        // touched.
        if (view == s.contentView)
            return;
        // Taken before the old view is let go, as the new one may be part of the old view's tree
        // and kept alive by it.
        objc_retain(view);
        if (NSView* old = s.contentView) {
            appkit::setViewWindow(old, nil);
            msg<void>(old, OBJC_SELECTOR("setNextResponder:"), static_cast<NSResponder*>(nullptr));
            objc_release(old);
        }
        s.contentView = view;
        appkit::displayMayBeNeeded();
        if (view) {
            const NSRect content = contentOf(s.frame, s.style);
            // The frame the view came with is replaced: it fills the content area from (0,0).
            view->setFrame(NSMakeRect(0, 0, content.size.width, content.size.height));
            msg<void>(view, OBJC_SELECTOR("setNextResponder:"), static_cast<NSResponder*>(self));
            appkit::setViewWindow(view, self);
            view->setNeedsDisplay(YES);
        }
    });
    objc::addMethod(cls, sel("delegate"), [](NSWindow* self, SEL) -> id { return state(self).delegate; });
    objc::addMethod(cls, sel("setDelegate:"),
                    [](NSWindow* self, SEL, id delegate) { state(self).delegate = delegate; });
    objc::addMethod(cls, sel("windowNumber"),
                    [](NSWindow* self, SEL) -> NSInteger { return state(self).number; });
    objc::addMethod(cls, sel("screen"), [](NSWindow* self, SEL) -> NSScreen* {
        const NSRect f = state(self).frame;
        // The window belongs to the screen that holds its centre: {100,100,400,300} is judged by
        // (300,250). If no screen holds that point, as for a window moved far out, the main screen
        // is taken.
        const NSPoint centre = NSMakePoint(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
        NSArray* screens = NSScreen::screens();
        for (id s : appkit::objectsOfArray(screens))
            if (CGRectContainsPoint(static_cast<NSScreen*>(s)->frame(), centre))
                return static_cast<NSScreen*>(s);
        return NSScreen::mainScreen();
    });
    objc::addMethod(cls, sel("backingScaleFactor"), [](NSWindow* self, SEL) -> CGFloat {
        NSScreen* screen = self->screen();
        return screen ? screen->backingScaleFactor() : 1.0;
    });
    objc::addMethod(cls, sel("firstResponder"),
                    [](NSWindow* self, SEL) -> NSResponder* { return state(self).firstResponder; });
    objc::addMethod(cls, sel("makeFirstResponder:"), &makeFirstResponder);
    // The view is not retained; forgetView clears the pointer when the view leaves its window or
    // is deallocated. It is used when the window next becomes key with no view focused.
    objc::addMethod(cls, sel("setInitialFirstResponder:"),
                    [](NSWindow* self, SEL, NSView* view) { state(self).initialFirstResponder = view; });
    objc::addMethod(cls, sel("initialFirstResponder"),
                    [](NSWindow* self, SEL) -> NSView* { return state(self).initialFirstResponder; });
    objc::addMethod(cls, sel("isVisible"), [](NSWindow* self, SEL) -> BOOL { return state(self).visible; });
    objc::addMethod(cls, sel("orderFront:"), &orderFront);
    objc::addMethod(cls, sel("orderFrontRegardless"), [](NSWindow* self, SEL) { self->orderFront(nil); });
    objc::addMethod(cls, sel("orderOut:"), &orderOut);
    objc::addMethod(cls, sel("makeKeyAndOrderFront:"), &makeKeyAndOrderFront);
    objc::addMethod(cls, sel("makeKeyWindow"), &makeKeyWindow);
    objc::addMethod(cls, sel("makeMainWindow"), &makeMainWindow);
    // These four do nothing here. They are hooks for subclasses, sent after the slot has changed
    // and before the notification.
    objc::addMethod(cls, sel("becomeKeyWindow"), [](NSWindow*, SEL) {});
    objc::addMethod(cls, sel("resignKeyWindow"), [](NSWindow*, SEL) {});
    objc::addMethod(cls, sel("becomeMainWindow"), [](NSWindow*, SEL) {});
    objc::addMethod(cls, sel("resignMainWindow"), [](NSWindow*, SEL) {});
    objc::addMethod(cls, sel("isKeyWindow"),
                    [](NSWindow* self, SEL) -> BOOL { return appkit::keyWindowSlot() == self; });
    objc::addMethod(cls, sel("isMainWindow"),
                    [](NSWindow* self, SEL) -> BOOL { return appkit::mainWindowSlot() == self; });
    objc::addMethod(cls, sel("canBecomeKeyWindow"), &canBecomeKey);
    objc::addMethod(cls, sel("canBecomeMainWindow"), &canBecomeKey);
    objc::addMethod(cls, sel("performClose:"), &performClose);
    objc::addMethod(cls, sel("close"), &close);
    objc::addMethod(cls, sel("setReleasedWhenClosed:"),
                    [](NSWindow* self, SEL, BOOL released) { state(self).releasedWhenClosed = released; });
    objc::addMethod(cls, sel("isReleasedWhenClosed"),
                    [](NSWindow* self, SEL) -> BOOL { return state(self).releasedWhenClosed; });
    objc::addMethod(cls, sel("miniaturize:"), &miniaturize);
    objc::addMethod(cls, sel("deminiaturize:"), &deminiaturize);
    // Honours the style, so a window without the miniaturize button ignores it. miniaturize:
    // itself does not check.
    objc::addMethod(cls, sel("performMiniaturize:"), [](NSWindow* self, SEL, id sender) {
        if (state(self).style & NSWindowStyleMaskMiniaturizable)
            self->miniaturize(sender);
    });
    objc::addMethod(cls, sel("isMiniaturized"),
                    [](NSWindow* self, SEL) -> BOOL { return state(self).miniaturized; });
    objc::addMethod(cls, sel("zoom:"), &zoom);
    objc::addMethod(cls, sel("isZoomed"), [](NSWindow* self, SEL) -> BOOL { return state(self).zoomed; });
    objc::addMethod(cls, sel("toggleFullScreen:"), &toggleFullScreen);
    objc::addMethod(cls, sel("setOpaque:"),
                    [](NSWindow* self, SEL, BOOL opaque) { state(self).opaque = opaque; });
    objc::addMethod(cls, sel("isOpaque"), [](NSWindow* self, SEL) -> BOOL { return state(self).opaque; });
    objc::addMethod(cls, sel("setBackgroundColor:"),
                    [](NSWindow* self, SEL, NSColor* color) { state(self).backgroundColor.set(color); });
    // Falls back to the system colour at the time of the call, so a window without a colour of its
    // own stores none.
    objc::addMethod(cls, sel("backgroundColor"), [](NSWindow* self, SEL) -> NSColor* {
        return state(self).backgroundColor ? state(self).backgroundColor.get()
                                           : NSColor::windowBackgroundColor();
    });
    objc::addMethod(cls, sel("setDocumentEdited:"),
                    [](NSWindow* self, SEL, BOOL edited) { state(self).documentEdited = edited; });
    objc::addMethod(cls, sel("isDocumentEdited"),
                    [](NSWindow* self, SEL) -> BOOL { return state(self).documentEdited; });
    objc::addMethod(cls, sel("setCollectionBehavior:"),
                    [](NSWindow* self, SEL, NSWindowCollectionBehavior behavior) {
                        state(self).collectionBehavior = behavior;
                    });
    objc::addMethod(cls, sel("collectionBehavior"), [](NSWindow* self, SEL) -> NSWindowCollectionBehavior {
        return state(self).collectionBehavior;
    });
    objc::addMethod(cls, sel("setWorksWhenModal:"),
                    [](NSWindow* self, SEL, BOOL works) { state(self).worksWhenModal = works; });
    objc::addMethod(cls, sel("worksWhenModal"),
                    [](NSWindow* self, SEL) -> BOOL { return state(self).worksWhenModal; });
    objc::addMethod(cls, sel("displayIfNeeded"), &displayIfNeeded);
    // Paints at once and in full, where displayIfNeeded paints what is marked. For a window that
    // is not visible the mark remains until it is shown.
    objc::addMethod(cls, sel("display"), [](NSWindow* self, SEL) {
        if (NSView* content = state(self).contentView)
            content->setNeedsDisplay(YES);
        self->displayIfNeeded();
    });
    objc::addMethod(cls, sel("sendEvent:"), &sendEvent);
    objc::addMethod(cls, sel("performKeyEquivalent:"), &performKeyEquivalent);
}

// A panel can take the keyboard but not the main state: makeMainWindow returns early for it, so
// the document window behind stays main.
OBJC_BUILTIN_CLASS(NSPanel, NSWindow, objc::NoState)
{
    objc::addMethod(cls, sel("canBecomeMainWindow"), [](NSWindow*, SEL) -> BOOL { return NO; });
}

namespace orvo::platform::appkit {

// Turns what the platform reports into the calls a program could make itself, so delegates and
// notifications work the same for both.
void windowHandleDisplayEvent(NSWindow* window, const display::DisplayEvent& event)
{
    NSWindowState& s = state(window);
    if (auto* expose = std::get_if<display::ExposeEvent>(&event)) {
        if (!s.contentView || !s.peer)
            return;
        // Pixel rows count from the top and the view's y from the bottom: with a height of 100,
        // rows 10 to 30 become y 70 with a height of 20.
        const double height = s.peer->backBuffer().height;
        const display::PixelRect& a = expose->area;
        s.contentView->setNeedsDisplayInRect(
            NSMakeRect(a.left, height - a.bottom, a.right - a.left, a.bottom - a.top));
    } else if (auto* resize = std::get_if<display::ResizeEvent>(&event)) {
        NSRect proposed = NSMakeRect(resize->frame.origin.x, resize->frame.origin.y, resize->frame.size.width,
                                     resize->frame.size.height);
        SEL ask = OBJC_SELECTOR("windowWillResize:toSize:");
        if (s.delegate && msg<BOOL>(s.delegate, OBJC_SELECTOR("respondsToSelector:"), ask)) {
            // The delegate may answer with another size. If {0,100,400,300} is cut to a height of
            // 250, y becomes 150, and the top edge is at 400 as before.
            const NSSize size = msg<NSSize>(s.delegate, ask, window, proposed.size);
            // The top edge stays where the user put it.
            proposed.origin.y += proposed.size.height - size.height;
            proposed.size = size;
        }
        // Does not paint at once; a changed content size marks the views, and a later display pass
        // draws them.
        window->setFrame(proposed, NO);
    } else if (auto* focus = std::get_if<display::FocusEvent>(&event)) {
        if (focus->focused) {
            window->makeKeyWindow();
            window->makeMainWindow();
        } else {
            // Losing the focus ends key state only; the window stays main.
            resignKey(window);
        }
    } else if (std::holds_alternative<display::CloseRequestEvent>(event)) {
        // Asks instead of closing outright, so the delegate can refuse, for example to keep
        // unsaved work.
        window->performClose(nil);
    } else if (auto* mini = std::get_if<display::MiniaturizeEvent>(&event)) {
        // Ends early if the state already matches, as it does when the program itself started the
        // change.
        if (mini->miniaturized)
            window->miniaturize(nil);
        else
            window->deminiaturize(nil);
    }
}

// Null when the id belongs to no living peer, for example for an event that arrives after its
// window was closed.
NSWindow* windowWithPeer(display::WindowId id)
{
    for (NSWindow* w : allWindows())
        if (state(w).peer && state(w).peer->id() == id)
            return w;
    return nullptr;
}

display::WindowId peerIdOfWindow(NSWindow* window)
{
    // 0 stands for no window as well as for a window without a peer.
    return window && state(window).peer ? state(window).peer->id() : 0;
}

// Removes the plain pointers that windows hold to a view. It is called when the view leaves its
// window for none and from its dealloc, and it searches all windows so that it does not depend on
// the view's own window link. Subviews are not covered; setViewWindow calls it for each of them.
void forgetView(NSView* view)
{
    for (NSWindow* w : allWindows())
        if (state(w).mouseDownView == view)
            state(w).mouseDownView = nullptr;
    for (NSWindow* w : allWindows()) {
        // The focus falls back to the window without asking the view or telling it, since the view
        // may be in the middle of its dealloc.
        if (state(w).firstResponder == view)
            state(w).firstResponder = w;
        if (state(w).initialFirstResponder == view)
            state(w).initialFirstResponder = nullptr;
    }
}

// 0 for an untitled style, so that frame and content area are the same. contentOf and frameOf both
// rely on this value, which keeps them inverse to each other.
double titleBarHeight(NSWindowStyleMask style)
{
    if (!(style & NSWindowStyleMaskTitled))
        return 0;
    display::DisplayBackend* backend = display::installedDisplayBackend();
    // The back-end knows the height of its bar; 22 is used when none is installed, so the geometry
    // still works without a display.
    return backend ? backend->titleBarHeight() : 22;
}

} // namespace orvo::platform::appkit
