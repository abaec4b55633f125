// OrvoCocoaView: mouse, wheel and cursor messages as framework mouse events.
#include <AppKit/NSEvent.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <CoreGraphics/CGRemoteOperation.h>

#include <climits>
#include <cmath>

#include "Cocoa/CocoaView.h"
#include "Cocoa/CocoaWindowImpl.h"
#include "Mirra/DragDropManager.h"
#include "Mirra/InputState.h"
#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra::COCOA {

namespace {

using Vosk::OBJC::getIvarPtr;
using Vosk::OBJC::setIvarPtr;

// Modifiers are converted afresh from each event, so a sender that rewrites its own copy, as
// controlRule does, leaves the next event unaffected.
unsigned modifiersOf(NSEvent* event)
{
    return InputState::convertCocoaModifierFlags(event->eventModifierFlags());
}

// The event's location in the view (doubles), remembered for drag and drop.
NSPoint locate(id self, NSEvent* event)
{
    // A nil source view means window coordinates. enterOrExit and scrollWheel repeat this
    // conversion themselves, which keeps their events out of the drag data that the lines below
    // overwrite.
    const NSPoint p = static_cast<NSView*>(self)->convertPointFromView(event->locationInWindow(), nil);
    View::s_theDragViewData.view = static_cast<NSView*>(self);
    View::s_theDragViewData.event = event;
    View::s_theDragViewData.x = p.x;
    View::s_theDragViewData.y = p.y;
    return p;
}

// Truncation goes toward zero, not down: 10.9 becomes 10, and -0.5 becomes 0, so a point up to one
// unit outside the left or top edge still reads as 0.
Vosk::Point truncated(NSPoint p)
{
    return Vosk::Point{static_cast<int>(p.x), static_cast<int>(p.y)};
}

// The Control rule of the left button: reported as the right button without Control.
void controlRule(eMouseButton& button, unsigned& modifiers)
{
    // Both arguments are changed in place. Control is cleared from the modifiers while the others
    // stay, so Control+Shift+left arrives as right with Shift.
    if (button == kMouseButtonLeft && (modifiers & kModifierControl)) {
        button = kMouseButtonRight;
        modifiers &= ~unsigned(kModifierControl);
    }
}

// Sends a press or a double click and returns whether the event was taken. Callers use a false
// result, which also covers a view without an impl, to fall back to the superclass.
bool handleMouseButtonEventWithPosition(id self, NSEvent* event, Vosk::Point position, eMouseButton button)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl)
        return false;
    eMouseButtonState action = kMouseButtonPress;
    // AppKit's click count keeps rising in a fast series, so its parity picks the action: clicks
    // 1, 2, 3, 4 become press, double click, press, double click. A change of button gives a plain
    // press whatever the count.
    if (button == impl->getLastMouseButtonDown())
        action = (event->clickCount() % 2 == 0) ? kMouseButtonDoubleClick : kMouseButtonPress;
    // Stored before controlRule can turn left into right, so the next press is compared with the
    // physical button.
    impl->setLastMouseButtonDown(button);
    MouseButtonEventData data;
    data.point = position;
    data.modifiers = modifiersOf(event);
    // Has to run before button is copied into the record, since it may rewrite both the button and
    // the modifiers.
    controlRule(button, data.modifiers);
    data.button = button;
    data.action = action;
    return impl->sendEvent(kEventMouseButton, &data, false);
}

// Leaves the last-button-down record alone. That record must survive the release, or the second
// press of a double click would not match the first.
bool sendRelease(id self, NSEvent* event, Vosk::Point position, eMouseButton button)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl)
        return false;
    MouseButtonEventData data;
    data.point = position;
    data.modifiers = modifiersOf(event);
    if (button == kMouseButtonLeft)
        controlRule(button, data.modifiers);
    data.button = button;
    data.action = kMouseButtonRelease;
    return impl->sendEvent(kEventMouseButton, &data, false);
}

// Runs the superclass's version of the same selector. op must therefore be the selector that was
// really received, because several selectors share one function here.
void passOn(id self, SEL op, NSEvent* event)
{
    msgSuper<void>(View::getClass(), self, op, event);
}

void press(id self, SEL op, NSEvent* event, eMouseButton button)
{
    // The position is taken before the event is sent, so the drag data already describes this
    // press when a handler starts a drag from it.
    const Vosk::Point position = truncated(locate(self, event));
    if (!handleMouseButtonEventWithPosition(self, event, position, button))
        passOn(self, op, event);
}

void release(id self, SEL op, NSEvent* event, eMouseButton button)
{
    const Vosk::Point position = truncated(locate(self, event));
    if (!sendRelease(self, event, position, button))
        passOn(self, op, event);
}

