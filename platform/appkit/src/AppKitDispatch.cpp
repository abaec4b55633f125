// The application's windows, the dispatch of the display back-end's events as NSEvents, the
// display pass, and NSApplication's event methods.
#include <AppKit/NSApplication.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSNotificationCenter.h>
#include <OrvoPlatform/QuartzMouse.h>

#include <algorithm>
#include <variant>

#include "AppKitEvents.h"
#include "AppKitInternal.h"

namespace orvo::platform::appkit {

namespace {

struct Dispatch {
    std::vector<NSWindow*> windows;
    NSWindow* key = nullptr;
    NSWindow* main = nullptr;
    std::vector<NSWindow*> modal; // innermost last (retained)
    std::vector<NSModalResponseCode> modalCodes;
    std::vector<bool> modalStopped;
    std::vector<NSWindow*> hidden; // ordered out by hide: (retained)
    bool appHidden = false;        // between hide: and unhide:, whether or not a window was visible
    NSEvent* current = nullptr;
    bool active = false;
    bool reportedActive = false; // what the delegate heard last
    bool activeReportPending = false;
    display::Point lastMouse;
    bool haveLastMouse = false;
    CFRunLoopObserverRef displayPass = nullptr;
};

[[gnu::hot]] Dispatch& dispatch()
{
    static Dispatch* s_dispatch = new Dispatch;
    return *s_dispatch;
}

// Reports a change of `active` to the delegate before the main loop next waits, so the operation
// that made it has returned; changes back and forth meanwhile report nothing.
[[gnu::hot]] void reportActiveChange(CFRunLoopObserverRef, CFRunLoopActivity, void*)
{
    Dispatch& d = dispatch();
    d.activeReportPending = false;
    if (d.active == d.reportedActive)
        return;
    d.reportedActive = d.active;
    tellDelegateActive(d.active);
}

void setActive(bool active)
{
    Dispatch& d = dispatch();
    d.active = active;
    if (d.activeReportPending || d.active == d.reportedActive)
        return;
    d.activeReportPending = true;
    static CFRunLoopObserverRef s_observer = [] {
        CFRunLoopObserverRef observer =
            CFRunLoopObserverCreate(nullptr, kCFRunLoopBeforeWaiting, true, 0, &reportActiveChange, nullptr);
        CFRunLoopAddObserver(CFRunLoopGetMain(), observer, kCFRunLoopCommonModes);
        return observer;
    }();
    (void)s_observer;
}

NSEventType mouseType(display::MouseEvent::Type type, int button)
{
    using T = display::MouseEvent::Type;
    switch (type) {
    case T::Down:
        return button == 0   ? NSEventTypeLeftMouseDown
               : button == 1 ? NSEventTypeRightMouseDown
                             : NSEventTypeOtherMouseDown;
    case T::Up:
        return button == 0   ? NSEventTypeLeftMouseUp
               : button == 1 ? NSEventTypeRightMouseUp
                             : NSEventTypeOtherMouseUp;
    case T::Dragged:
        return button == 0   ? NSEventTypeLeftMouseDragged
               : button == 1 ? NSEventTypeRightMouseDragged
                             : NSEventTypeOtherMouseDragged;
    case T::Entered:
        return NSEventTypeMouseEntered;
    case T::Exited:
        return NSEventTypeMouseExited;
    case T::Moved:
    default:
        return NSEventTypeMouseMoved;
    }
}

void deliver(NSEvent* event)
{
    event = applyLocalMonitors(event);
    if (!event)
        return;
    NSApplication::sharedApplication()->sendEvent(event);
}

void handleDisplayEvent(const display::DisplayEvent& event)
{
    if (std::holds_alternative<display::ScreenChangeEvent>(event)) {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            NSApplicationDidChangeScreenParametersNotification, NSApplication::sharedApplication());
        return;
    }
    if (std::holds_alternative<display::ActivationRequestEvent>(event)) {
        // Another launch asked this copy to come forward, as a click on its icon would.
        NSApplication* app = NSApplication::sharedApplication();
        app->unhide(nil);
        app->activateIgnoringOtherApps(YES);
        if (NSWindow* main = dispatch().main)
            main->makeKeyAndOrderFront(nil);
        return;
    }
    if (std::holds_alternative<display::DisplayLostEvent>(event)) {
        NSApplication::sharedApplication()->terminate(nil);
        return;
    }
    if (std::holds_alternative<display::MenuOpenEvent>(event) ||
        std::holds_alternative<display::MenuItemChosenEvent>(event))
        return; // the menus' (the queue hands them to the menus first)
    const display::WindowId id = std::visit(
        [](const auto& e) -> display::WindowId {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, display::ScreenChangeEvent> ||
                          std::is_same_v<E, display::MenuOpenEvent> ||
                          std::is_same_v<E, display::MenuItemChosenEvent> ||
                          std::is_same_v<E, display::ActivationRequestEvent> ||
                          std::is_same_v<E, display::DisplayLostEvent>)
                return 0;
            else
                return e.window;
        },
        event);
    NSWindow* window = windowWithPeer(id);
    if (auto* drag = std::get_if<display::DragEvent>(&event)) {
        handleDragEvent(window, *drag);
        return;
    }
    if (!window)
        return; // a window AppKit no longer has
    EventFields f;
    f.windowNumber = window->windowNumber();
    f.timestamp = eventTimeNow();
    if (auto* m = std::get_if<display::MouseEvent>(&event)) {
        Dispatch& d = dispatch();
        if (d.haveLastMouse &&
            (m->type == display::MouseEvent::Type::Moved || m->type == display::MouseEvent::Type::Dragged))
            quartz::addMouseDelta(m->location.x - d.lastMouse.x, d.lastMouse.y - m->location.y);
        d.lastMouse = m->location;
        d.haveLastMouse = true;
        f.type = mouseType(m->type, m->button);
        f.location = NSMakePoint(m->location.x, m->location.y);
        f.modifierFlags = m->modifierFlags;
        f.buttonNumber = m->button;
        if (m->type == display::MouseEvent::Type::Down || m->type == display::MouseEvent::Type::Up)
            f.clickCount = m->clickCount; // the back-end counted it
        if (m->type == display::MouseEvent::Type::Entered) {
            f.type = NSEventTypeMouseMoved; // entering the window: the tracking areas under the mouse
            window->sendEvent(makeEvent(f));
            return;
        }
        if (m->type == display::MouseEvent::Type::Exited) {
            window->sendEvent(makeEvent(f));
            return;
        }
        deliver(makeEvent(f));
    } else if (auto* w = std::get_if<display::WheelEvent>(&event)) {
        f.type = NSEventTypeScrollWheel;
        f.location = NSMakePoint(w->location.x, w->location.y);
        f.modifierFlags = w->modifierFlags;
        f.deltaX = w->deltaX;
        f.deltaY = w->deltaY;
        deliver(makeEvent(f));
    } else if (auto* k = std::get_if<display::KeyEvent>(&event)) {
        f.type = k->type == display::KeyEvent::Type::Down ? NSEventTypeKeyDown
                 : k->type == display::KeyEvent::Type::Up ? NSEventTypeKeyUp
                                                          : NSEventTypeFlagsChanged;
        f.modifierFlags = k->modifierFlags;
        f.keyCode = k->keyCode;
        f.characters = k->characters;
        f.charactersIgnoringModifiers = k->charactersIgnoringModifiers;
        f.isRepeat = k->isRepeat;
        deliver(makeEvent(f));
    } else {
        // A hidden application's windows are ordered out: a focus change the window manager
        // reports for one of them afterwards (it gave the focus before the hide) activates nothing.
        if (auto* focus = std::get_if<display::FocusEvent>(&event))
            setActive(!dispatch().appHidden && (focus->focused || dispatch().key));
        windowHandleDisplayEvent(window, event);
    }
}

