#pragma once
// What AppKit's classes share inside the layer: making events and arrays, the window registry and
// the dispatch of the display back-end's events. Main thread only.
#include <AppKit/NSEvent.h>
#include <AppKit/NSWindow.h>
#include <CoreGraphics/CGContext.h>
#include <Foundation/NSArray.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <string>
#include <vector>

namespace orvo::platform::appkit {

// An autoreleased array that retains the objects.
NSArray* arrayWithObjects(const std::vector<id>& objects);
std::vector<id> objectsOfArray(NSArray* array);

// The fields of an event that AppKit makes.
struct EventFields {
    NSEventType type = 0;
    NSPoint location;
    NSEventModifierFlags modifierFlags = 0;
    double timestamp = 0;
    NSInteger windowNumber = 0;
    NSInteger clickCount = 0;
    NSInteger buttonNumber = 0;
    CGFloat deltaX = 0;
    CGFloat deltaY = 0;
    unsigned short keyCode = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isRepeat = false;
    NSTrackingArea* trackingArea = nullptr;
};
// Autoreleased.
NSEvent* makeEvent(const EventFields& fields);
// Seconds of the monotonic clock (the run loop's), for event time stamps.
double eventTimeNow();

// The standard key bindings: the editing command of a key-down, or null when the key types text.
SEL standardKeyBinding(NSEvent* event);
// interpretKeyEvents: for one event of a responder without input context.
void interpretWithKeyBindings(NSResponder* responder, NSEvent* event);

// The application's windows, oldest first (not retained: a window leaves at dealloc).
const std::vector<NSWindow*>& allWindows();
void addWindow(NSWindow* window);
void removeWindow(NSWindow* window);
NSWindow* windowWithNumber(NSInteger number);
NSWindow* windowWithPeer(display::WindowId id);
// The id of the window's back-end peer; 0 before it was first shown.
display::WindowId peerIdOfWindow(NSWindow* window);

// The application's key and main windows (weak); AppKit's NSWindow sets them.
NSWindow*& keyWindowSlot();
NSWindow*& mainWindowSlot();
// The window of the innermost modal run, or nil.
NSWindow* modalWindow();

// A window closed while the application is hidden: unhide: leaves it closed.
void forgetHiddenWindow(NSWindow* window);

// The delegate hears applicationDidBecomeActive: or applicationDidResignActive: now.
void tellDelegateActive(bool active);
// Whether run has accepted a stop or a terminate: each run of the main loop in a common mode ends
// at its next pass, until run returns.
bool applicationStopAccepted();

// NSApplication's event dispatch, key and main windows and modal runs.
void addApplicationEventMethods(Class cls);

// Installs the dispatch of the back-end's events and the display pass (once per handler reset).
void ensureEventDispatch();
// Draws every visible window's dirty views and shows them (the display pass). A pass looks at the
// windows only after displayMayBeNeeded: an idle pass does nothing.
void displayAllWindows();
// Something the display pass draws changed: a view became dirty, was shown or moved in a tree, a
// window was made, shown or given a content view.
void displayMayBeNeeded();

// For NSWindow: the back-end event of one window.
void windowHandleDisplayEvent(NSWindow* window, const display::DisplayEvent& event);
// The back-end's title bar height for a style mask.
double titleBarHeight(NSWindowStyleMask style);
// The first screen's frame (zero without screens).
NSRect firstScreenFrame();

// For NSView: the views that track the mouse in a window are asked on every move.
void viewTree(NSView* root, std::vector<NSView*>& out);
// Draws the view's dirty parts (and its subviews') into the context, whose user space is the
// window's base coordinates; adds what was drawn, in base coordinates, to `drawn`.
void displayViewTree(NSView* view, CGContextRef context, std::vector<NSRect>& drawn);
bool viewTreeNeedsDisplay(NSView* view);
// The view left its window or went away: forget it as the mouse-down view and in tracking.
void forgetView(NSView* view);
void setViewWindow(NSView* view, NSWindow* window);

// For NSView: dragImage:at:offset:event:pasteboard:source:slideBack:.
void addViewDraggingMethods(Class cls);
// A drag over `window` (nil: a window AppKit no longer has) to its destination view; always
// replies.
void handleDragEvent(NSWindow* window, const display::DragEvent& event);

} // namespace orvo::platform::appkit
