#pragma once
// NSEvent: an input event as AppKit delivers it (mouse, wheel, keys, modifier changes, entering
// and leaving tracking areas), and the state of the modifier keys now.
//
// Events are made by AppKit's dispatch from what the display back-end hands in, or by the class
// methods below; they are immutable and autoreleased. `window` is looked up by the event's window
// number, so an event kept after its window went answers nil. Local monitors see every event the
// application dispatches, before it is sent to its window: the handler answers the event to go on
// with (the same one or another) or nil to consume it. Main thread only.
#include <functional>

#include <Foundation/NSGeometry.h>
#include <Foundation/NSString.h>
#include <objc/NSObject.h>

struct NSWindow;
struct NSTrackingArea;
struct NSEvent;

using NSEventModifierFlags = NSUInteger;
enum : NSEventModifierFlags {
    NSEventModifierFlagCapsLock = 1UL << 16,
    NSEventModifierFlagShift = 1UL << 17,
    NSEventModifierFlagControl = 1UL << 18,
    NSEventModifierFlagOption = 1UL << 19,
    NSEventModifierFlagCommand = 1UL << 20,
    NSEventModifierFlagNumericPad = 1UL << 21,
    NSEventModifierFlagHelp = 1UL << 22,
    NSEventModifierFlagFunction = 1UL << 23,
    NSEventModifierFlagDeviceIndependentFlagsMask = 0xFFFF0000UL,
};

using NSEventType = NSUInteger;
enum : NSEventType {
    NSEventTypeLeftMouseDown = 1,
    NSEventTypeLeftMouseUp = 2,
    NSEventTypeRightMouseDown = 3,
    NSEventTypeRightMouseUp = 4,
    NSEventTypeMouseMoved = 5,
    NSEventTypeLeftMouseDragged = 6,
    NSEventTypeRightMouseDragged = 7,
    NSEventTypeMouseEntered = 8,
    NSEventTypeMouseExited = 9,
    NSEventTypeKeyDown = 10,
    NSEventTypeKeyUp = 11,
    NSEventTypeFlagsChanged = 12,
    NSEventTypeCursorUpdate = 17,
    NSEventTypeScrollWheel = 22,
    NSEventTypeOtherMouseDown = 25,
    NSEventTypeOtherMouseUp = 26,
    NSEventTypeOtherMouseDragged = 27,
};

using NSEventMask = unsigned long long;
constexpr NSEventMask NSEventMaskFromType(NSEventType type)
{
    return 1ULL << type;
}
constexpr NSEventMask NSEventMaskAny = ~0ULL;

// The handler of a local monitor (the platform's block, as a function).
using NSEventMonitorHandler = std::function<NSEvent*(NSEvent*)>;

struct NSEvent : NSObject {
    static Class objcClass();

    // The modifier keys held now.
    static NSEventModifierFlags modifierFlags()
    {
        return msg<NSEventModifierFlags>(objcClass(), OBJC_SELECTOR("modifierFlags"));
    }
    // The longest time between the presses of one multiple click, in seconds.
    static double doubleClickInterval()
    {
        return msg<double>(objcClass(), OBJC_SELECTOR("doubleClickInterval"));
    }

    // A monitor object (retained by AppKit until removeMonitor:) for the events of the mask.
    static id addLocalMonitorForEventsMatchingMask(NSEventMask mask, NSEventMonitorHandler handler)
    {
        return msg<id>(objcClass(), OBJC_SELECTOR("addLocalMonitorForEventsMatchingMask:handler:"), mask,
                       &handler);
    }
    static void removeMonitor(id monitor)
    {
        msg<void>(objcClass(), OBJC_SELECTOR("removeMonitor:"), monitor);
    }

    static NSEvent* mouseEventWithType(NSEventType type, NSPoint location, NSEventModifierFlags flags,
                                       double timestamp, NSInteger windowNumber, id context,
                                       NSInteger eventNumber, NSInteger clickCount, float pressure)
    {
        return msg<NSEvent*>(objcClass(),
                             OBJC_SELECTOR("mouseEventWithType:location:modifierFlags:timestamp:windowNumber:"
                                           "context:eventNumber:clickCount:pressure:"),
                             type, location, flags, timestamp, windowNumber, context, eventNumber, clickCount,
                             pressure);
    }
    static NSEvent* keyEventWithType(NSEventType type, NSPoint location, NSEventModifierFlags flags,
                                     double timestamp, NSInteger windowNumber, id context,
                                     NSString* characters, NSString* charactersIgnoringModifiers,
                                     BOOL isARepeat, unsigned short keyCode)
    {
        return msg<NSEvent*>(
            objcClass(),
            OBJC_SELECTOR("keyEventWithType:location:modifierFlags:timestamp:windowNumber:"
                          "context:characters:charactersIgnoringModifiers:isARepeat:keyCode:"),
            type, location, flags, timestamp, windowNumber, context, characters, charactersIgnoringModifiers,
            isARepeat, keyCode);
    }

    NSEventType type() { return msg<NSEventType>(this, OBJC_SELECTOR("type")); }
    NSEventModifierFlags eventModifierFlags()
    {
        return msg<NSEventModifierFlags>(this, OBJC_SELECTOR("modifierFlags"));
    }
    double timestamp() { return msg<double>(this, OBJC_SELECTOR("timestamp")); }
    NSWindow* window() { return msg<NSWindow*>(this, OBJC_SELECTOR("window")); }
    NSInteger windowNumber() { return msg<NSInteger>(this, OBJC_SELECTOR("windowNumber")); }
    // In the window's base coordinates: the content area, origin at its bottom left.
    NSPoint locationInWindow() { return msg<NSPoint>(this, OBJC_SELECTOR("locationInWindow")); }
    NSInteger clickCount() { return msg<NSInteger>(this, OBJC_SELECTOR("clickCount")); }
    NSInteger buttonNumber() { return msg<NSInteger>(this, OBJC_SELECTOR("buttonNumber")); }
    CGFloat deltaX() { return msg<CGFloat>(this, OBJC_SELECTOR("deltaX")); }
    CGFloat deltaY() { return msg<CGFloat>(this, OBJC_SELECTOR("deltaY")); }
    unsigned short keyCode() { return msg<unsigned short>(this, OBJC_SELECTOR("keyCode")); }
    NSString* characters() { return msg<NSString*>(this, OBJC_SELECTOR("characters")); }
    NSString* charactersIgnoringModifiers()
    {
        return msg<NSString*>(this, OBJC_SELECTOR("charactersIgnoringModifiers"));
    }
    BOOL isARepeat() { return msg<BOOL>(this, OBJC_SELECTOR("isARepeat")); }
    NSTrackingArea* trackingArea() { return msg<NSTrackingArea*>(this, OBJC_SELECTOR("trackingArea")); }
};

// The modifier keys that stand for Command in shortcuts: Command, and Control too where the
// desktop uses Control for its shortcuts (Ctrl+Q quits), as key equivalents answer to them. Main
// thread.
NSEventModifierFlags _NSEventCommandModifierFlags();