[[gnu::hot]] void displayPassFired(CFRunLoopObserverRef, CFRunLoopActivity, void*)
{
    displayAllWindows();
}

bool isModalBlocked(NSWindow* window)
{
    NSWindow* modal = appkit::modalWindow();
    return modal && window && window != modal && !msg<BOOL>(window, OBJC_SELECTOR("worksWhenModal"));
}

// --- NSApplication's event methods

void sendEvent(NSApplication* self, SEL, NSEvent* event)
{
    Dispatch& d = dispatch();
    NSEvent* outer = d.current;
    d.current = event;
    objc_retain(event);
    const NSEventType type = event->type();
    if (type == NSEventTypeKeyDown || type == NSEventTypeKeyUp || type == NSEventTypeFlagsChanged) {
        NSWindow* key = d.key;
        const bool equivalent =
            type == NSEventTypeKeyDown &&
            (event->eventModifierFlags() & (NSEventModifierFlagCommand | NSEventModifierFlagControl));
        bool handled = false;
        if (equivalent && key && !isModalBlocked(key))
            handled = key->performKeyEquivalent(event);
        if (equivalent && !handled &&
            msg<BOOL>(self, OBJC_SELECTOR("respondsToSelector:"), OBJC_SELECTOR("mainMenu"))) {
            if (id menu = msg<id>(self, OBJC_SELECTOR("mainMenu")))
                handled = msg<BOOL>(menu, OBJC_SELECTOR("performKeyEquivalent:"), event);
        }
        if (!handled && key && !isModalBlocked(key))
            key->sendEvent(event);
    } else if (NSWindow* window = event->window()) {
        if (!isModalBlocked(window))
            window->sendEvent(event);
    }
    objc_release(event);
    d.current = outer;
}

