// NSApplication: the shared application, launching, the main loop and the terminate handshake.
#include <AppKit/NSApplication.h>

#include <CoreFoundation/CFRunLoop.h>
#include <objc/builtin.h>

#include "AppKitRegistration.h"

NSApplication* NSApp = nil;

NSString* const NSApplicationWillFinishLaunchingNotification =
    NSSTR("NSApplicationWillFinishLaunchingNotification");
NSString* const NSApplicationDidFinishLaunchingNotification =
    NSSTR("NSApplicationDidFinishLaunchingNotification");
NSString* const NSApplicationWillTerminateNotification = NSSTR("NSApplicationWillTerminateNotification");
NSRunLoopMode const NSModalPanelRunLoopMode = NSSTR("NSModalPanelRunLoopMode");
NSRunLoopMode const NSEventTrackingRunLoopMode = NSSTR("NSEventTrackingRunLoopMode");

namespace {

struct NSApplicationInstance : NSApplication {
    struct State {
        id delegate = nil;          // not retained
        bool launched = false;      // finishLaunching ran since the last termination
        bool running = false;       // inside run
        bool inLoop = false;        // run is inside its run of the main loop
        bool stopRequested = false; // run's loop ends at its next return
        bool awaitingReply = false; // the delegate answered NSTerminateLater
        bool terminating = false;   // the will-terminate message is being sent
    } application;
};

NSApplicationInstance* instance(NSApplication* app)
{
    return static_cast<NSApplicationInstance*>(app);
}

// Sends a delegate message with a notification about the application, if the delegate takes it.
void tellDelegate(NSApplicationInstance* self, SEL op, NSString* notificationName)
{
    id delegate = self->application.delegate;
    if (!delegate || !msg<BOOL>(delegate, OBJC_SELECTOR("respondsToSelector:"), op))
        return;
    void* pool = objc_autoreleasePoolPush();
    msg<void>(delegate, op, NSNotification::notificationWithName(notificationName, self));
    objc_autoreleasePoolPop(pool);
}

// Ends run's loop: at once when it runs, or before it starts when run is still launching.
void stopLoop(NSApplicationInstance* self)
{
    self->application.stopRequested = true;
    if (self->application.inLoop)
        CFRunLoopStop(CFRunLoopGetMain());
}

void completeTermination(NSApplicationInstance* self)
{
    auto& app = self->application;
    app.terminating = true;
    tellDelegate(self, OBJC_SELECTOR("applicationWillTerminate:"), NSApplicationWillTerminateNotification);
    app.terminating = false;
    app.launched = false;
    stopLoop(self);
}

NSApplication* sharedApplication(Class cls, SEL)
{
    if (!NSApp)
        msg<id>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init")); // init sets NSApp
    return NSApp;
}

NSApplication* init(NSApplicationInstance* self, SEL op)
{
    self = instance(msgSuper<NSApplication*>(objc_getClass("NSApplication"), self, op));
    if (self && !NSApp)
        NSApp = self;
    return self;
}

void setDelegate(NSApplicationInstance* self, SEL, id delegate)
{
    self->application.delegate = delegate;
}
id delegate(NSApplicationInstance* self, SEL)
{
    return self->application.delegate;
}

void finishLaunching(NSApplicationInstance* self, SEL)
{
    self->application.launched = true;
    tellDelegate(self, OBJC_SELECTOR("applicationWillFinishLaunching:"),
                 NSApplicationWillFinishLaunchingNotification);
    if (self->application.launched) // not terminated meanwhile
        tellDelegate(self, OBJC_SELECTOR("applicationDidFinishLaunching:"),
                     NSApplicationDidFinishLaunchingNotification);
}

void run(NSApplicationInstance* self, SEL)
{
    auto& app = self->application;
    if (app.running)
        return;
    app.running = true;
    app.stopRequested = false;
    if (!app.launched)
        msg<void>(self, OBJC_SELECTOR("finishLaunching")); // a terminate: accepted here stops the loop
    while (!app.stopRequested) {
        app.inLoop = true;
        CFRunLoopRunResult result = CFRunLoopRunInMode(CFSTR("kCFRunLoopDefaultMode"), 1e10, false);
        app.inLoop = false;
        if (result == kCFRunLoopRunFinished)
            break; // nothing in the mode could ever wake the loop
    }
    app.running = false;
}

BOOL isRunning(NSApplicationInstance* self, SEL)
{
    return self->application.running ? YES : NO;
}

void stop(NSApplicationInstance* self, SEL, id)
{
    if (self->application.running)
        stopLoop(self);
}

void terminate(NSApplicationInstance* self, SEL, id)
{
    auto& app = self->application;
    if (app.awaitingReply || app.terminating)
        return;
    NSApplicationTerminateReply reply = NSTerminateNow;
    id delegate = app.delegate;
    SEL shouldTerminate = OBJC_SELECTOR("applicationShouldTerminate:");
    if (delegate && msg<BOOL>(delegate, OBJC_SELECTOR("respondsToSelector:"), shouldTerminate))
        reply = msg<NSApplicationTerminateReply>(delegate, shouldTerminate, static_cast<id>(self));
    if (reply == NSTerminateCancel)
        return;
    if (reply == NSTerminateLater) {
        app.awaitingReply = true;
        return;
    }
    completeTermination(self);
}

void replyToApplicationShouldTerminate(NSApplicationInstance* self, SEL, BOOL shouldTerminate)
{
    if (!self->application.awaitingReply)
        return;
    self->application.awaitingReply = false;
    if (shouldTerminate)
        completeTermination(self);
}

} // namespace

namespace orvo::appkit {

void registerApplicationClass()
{
    Class cls = objc_registerBuiltinClass("NSApplication", objc_getClass("NSResponder"),
                                          sizeof(NSApplicationInstance),
                                          objc::constructMember<&NSApplicationInstance::application>,
                                          objc::destructMember<&NSApplicationInstance::application>);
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
    objc_registerBuiltinProtocol("NSApplicationDelegate");
}

} // namespace orvo::appkit

Class NSApplication::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSApplication"));
    return s_class;
}
