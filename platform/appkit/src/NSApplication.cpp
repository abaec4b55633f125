// NSApplication: the shared application, launching, the main loop and the terminate handshake.
#include <AppKit/NSApplication.h>

#include <CoreFoundation/CFRunLoop.h>
#include <objc/builtin.h>

#include "AppKitInternal.h"

NSApplication* NSApp = nil;

NSString* const NSApplicationWillFinishLaunchingNotification =
    NSSTR("NSApplicationWillFinishLaunchingNotification");
NSString* const NSApplicationDidFinishLaunchingNotification =
    NSSTR("NSApplicationDidFinishLaunchingNotification");
NSString* const NSApplicationWillTerminateNotification = NSSTR("NSApplicationWillTerminateNotification");
NSString* const NSApplicationDidBecomeActiveNotification = NSSTR("NSApplicationDidBecomeActiveNotification");
NSString* const NSApplicationDidResignActiveNotification = NSSTR("NSApplicationDidResignActiveNotification");
NSRunLoopMode const NSModalPanelRunLoopMode = NSSTR("NSModalPanelRunLoopMode");
NSRunLoopMode const NSEventTrackingRunLoopMode = NSSTR("NSEventTrackingRunLoopMode");

namespace {

// The application's life, one phase at a time:
//
//   NotLaunched --finishLaunching--> Launching --the delegate heard did-finish--> Launched
//   Launched --run's loop starts--> Running --run's loop ends--> Launched
//   Launching, Launched, Running --stop: inside run--> Stopping --run returns--> Launched
//   Launching, Launched, Running --terminate: answered now--> Terminating --will-terminate sent-->
//       Terminated (inside run) --run returns--> NotLaunched; outside run NotLaunched at once
//   any but Terminating and Terminated --terminate: answered later--> AwaitingReply
//       --reply YES--> Terminating; --reply NO--> back to the phase it left
//
// AwaitingReply remembers the phase it left (resumePhase), and launching, run's loop and stop:
// go on moving that phase meanwhile: the application keeps running while the delegate decides.
//
// Stopping and Terminated end run's loop: at once when the loop runs, and, when the stop was
// accepted inside a nested run of the main loop (a modal panel, event tracking), also each
// enclosing run of the main loop as control returns to it, until run returns.
enum class Phase : uint8_t {
    NotLaunched,
    Launching,
    Launched,
    Running,
    AwaitingReply,
    Terminating,
    Stopping,
    Terminated,
};

struct NSApplicationState {
    id delegate = nil; // not retained
    Phase phase = Phase::NotLaunched;
    Phase resumePhase = Phase::NotLaunched; // what AwaitingReply and Terminating left
    bool insideRun = false;                 // run is on the stack: isRunning
    CFRunLoopObserverRef stopper = nullptr; // while run runs: ends the runs of an accepted stop

