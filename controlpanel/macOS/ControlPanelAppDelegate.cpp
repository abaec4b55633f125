/*
 * Builds an Objective-C delegate class at run time and connects AppKit's application callbacks to
 * the framework. Launching starts the module and sets a file-wide flag, which the later hide and
 * quit callbacks consult. A quit request travels through the application as a command event, and
 * its quit flag afterwards decides AppKit's answer. Termination tears down in the reverse
 * direction and clears the flag.
 */
#include "ControlPanelAppDelegate.h"

#include <AppKit/NSApplication.h>
#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <Mirra/Event.h>
#include <Vosk/Assertion.h>
#include <Mirra/Menu.h>
#include <objc/message.h>

namespace {

using Orvo::Mirra::Application;

// True from a successful module start until termination has shut it down; a failed start leaves it
// false, so the resulting terminate request is granted without asking the application.
bool s_bInitialized = false;
bool s_bLaunchedHidden = false;

void sendToApplication(unsigned id)
{
    // Activation changes can arrive while no module or application exists; they are then dropped.
    if (!Orvo::Mirra::AppModule::getCurrentModule())
        return;
    if (Application* app = Application::getApplication()) {
        Orvo::Mirra::EventData none;
        app->sendEvent(id, &none);
    }
}

Class delegateClass()
{
    // Built on first use and kept, because a class name can be registered with the runtime just
    // once.
    static Class s_class = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "ControlPanelAppDelegate", 0);
        objc::addMethod(cls, sel("applicationWillFinishLaunching:"), +[](id, SEL, id) {
            Orvo::Vosk::Assertion::setSilent(true);
            if (!Orvo::Mirra::DETAIL::AppModuleStartup::init()) {
                NSApp->terminate(nil);
                return;
            }
            Orvo::Vosk::Assertion::setSilent(false);
            s_bInitialized = true;
        });
        // The application's start-up has shown what its preferences say; the launcher hides it now.
        objc::addMethod(cls, sel("applicationDidFinishLaunching:"), +[](id, SEL, id) {
            if (s_bInitialized && s_bLaunchedHidden)
                NSApp->hide(nil);
        });
        objc::addMethod(cls, sel("applicationShouldTerminate:"), +[](id, SEL, id) -> NSApplicationTerminateReply {
            Application* app = Application::getApplication();
            if (!app || !s_bInitialized || app->getQuitFlag())
                return NSTerminateNow;
            // The handlers of this command run before sendEvent returns, so the flag read below
            // already reflects their decision. If it is still unset, the quit is cancelled and the
            // application keeps running.
            Orvo::Mirra::CommandEventData quit;
            quit.commandId = Orvo::Mirra::kCommandQuit;
            app->sendEvent(Orvo::Mirra::kEventCommand, &quit);
            return app->getQuitFlag() ? NSTerminateNow : NSTerminateCancel;
        });
        objc::addMethod(cls, sel("applicationWillTerminate:"), +[](id, SEL, id) {
            // Windows go first, while the module they depend on is still up.
            Application::destroyAllWindows();
            Orvo::Vosk::Assertion::setSilent(true);
            Orvo::Mirra::DETAIL::AppModuleStartup::deInit();
            s_bInitialized = false;
        });
        objc::addMethod(cls, sel("applicationDidBecomeActive:"),
                        +[](id, SEL, id) { sendToApplication(Orvo::Mirra::kEventAppBecameActive); });
        objc::addMethod(cls, sel("applicationDidResignActive:"),
                        +[](id, SEL, id) { sendToApplication(Orvo::Mirra::kEventAppResignedActive); });
        objc_registerClassPair(cls);
        return cls;
    }();
    return s_class;
}

} // namespace

namespace ControlPanelAppDelegate {

id install(bool launchedHidden)
{
    // Stored before the delegate is installed, so the launch callbacks find it set.
    s_bLaunchedHidden = launchedHidden;
    id delegate = class_createInstance(delegateClass(), 0);
    NSApplication::sharedApplication()->setDelegate(delegate);
    return delegate;
}

bool isInitialized() { return s_bInitialized; }

} // namespace ControlPanelAppDelegate