NSArray* windows(NSApplication*, SEL)
{
    return arrayWithObjects(std::vector<id>(dispatch().windows.begin(), dispatch().windows.end()));
}

// Hiding orders every visible window out and, as on the platform, the application stops being
// the active one.
void hide(NSApplication*, SEL, id)
{
    Dispatch& d = dispatch();
    setActive(false);
    d.appHidden = true;
    for (NSWindow* w : d.windows)
        if (w->isVisible()) {
            d.hidden.push_back(static_cast<NSWindow*>(objc_retain(w)));
            w->orderOut(nil);
        }
}

void unhide(NSApplication*, SEL, id)
{
    std::vector<NSWindow*> hidden;
    hidden.swap(dispatch().hidden);
    dispatch().appHidden = false;
    for (NSWindow* w : hidden) {
        w->orderFront(nil);
        objc_release(w);
    }
}

NSModalResponseCode runModalForWindow(NSApplication*, SEL, NSWindow* window)
{
    Dispatch& d = dispatch();
    objc_retain(window);
    d.modal.push_back(window);
    d.modalCodes.push_back(NSModalResponseStop);
    d.modalStopped.push_back(false);
    window->makeKeyAndOrderFront(nil);
    const size_t depth = d.modal.size();
    while (!d.modalStopped[depth - 1]) {
        const CFRunLoopRunResult result = CFRunLoopRunInMode(_kCFRunLoopModalPanelMode, 1e9, true);
        if (result == kCFRunLoopRunStopped || result == kCFRunLoopRunFinished)
            break;
    }
    const NSModalResponseCode code = d.modalCodes[depth - 1];
    d.modal.pop_back();
    d.modalCodes.pop_back();
    d.modalStopped.pop_back();
    objc_release(window);
    return code;
}

void stopModalWithCode(NSApplication*, SEL, NSModalResponseCode code)
{
    Dispatch& d = dispatch();
    if (d.modal.empty())
        return;
    d.modalCodes.back() = code;
    d.modalStopped.back() = true;
    CFRunLoopStop(CFRunLoopGetMain());
}

} // namespace

void forgetHiddenWindow(NSWindow* window)
{
    std::vector<NSWindow*>& hidden = dispatch().hidden;
    const auto found = std::find(hidden.begin(), hidden.end(), window);
    if (found == hidden.end())
        return;
    hidden.erase(found);
    objc_release(window);
}

NSArray* arrayWithObjects(const std::vector<id>& objects)
{
    CFArrayRef array =
        CFArrayCreate(nullptr, const_cast<const void**>(reinterpret_cast<void* const*>(objects.data())),
                      static_cast<CFIndex>(objects.size()), &kCFTypeArrayCallBacks);
    return static_cast<NSArray*>(objc_autorelease(reinterpret_cast<id>(const_cast<__CFArray*>(array))));
}

std::vector<id> objectsOfArray(NSArray* array)
{
    std::vector<id> objects;
    if (!array)
        return objects;
    const NSUInteger count = array->count();
    for (NSUInteger i = 0; i < count; ++i)
        objects.push_back(array->objectAtIndex(i));
    return objects;
}

const std::vector<NSWindow*>& allWindows()
{
    return dispatch().windows;
}

void addWindow(NSWindow* window)
{
    dispatch().windows.push_back(window);
    displayMayBeNeeded();
}