    ~NSApplicationState()
    {
        if (stopper)
            CFRelease(stopper);
    }
};

// The phase that launching, run's loop and stop: move: the one AwaitingReply left, else the phase.
Phase& settledPhase(NSApplicationState& app)
{
    return app.phase == Phase::AwaitingReply ? app.resumePhase : app.phase;
}

bool stopAccepted(NSApplicationState& app)
{
    Phase phase = settledPhase(app);
    return phase == Phase::Stopping || phase == Phase::Terminated;
}

// Sends a delegate message with a notification about the application, if the delegate takes it.
void tellDelegate(NSApplication* self, SEL op, NSString* notificationName)
{
    id delegate = objc::stateOf<NSApplicationState>(self).delegate;
    if (!delegate || !msg<BOOL>(delegate, OBJC_SELECTOR("respondsToSelector:"), op))
        return;
    void* pool = objc_autoreleasePoolPush();
    msg<void>(delegate, op, NSNotification::notificationWithName(notificationName, self));
    objc_autoreleasePoolPop(pool);
}

// Moves to Stopping or Terminated inside run. `wasRunning`: run's loop runs, so the innermost run
// of the main loop (run's own or one nested in it) ends now; the stopper ends the enclosing ones.
void acceptStop(NSApplication* self, Phase phase, bool wasRunning)
{
    settledPhase(objc::stateOf<NSApplicationState>(self)) = phase;
    if (wasRunning)
        CFRunLoopStop(CFRunLoopGetMain());
}

void completeTermination(NSApplication* self)
{
    auto& app = objc::stateOf<NSApplicationState>(self);
    const bool wasRunning = app.resumePhase == Phase::Running;
    app.phase = Phase::Terminating;
    tellDelegate(self, OBJC_SELECTOR("applicationWillTerminate:"), NSApplicationWillTerminateNotification);
    if (app.insideRun)
        acceptStop(self, Phase::Terminated, wasRunning);
    else
        app.phase = Phase::NotLaunched;
}

// Before the timers of each pass of a run of the main loop in a common mode, while run runs: once a
// stop was accepted, the run ends (it is run's own, or one that encloses the nested run in which
// the stop was accepted and to which control has returned).
[[gnu::hot]] void stopperFired(CFRunLoopObserverRef, CFRunLoopActivity, void* info)
{
    if (stopAccepted(objc::stateOf<NSApplicationState>(static_cast<NSApplication*>(info))))
        CFRunLoopStop(CFRunLoopGetMain());
}

bool isSubclassOf(Class cls, Class ancestor)
{
    for (Class c = class_getSuperclass(cls); c; c = class_getSuperclass(c))
        if (c == ancestor)
            return true;
    return false;
}

NSApplication* sharedApplication(Class cls, SEL)
{
    if (!NSApp)
        msg<id>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init")); // init sets NSApp
    else if (isSubclassOf(cls, object_getClass(NSApp)) &&
             class_getInstanceSize(cls) == class_getInstanceSize(object_getClass(NSApp)))
        NSApp->isa = cls; // same layout: the application becomes an instance of the subclass
    return NSApp;
}

NSApplication* init(NSApplication* self, SEL op)
{
    self = msgSuper<NSApplication*>(objc_getClass("NSApplication"), self, op);
    if (self && !NSApp)
        NSApp = self;
    return self;
}

void setDelegate(NSApplication* self, SEL, id delegate)
{
    objc::stateOf<NSApplicationState>(self).delegate = delegate;
}
id delegate(NSApplication* self, SEL)
{
    return objc::stateOf<NSApplicationState>(self).delegate;
}

void finishLaunching(NSApplication* self, SEL)
{
    auto& app = objc::stateOf<NSApplicationState>(self);
    app.phase = Phase::Launching;
    tellDelegate(self, OBJC_SELECTOR("applicationWillFinishLaunching:"),
                 NSApplicationWillFinishLaunchingNotification);
    Phase& phase = settledPhase(app);
    if (phase != Phase::Launching && phase != Phase::Stopping)
        return; // terminated meanwhile
    tellDelegate(self, OBJC_SELECTOR("applicationDidFinishLaunching:"),
                 NSApplicationDidFinishLaunchingNotification);
    Phase& after = settledPhase(app);
    if (after == Phase::Launching)
        after = Phase::Launched;
}

void run(NSApplication* self, SEL)
{
    auto& app = objc::stateOf<NSApplicationState>(self);
    if (app.insideRun)
        return;
    app.insideRun = true;
    if (!app.stopper) {
        CFRunLoopObserverContext context{0, self, nullptr, nullptr, nullptr};
        app.stopper =
            CFRunLoopObserverCreate(nullptr, kCFRunLoopBeforeTimers, true, 0, &stopperFired, &context);
    }
    CFRunLoopAddObserver(CFRunLoopGetMain(), app.stopper, kCFRunLoopCommonModes);
    if (app.phase == Phase::NotLaunched)
        msg<void>(self, OBJC_SELECTOR("finishLaunching")); // a terminate: accepted here ends run
    while (settledPhase(app) == Phase::Launched) {
        settledPhase(app) = Phase::Running;
        CFRunLoopRunResult result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e10, false);
        Phase& phase = settledPhase(app);
        if (phase == Phase::Running)
            phase = Phase::Launched;
        if (result == kCFRunLoopRunFinished)
            break; // nothing in the mode could ever wake the loop
    }
    CFRunLoopRemoveObserver(CFRunLoopGetMain(), app.stopper, kCFRunLoopCommonModes);
    Phase& phase = settledPhase(app);
    if (phase == Phase::Stopping)
        phase = Phase::Launched;
    else if (phase == Phase::Terminated)
        phase = Phase::NotLaunched;
    app.insideRun = false;
}

