#pragma once
// NSApplication: the shared application object, its delegate and its main loop.
//
// `run` finishes launching (the delegate hears applicationWillFinishLaunching: and then
// applicationDidFinishLaunching:), then runs the main run loop in the default mode until the
// application is stopped. `terminate:` asks the delegate (applicationShouldTerminate:); when the
// answer is now, or a later replyToApplicationShouldTerminate: says YES, the delegate hears
// applicationWillTerminate:, the loop stops and `run` returns. Unlike the platform, terminate:
// does not end the process: it returns to its caller, and the program's main returns after `run`.
// A later `run` launches again. A terminate: accepted while launching ends the launch: the
// did-finish message is not sent and `run` returns without running the loop.
//
// Every delegate message is sent on the main thread, from inside run or terminate:, only when the
// delegate answers respondsToSelector: for it; the delegate is not retained. A stop: or terminate:
// accepted inside run ends run's loop; accepted inside a nested run of the main loop (a modal
// panel, event tracking), it ends that run at once and each enclosing run as control returns to
// it, so `run` returns. stop: outside run does nothing. Main thread only.
#include <AppKit/NSResponder.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>

// The run-loop modes of a modal panel and of event tracking, both among the common modes (the same
// objects as CFSTR("NSModalPanelRunLoopMode") and CFSTR("NSEventTrackingRunLoopMode")).
extern NSRunLoopMode const NSModalPanelRunLoopMode;
extern NSRunLoopMode const NSEventTrackingRunLoopMode;

using NSApplicationTerminateReply = NSUInteger;
enum : NSApplicationTerminateReply {
    NSTerminateCancel = 0,
    NSTerminateNow = 1,
    NSTerminateLater = 2,
};

// The names of the notifications handed to the delegate (their object is the application).
extern NSString* const NSApplicationWillFinishLaunchingNotification;
extern NSString* const NSApplicationDidFinishLaunchingNotification;
extern NSString* const NSApplicationWillTerminateNotification;
// The application became or resigned active (activateIgnoringOtherApps:, hide:, a window of it
// gaining or losing the focus): the delegate hears applicationDidBecomeActive: or
// applicationDidResignActive: from the main loop once the change is made, as the window system's
// activation event would arrive, and only when the state differs from the one it heard last.
extern NSString* const NSApplicationDidBecomeActiveNotification;
extern NSString* const NSApplicationDidResignActiveNotification;

struct NSEvent;
struct NSWindow;

using NSModalResponseCode = NSInteger;
enum : NSModalResponseCode {
    NSModalResponseStop = -1000,
    NSModalResponseAbort = -1001,
    NSModalResponseContinue = -1002,
};

struct NSApplication : NSResponder {
    static Class objcClass();
    static NSApplication* alloc() { return msg<NSApplication*>(objcClass(), OBJC_SELECTOR("alloc")); }

    // The shared application, made on first use as an instance of the receiving class (send it to
    // a subclass to make the shared application an instance of that subclass); also in NSApp.
    // Unlike the platform, one process may start several programs (tests do): sent to a subclass
    // that adds no instance variables while the shared application is an instance of one of its
    // superclasses, it makes the shared application an instance of that subclass.
    static NSApplication* sharedApplication()
    {
        return msg<NSApplication*>(objcClass(), OBJC_SELECTOR("sharedApplication"));
    }

    void setDelegate(id delegate) { msg<void>(this, OBJC_SELECTOR("setDelegate:"), delegate); }
    id delegate() { return msg<id>(this, OBJC_SELECTOR("delegate")); }

    void finishLaunching() { msg<void>(this, OBJC_SELECTOR("finishLaunching")); }
    void run() { msg<void>(this, OBJC_SELECTOR("run")); }
    BOOL isRunning() { return msg<BOOL>(this, OBJC_SELECTOR("isRunning")); }
    void stop(id sender) { msg<void>(this, OBJC_SELECTOR("stop:"), sender); }
    void terminate(id sender) { msg<void>(this, OBJC_SELECTOR("terminate:"), sender); }
    // Event dispatch, by AppKit's rules: local monitors first (NSEvent); then a key-down with
    // Command or Control is offered as a key equivalent to the key window and to the main menu
    // (performKeyEquivalent:); mouse events go to their window (a press makes it key), keys and
    // modifier changes to the key window, whose sendEvent: hands them to the view under the mouse,
    // the view that got the press (drags and releases) or the first responder (keys). While a
    // window runs modally, events of the other windows are dropped.
    void sendEvent(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("sendEvent:"), event); }
    NSEvent* currentEvent() { return msg<NSEvent*>(this, OBJC_SELECTOR("currentEvent")); }
    NSWindow* keyWindow() { return msg<NSWindow*>(this, OBJC_SELECTOR("keyWindow")); }
    NSWindow* mainWindow() { return msg<NSWindow*>(this, OBJC_SELECTOR("mainWindow")); }
    // The application's windows, oldest first (autoreleased).
    NSArray* windows() { return msg<NSArray*>(this, OBJC_SELECTOR("windows")); }
    BOOL isActive() { return msg<BOOL>(this, OBJC_SELECTOR("isActive")); }
    void activateIgnoringOtherApps(BOOL flag)
    {
        msg<void>(this, OBJC_SELECTOR("activateIgnoringOtherApps:"), flag);
    }
    // Orders every window out and remembers them; unhide: orders them front again.
    void hide(id sender) { msg<void>(this, OBJC_SELECTOR("hide:"), sender); }
    void unhide(id sender) { msg<void>(this, OBJC_SELECTOR("unhide:"), sender); }
    BOOL isHidden() { return msg<BOOL>(this, OBJC_SELECTOR("isHidden")); }
    // Other applications are none of the layer's business: does nothing.
    void hideOtherApplications(id sender)
    {
        msg<void>(this, OBJC_SELECTOR("hideOtherApplications:"), sender);
    }

    // Runs the main loop in the modal-panel mode with the window in front until stopModal,
    // stopModalWithCode: or abortModal; answers the code.
    NSModalResponseCode runModalForWindow(NSWindow* window)
    {
        return msg<NSModalResponseCode>(this, OBJC_SELECTOR("runModalForWindow:"), window);
    }
    void stopModal() { msg<void>(this, OBJC_SELECTOR("stopModal")); }
    void stopModalWithCode(NSModalResponseCode code)
    {
        msg<void>(this, OBJC_SELECTOR("stopModalWithCode:"), code);
    }
    void abortModal() { msg<void>(this, OBJC_SELECTOR("abortModal")); }
    NSWindow* modalWindow() { return msg<NSWindow*>(this, OBJC_SELECTOR("modalWindow")); }

    // The delegate's late answer to applicationShouldTerminate: (after NSTerminateLater).
    void replyToApplicationShouldTerminate(BOOL shouldTerminate)
    {
        msg<void>(this, OBJC_SELECTOR("replyToApplicationShouldTerminate:"), shouldTerminate);
    }
};

// The shared application; nil until it is made.
extern NSApplication* NSApp;