void removeWindow(NSWindow* window)
{
    auto& list = dispatch().windows;
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

NSWindow* windowWithNumber(NSInteger number)
{
    for (NSWindow* w : dispatch().windows)
        if (w->windowNumber() == number)
            return w;
    return nullptr;
}

NSWindow*& keyWindowSlot()
{
    return dispatch().key;
}

NSWindow*& mainWindowSlot()
{
    return dispatch().main;
}

NSWindow* modalWindow()
{
    return dispatch().modal.empty() ? nullptr : dispatch().modal.back();
}

void ensureEventDispatch()
{
    Dispatch& d = dispatch();
    display::setDisplayEventHandler(&handleDisplayEvent);
    if (!d.displayPass) {
        d.displayPass = CFRunLoopObserverCreate(nullptr, kCFRunLoopBeforeWaiting, true, 1000000,
                                                &displayPassFired, nullptr);
        CFRunLoopAddObserver(CFRunLoopGetMain(), d.displayPass, kCFRunLoopCommonModes);
    }
}

namespace {
bool g_displayMayBeNeeded = true; // the main thread's alone, as the windows
} // namespace

void displayMayBeNeeded()
{
    g_displayMayBeNeeded = true;
}

[[gnu::hot]] void displayAllWindows()
{
    // Cleared first: what a display makes dirty again is drawn by the next pass.
    if (!g_displayMayBeNeeded)
        return;
    g_displayMayBeNeeded = false;
    // Runs on every pass: the windows of the pass are copied (a display may open or close one)
    // into place on the stack, onto the heap only beyond a handful.
    constexpr size_t kInPlace = 8;
    const std::vector<NSWindow*>& windows = dispatch().windows;
    NSWindow* inPlace[kInPlace];
    std::vector<NSWindow*> more;
    NSWindow** list = inPlace;
    size_t count = windows.size();
    if (count > kInPlace) {
        more = windows;
        list = more.data();
    } else {
        std::copy(windows.begin(), windows.end(), inPlace);
    }
    for (size_t i = 0; i < count; ++i)
        objc_retain(list[i]);
    for (size_t i = 0; i < count; ++i) {
        if (list[i]->isVisible())
            list[i]->displayIfNeeded();
        objc_release(list[i]);
    }
}

void addApplicationEventMethods(Class cls)
{
    objc::addMethod(cls, sel("sendEvent:"), &sendEvent);
    objc::addMethod(cls, sel("currentEvent"),
                    [](NSApplication*, SEL) -> NSEvent* { return dispatch().current; });
    objc::addMethod(cls, sel("keyWindow"), [](NSApplication*, SEL) -> NSWindow* { return dispatch().key; });
    objc::addMethod(cls, sel("mainWindow"), [](NSApplication*, SEL) -> NSWindow* { return dispatch().main; });
    objc::addMethod(cls, sel("windows"), &windows);
    objc::addMethod(cls, sel("isActive"), [](NSApplication*, SEL) -> BOOL { return dispatch().active; });
    objc::addMethod(cls, sel("activateIgnoringOtherApps:"),
                    [](NSApplication*, SEL, BOOL) { setActive(true); });
    objc::addMethod(cls, sel("hide:"), &hide);
    objc::addMethod(cls, sel("unhide:"), &unhide);
    objc::addMethod(cls, sel("unhideWithoutActivation"),
                    [](NSApplication* self, SEL) { unhide(self, nullptr, nil); });
    objc::addMethod(cls, sel("isHidden"), [](NSApplication*, SEL) -> BOOL { return dispatch().appHidden; });
    objc::addMethod(cls, sel("hideOtherApplications:"), [](NSApplication*, SEL, id) {});
    objc::addMethod(cls, sel("runModalForWindow:"), &runModalForWindow);
    objc::addMethod(cls, sel("stopModal"),
                    [](NSApplication* self, SEL) { stopModalWithCode(self, nullptr, NSModalResponseStop); });
    objc::addMethod(cls, sel("stopModalWithCode:"), &stopModalWithCode);
    objc::addMethod(cls, sel("abortModal"),
                    [](NSApplication* self, SEL) { stopModalWithCode(self, nullptr, NSModalResponseAbort); });
    objc::addMethod(cls, sel("modalWindow"), [](NSApplication*, SEL) -> NSWindow* { return modalWindow(); });
}

} // namespace orvo::platform::appkit