BOOL isRunning(NSApplication* self, SEL)
{
    return objc::stateOf<NSApplicationState>(self).insideRun ? YES : NO;
}

void stop(NSApplication* self, SEL, id)
{
    auto& app = objc::stateOf<NSApplicationState>(self);
    Phase phase = settledPhase(app);
    if (app.insideRun && (phase == Phase::Launching || phase == Phase::Launched || phase == Phase::Running))
        acceptStop(self, Phase::Stopping, phase == Phase::Running);
}

void terminate(NSApplication* self, SEL, id)
{
    auto& app = objc::stateOf<NSApplicationState>(self);
    if (app.phase == Phase::AwaitingReply || app.phase == Phase::Terminating ||
        app.phase == Phase::Terminated)
        return;
    NSApplicationTerminateReply reply = NSTerminateNow;
    id delegate = app.delegate;
    SEL shouldTerminate = OBJC_SELECTOR("applicationShouldTerminate:");
    if (delegate && msg<BOOL>(delegate, OBJC_SELECTOR("respondsToSelector:"), shouldTerminate))
        reply = msg<NSApplicationTerminateReply>(delegate, shouldTerminate, static_cast<id>(self));
    if (reply == NSTerminateCancel || app.phase == Phase::AwaitingReply || app.phase == Phase::Terminating ||
        app.phase == Phase::Terminated)
        return; // refused, or the delegate terminated meanwhile
    app.resumePhase = app.phase;
    if (reply == NSTerminateLater) {
        app.phase = Phase::AwaitingReply;
        return;
    }
    completeTermination(self);
}

void replyToApplicationShouldTerminate(NSApplication* self, SEL, BOOL shouldTerminate)
{
    auto& app = objc::stateOf<NSApplicationState>(self);
    if (app.phase != Phase::AwaitingReply)
        return;
    if (shouldTerminate)
        completeTermination(self);
    else
        app.phase = app.resumePhase;
}

} // namespace

namespace orvo::platform::appkit {

void tellDelegateActive(bool active)
{
    if (NSApp)
        tellDelegate(NSApp,
                     active ? OBJC_SELECTOR("applicationDidBecomeActive:")
                            : OBJC_SELECTOR("applicationDidResignActive:"),
                     active ? NSApplicationDidBecomeActiveNotification
                            : NSApplicationDidResignActiveNotification);
}

bool applicationStopAccepted()
{
    if (!NSApp)
        return false;
    NSApplicationState& app = objc::stateOf<NSApplicationState>(NSApp);
    return app.insideRun && stopAccepted(app);
}

} // namespace orvo::platform::appkit

OBJC_BUILTIN_CLASS(NSApplication, NSResponder, NSApplicationState)
{
    objc::addClassMethod(cls, sel("sharedApplication"), &sharedApplication);
    objc::addMethod(cls, sel("init"), &init);
    objc::addMethod(cls, sel("setDelegate:"), &setDelegate);
    objc::addMethod(cls, sel("delegate"), &delegate);
    objc::addMethod(cls, sel("finishLaunching"), &finishLaunching);
    objc::addMethod(cls, sel("run"), &run);
    objc::addMethod(cls, sel("isRunning"), &isRunning);
    objc::addMethod(cls, sel("stop:"), &stop);
    objc::addMethod(cls, sel("terminate:"), &terminate);
    objc::addMethod(cls, sel("replyToApplicationShouldTerminate:"), &replyToApplicationShouldTerminate);
    orvo::platform::appkit::addApplicationEventMethods(cls);
    objc_registerBuiltinProtocol("NSApplicationDelegate");
}