void mouseDown(id self, SEL op, NSEvent* event)
{
    press(self, op, event, kMouseButtonLeft);
}
void rightMouseDown(id self, SEL op, NSEvent* event)
{
    press(self, op, event, kMouseButtonRight);
}
void otherMouseDown(id self, SEL op, NSEvent* event)
{
    // AppKit numbers the buttons from 0 for left and 1 for right; 2 is the middle one. Higher
    // numbers have no framework button and go to the superclass.
    if (event->buttonNumber() == 2)
        press(self, op, event, kMouseButtonMiddle);
    else
        passOn(self, op, event);
}
void mouseUp(id self, SEL op, NSEvent* event)
{
    release(self, op, event, kMouseButtonLeft);
}
void rightMouseUp(id self, SEL op, NSEvent* event)
{
    release(self, op, event, kMouseButtonRight);
}
void otherMouseUp(id self, SEL op, NSEvent* event)
{
    if (event->buttonNumber() == 2)
        release(self, op, event, kMouseButtonMiddle);
    else
        passOn(self, op, event);
}

// Moves (1002) and drags (1001), after the relative move (1006) in relative mode.
void moveOrDrag(id self, SEL op, NSEvent* event, unsigned id)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl) {
        passOn(self, op, event);
        return;
    }
    const Vosk::Point position = truncated(locate(self, event));
    // impl is a plain pointer and a handler may destroy the window during sendEvent, so this token
    // is what tells afterwards whether impl may still be used.
    const std::weak_ptr<void> alive = impl->lifeToken();
    if (impl->isRelativeMouse()) {
        int32_t dx = 0, dy = 0;
        // In relative mode the cursor is cut loose from the mouse (see startRelativeMouseMove), so
        // the position does not show the movement and the deltas have to be read separately.
        CGGetLastMouseDelta(&dx, &dy);
        MouseRelativeMoveEventData relative;
        relative.point = position;
        relative.modifiers = modifiersOf(event);
        relative.deltaX = dx;
        relative.deltaY = dy;
        impl->sendEvent(kEventMouseRelativeMove, &relative, false);
        // Two different endings are checked: the impl may have been deleted, or it may live on but
        // be detached from this view. In both cases the second event must not be sent.
        if (alive.expired() || !View::implOf(self))
            return;
    }
    MouseEventData data;
    data.point = position;
    data.modifiers = modifiersOf(event);
    // The result of this event alone decides whether the superclass sees the message; the result
    // of the relative move is ignored.
    if (!impl->sendEvent(id, &data, false))
        passOn(self, op, event);
}

void mouseMoved(id self, SEL op, NSEvent* event)
{
    moveOrDrag(self, op, event, kEventMouseMoved);
}
void mouseDragged(id self, SEL op, NSEvent* event)
{
    moveOrDrag(self, op, event, kEventMouseDragged);
}

void enterOrExit(id self, NSEvent* event, unsigned id)
{
    WindowImplBase* impl = View::implOf(self);
    // During a drag, enter and exit are dropped. Outside one they are sent without a fallback to
    // the superclass, since the result is not used.
    if (!impl || DragDropManager::s_bIsDragInProgress)
        return;
    MouseEventData data;
    data.point = truncated(static_cast<NSView*>(self)->convertPointFromView(event->locationInWindow(), nil));
    data.modifiers = modifiersOf(event);
    impl->sendEvent(id, &data, false);
}

void mouseEntered(id self, SEL, NSEvent* event)
{
    enterOrExit(self, event, kEventMouseEntered);
}
void mouseExited(id self, SEL, NSEvent* event)
{
    enterOrExit(self, event, kEventMouseExited);
}

// A wheel delta as the record's int: NaN moves nothing; beyond the int range it is clamped.
bool wheelDelta(double delta, int& out)
{
    // Returns false when there is nothing to send. Otherwise the fraction is cut off: -2.7 gives
    // -2, and 0.4 gives 0 but still counts as a movement.
    if (std::isnan(delta) || delta == 0)
        return false;
    const double whole = std::trunc(delta);
    // The range is tested before the cast because converting a double outside the int range is
    // undefined behaviour in C++.
    out = whole >= static_cast<double>(INT_MAX)   ? INT_MAX
          : whole <= static_cast<double>(INT_MIN) ? INT_MIN
                                                  : static_cast<int>(whole);
    return true;
}

