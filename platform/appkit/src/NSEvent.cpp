// NSEvent: the events AppKit delivers, the modifier keys now, and local monitors.
#include <AppKit/NSEvent.h>
#include <AppKit/NSWindow.h>
#include <Foundation/FoundationSupport.h>
#include <OrvoPlatform/Clock.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <memory>

#include "AppKitEvents.h"
#include "AppKitInternal.h"
#include <objc/builtin.h>

using orvo::platform::foundation::Strong;

namespace {

struct NSEventState {
    orvo::platform::appkit::EventFields fields;
    Strong<NSString> characters;
    Strong<NSString> charactersIgnoringModifiers;
    Strong<NSTrackingArea> trackingArea;
};

NSEventState& state(NSEvent* event)
{
    return objc::stateOf<NSEventState>(event);
}

const orvo::platform::appkit::EventFields& fields(NSEvent* event)
{
    return state(event).fields;
}

NSEventModifierFlags currentModifierFlags(Class, SEL)
{
    auto* backend = orvo::platform::display::installedDisplayBackend();
    return backend ? backend->currentModifierFlags() : 0;
}

// A local monitor: its mask and handler.
struct MonitorState {
    NSEventMask mask = 0;
    NSEventMonitorHandler handler;
};

struct OrvoEventMonitor : NSObject {
    static Class objcClass();
};

std::vector<OrvoEventMonitor*>& monitors()
{
    static std::vector<OrvoEventMonitor*>* s_monitors = new std::vector<OrvoEventMonitor*>;
    return *s_monitors;
}

id addLocalMonitor(Class, SEL, NSEventMask mask, NSEventMonitorHandler* handler)
{
    auto* monitor = msg<OrvoEventMonitor*>(msg<id>(OrvoEventMonitor::objcClass(), OBJC_SELECTOR("alloc")),
                                           OBJC_SELECTOR("init"));
    objc::stateOf<MonitorState>(monitor).mask = mask;
    objc::stateOf<MonitorState>(monitor).handler = handler ? *handler : NSEventMonitorHandler();
    monitors().push_back(monitor); // the reference of alloc
    return monitor;
}

void removeMonitor(Class, SEL, id monitor)
{
    auto& list = monitors();
    auto it = std::find(list.begin(), list.end(), monitor);
    if (it == list.end())
        return;
    list.erase(it);
    objc_release(monitor);
}

NSEvent* mouseEvent(Class, SEL, NSEventType type, NSPoint location, NSEventModifierFlags flags,
                    double timestamp, NSInteger windowNumber, id, NSInteger, NSInteger clickCount, float)
{
    orvo::platform::appkit::EventFields f;
    f.type = type;
    f.location = location;
    f.modifierFlags = flags;
    f.timestamp = timestamp;
    f.windowNumber = windowNumber;
    f.clickCount = clickCount;
    f.buttonNumber = (type == NSEventTypeRightMouseDown || type == NSEventTypeRightMouseUp ||
                      type == NSEventTypeRightMouseDragged)
                         ? 1
                     : (type == NSEventTypeOtherMouseDown || type == NSEventTypeOtherMouseUp ||
                        type == NSEventTypeOtherMouseDragged)
                         ? 2
                         : 0;
    return orvo::platform::appkit::makeEvent(f);
}

NSEvent* keyEvent(Class, SEL, NSEventType type, NSPoint location, NSEventModifierFlags flags,
                  double timestamp, NSInteger windowNumber, id, NSString* characters, NSString* ignoring,
                  BOOL repeat, unsigned short keyCode)
{
    orvo::platform::appkit::EventFields f;
    f.type = type;
    f.location = location;
    f.modifierFlags = flags;
    f.timestamp = timestamp;
    f.windowNumber = windowNumber;
    f.characters = characters ? characters->UTF8String() : "";
    f.charactersIgnoringModifiers = ignoring ? ignoring->UTF8String() : "";
    f.isRepeat = repeat;
    f.keyCode = keyCode;
    return orvo::platform::appkit::makeEvent(f);
}

} // namespace

OBJC_BUILTIN_CLASS(OrvoEventMonitor, NSObject, MonitorState) {}