void scrollWheel(id self, SEL, NSEvent* event)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl)
        return;
    const Vosk::Point position =
        truncated(static_cast<NSView*>(self)->convertPointFromView(event->locationInWindow(), nil));
    const unsigned modifiers = modifiersOf(event);
    const std::weak_ptr<void> alive = impl->lifeToken();
    // Both deltas are read before the first handler runs. Index 0 is horizontal and 1 vertical,
    // and each axis with movement gets its own event, so a diagonal scroll sends two.
    const double deltas[2] = {event->deltaX(), event->deltaY()};
    for (int axis = 0; axis < 2; ++axis) {
        MouseWheelEventData data;
        if (!wheelDelta(deltas[axis], data.delta))
            continue;
        // Matters in the second pass: the handler of the horizontal event may have ended the
        // window, and impl would then dangle.
        if (alive.expired())
            return;
        data.point = position;
        data.modifiers = modifiers;
        data.axis = axis;
        impl->sendEvent(kEventMouseWheel, &data, false);
    }
}

void cursorUpdate(id self, SEL, NSEvent* event)
{
    WindowImplBase* impl = View::implOf(self);
    // A cursor chosen through setCursor wins and ends the search here. Without one, the message
    // goes to the next responder so that an enclosing view can choose.
    if (impl && impl->getCursor()) {
        if (DETAIL::WindowAppLink* link = DETAIL::getWindowAppLink())
            link->setSystemCursor(impl->getCursor());
        return;
    }
    if (NSResponder* next = static_cast<NSResponder*>(static_cast<NSView*>(self))->nextResponder())
        msg<void>(next, OBJC_SELECTOR("cursorUpdate:"), event);
}

// The capture of clicks in the application's other windows.
NSEvent* captureEvent(id self, NSEvent* event)
{
    auto* view = static_cast<NSView*>(self);
    // Returning the event lets AppKit deliver it as usual, so clicks in the view's own window take
    // the normal mouseDown: and mouseUp: path and are not reported twice.
    if (event->window() == view->window())
        return event;
    // A position in another window means nothing in this view, so a fixed point outside its bounds
    // is reported. locate is not called, and the drag data stays as it was.
    const Vosk::Point outside{-1, -1};
    switch (event->type()) {
    case NSEventTypeLeftMouseDown:
        handleMouseButtonEventWithPosition(self, event, outside, kMouseButtonLeft);
        break;
    case NSEventTypeLeftMouseUp:
        sendRelease(self, event, outside, kMouseButtonLeft);
        break;
    case NSEventTypeRightMouseDown:
        handleMouseButtonEventWithPosition(self, event, outside, kMouseButtonRight);
        break;
    case NSEventTypeRightMouseUp:
        sendRelease(self, event, outside, kMouseButtonRight);
        break;
    default:
        break;
    }
    // A null result swallows the event: the other window never receives it, whether or not a
    // handler took it and also for types that reach the default branch.
    return nullptr;
}

void setAlwaysInterceptMouse(id self, SEL, BOOL on)
{
    id monitor = getIvarPtr(self, "pEventMonitor");
    // Repeated calls with the same value change nothing: the ivar shows whether a monitor is
    // installed, so there is at most one per view.
    if (on && !monitor) {
        // The handler keeps self as a plain pointer, so interception has to be switched off before
        // the view is freed.
        monitor = NSEvent::addLocalMonitorForEventsMatchingMask(
            0x40001E, [self](NSEvent* event) -> NSEvent* { return captureEvent(self, event); });
        setIvarPtr(self, "pEventMonitor", monitor);
    } else if (!on && monitor) {
        setIvarPtr(self, "pEventMonitor", nil);
        NSEvent::removeMonitor(monitor);
    }
}

} // namespace

void addViewMouseMethods(Vosk::OBJC::ClassFactory& f)
{
    f.addMethod(sel("mouseDown:"), &mouseDown);
    f.addMethod(sel("rightMouseDown:"), &rightMouseDown);
    f.addMethod(sel("otherMouseDown:"), &otherMouseDown);
    f.addMethod(sel("mouseUp:"), &mouseUp);
    f.addMethod(sel("rightMouseUp:"), &rightMouseUp);
    f.addMethod(sel("otherMouseUp:"), &otherMouseUp);
    f.addMethod(sel("mouseMoved:"), &mouseMoved);
    f.addMethod(sel("mouseDragged:"), &mouseDragged);
    // The three drag selectors share one function because the move record carries no button. op
    // still differs, so passOn reaches the matching superclass method.
    f.addMethod(sel("rightMouseDragged:"), &mouseDragged);
    f.addMethod(sel("otherMouseDragged:"), &mouseDragged);
    f.addMethod(sel("mouseEntered:"), &mouseEntered);
    f.addMethod(sel("mouseExited:"), &mouseExited);
    f.addMethod(sel("scrollWheel:"), &scrollWheel);
    f.addMethod(sel("cursorUpdate:"), &cursorUpdate);
    // setTrackMouseGlobal sends this selector by its text, so the compiler will not notice if the
    // two spellings drift apart.
    f.addMethod(sel("setAlwaysInterceptMouse:"), &setAlwaysInterceptMouse);
}

} // namespace Orvo::Mirra::COCOA