OBJC_BUILTIN_CLASS(NSEvent, NSObject, NSEventState)
{
    objc::addClassMethod(cls, sel("modifierFlags"), &currentModifierFlags);
    objc::addClassMethod(cls, sel("doubleClickInterval"),
                         [](Class, SEL) -> double { return orvo::platform::display::kDoubleClickInterval; });
    objc::addClassMethod(cls, sel("addLocalMonitorForEventsMatchingMask:handler:"), &addLocalMonitor);
    objc::addClassMethod(cls, sel("removeMonitor:"), &removeMonitor);
    objc::addClassMethod(
        cls,
        sel("mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:"
            "clickCount:pressure:"),
        &mouseEvent);
    objc::addClassMethod(
        cls,
        sel("keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
            "charactersIgnoringModifiers:isARepeat:keyCode:"),
        &keyEvent);
    objc::addMethod(cls, sel("type"), [](NSEvent* self, SEL) -> NSEventType { return fields(self).type; });
    objc::addMethod(cls, sel("modifierFlags"),
                    [](NSEvent* self, SEL) -> NSEventModifierFlags { return fields(self).modifierFlags; });
    objc::addMethod(cls, sel("timestamp"),
                    [](NSEvent* self, SEL) -> double { return fields(self).timestamp; });
    objc::addMethod(cls, sel("windowNumber"),
                    [](NSEvent* self, SEL) -> NSInteger { return fields(self).windowNumber; });
    objc::addMethod(cls, sel("window"), [](NSEvent* self, SEL) -> NSWindow* {
        return orvo::platform::appkit::windowWithNumber(fields(self).windowNumber);
    });
    objc::addMethod(cls, sel("locationInWindow"),
                    [](NSEvent* self, SEL) -> NSPoint { return fields(self).location; });
    objc::addMethod(cls, sel("clickCount"),
                    [](NSEvent* self, SEL) -> NSInteger { return fields(self).clickCount; });
    objc::addMethod(cls, sel("buttonNumber"),
                    [](NSEvent* self, SEL) -> NSInteger { return fields(self).buttonNumber; });
    objc::addMethod(cls, sel("deltaX"), [](NSEvent* self, SEL) -> CGFloat { return fields(self).deltaX; });
    objc::addMethod(cls, sel("deltaY"), [](NSEvent* self, SEL) -> CGFloat { return fields(self).deltaY; });
    objc::addMethod(cls, sel("keyCode"),
                    [](NSEvent* self, SEL) -> unsigned short { return fields(self).keyCode; });
    objc::addMethod(cls, sel("characters"),
                    [](NSEvent* self, SEL) -> NSString* { return state(self).characters; });
    objc::addMethod(cls, sel("charactersIgnoringModifiers"),
                    [](NSEvent* self, SEL) -> NSString* { return state(self).charactersIgnoringModifiers; });
    objc::addMethod(cls, sel("isARepeat"), [](NSEvent* self, SEL) -> BOOL { return fields(self).isRepeat; });
    objc::addMethod(cls, sel("trackingArea"),
                    [](NSEvent* self, SEL) -> NSTrackingArea* { return state(self).trackingArea; });
}

NSEventModifierFlags _NSEventCommandModifierFlags()
{
    const auto* backend = orvo::platform::display::installedDisplayBackend();
    return backend && backend->controlAnswersForCommand()
               ? NSEventModifierFlagCommand | NSEventModifierFlagControl
               : NSEventModifierFlagCommand;
}

namespace orvo::platform::appkit {

NSEvent* makeEvent(const EventFields& f)
{
    auto* event = msg<NSEvent*>(msg<id>(NSEvent::objcClass(), OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    NSEventState& s = state(event);
    s.fields = f;
    s.fields.trackingArea = nullptr;
    const bool isKey = f.type == NSEventTypeKeyDown || f.type == NSEventTypeKeyUp;
    if (isKey) {
        s.characters.adopt(NSString::alloc()->initWithUTF8String(f.characters.c_str()));
        s.charactersIgnoringModifiers.adopt(
            NSString::alloc()->initWithUTF8String(f.charactersIgnoringModifiers.c_str()));
    }
    s.trackingArea.set(f.trackingArea);
    return static_cast<NSEvent*>(objc_autorelease(event));
}

double eventTimeNow()
{
    return static_cast<double>(currentClock().monotonicNanos()) / 1e9;
}

NSEvent* applyLocalMonitors(NSEvent* event)
{
    // A copy: a handler may add or remove monitors.
    std::vector<OrvoEventMonitor*> list = monitors();
    for (OrvoEventMonitor* m : list)
        objc_retain(m);
    for (OrvoEventMonitor* m : list) {
        if (event) {
            MonitorState& s = objc::stateOf<MonitorState>(m);
            const bool live = std::find(monitors().begin(), monitors().end(), m) != monitors().end();
            if (live && (s.mask & NSEventMaskFromType(event->type())) && s.handler) {
                NSEventMonitorHandler handler = s.handler;
                event = handler(event);
            }
        }
        objc_release(m);
    }
    return event;
}

} // namespace orvo::platform::appkit
