/*
 * Registers an Objective-C application delegate whose own instance variable records whether the
 * framework's module is running. Creating an instance also installs it as the shared application's
 * delegate, after which AppKit's callbacks drive it: launch starts the module, a quit request is
 * put to the application, and termination shuts the module down. Opened files and activation
 * changes go to the running application as events, while a file that arrives before there is one
 * is kept as the command-line file.
 */
#include "OrvoCocoaAppDelegate.h"

#include "OrvoCocoaStandaloneApplication.h"

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSString.h>
#include <Foundation/NSUserDefaults.h>
#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <Mirra/CLI.h>
#include <Mirra/Event.h>
#include <Vosk/Assertion.h>
#include <Vosk/FileName.h>
#include <Vosk/URI.h>
#include <dispatch/queue.h>
#include <objc/runtime.h>

namespace {

using Orvo::Mirra::Application;

// The variable is added at run time, so C++ has no member for it and reaches it through its byte
// offset. The offset is looked up once, and the returned reference serves both reading and
// writing.
BOOL& isInitialized(id self)
{
    static const ptrdiff_t s_offset =
        ivar_getOffset(class_getInstanceVariable(OrvoCocoaAppDelegate::objcClass(), "isInitialized"));
    return *reinterpret_cast<BOOL*>(reinterpret_cast<char*>(self) + s_offset);
}

// The running application, when the framework has a module and an application.
Application* runningApplication()
{
    // The module is checked first, so getApplication isn't called without one.
    return Orvo::Mirra::AppModule::getCurrentModule() ? Application::getApplication() : nullptr;
}

void sendToApplication(unsigned id)
{
    if (Application* app = runningApplication()) {
        Orvo::Mirra::EventData none;
        app->sendEvent(id, &none);
    }
}

id init(id self, SEL op)
{
    self = msgSuper<id>(OrvoCocoaAppDelegate::objcClass(), self, op);
    if (!self)
        return nil;
    const void* keys[] = {CFSTR("NSDisabledCharacterPaletteMenuItem")};
    const void* values[] = {kCFBooleanTrue};
    CFDictionaryRef defaults = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                                  &kCFTypeDictionaryValueCallBacks);
    // Registered defaults are fallbacks: they aren't written to disk, and a value the user has set
    // takes precedence. The cast works because CFDictionary and NSDictionary are toll-free
    // bridged.
    NSUserDefaults::standardUserDefaults()->registerDefaults(
        reinterpret_cast<id>(const_cast<__CFDictionary*>(defaults)));
    CFRelease(defaults);
    OrvoCocoaStandaloneApplication::sharedApplication()->setDelegate(self);
    return self;
}

void applicationWillFinishLaunching(id self, SEL, id)
{
    Orvo::Vosk::Assertion::setSilent(true);
    if (!Orvo::Mirra::DETAIL::AppModuleStartup::init()) {
        // The flag is still NO here, so applicationShouldTerminate answers at once instead of
        // sending a quit command. Assertions stay silent on this path.
        NSApp->terminate(nil);
        return;
    }
    Orvo::Vosk::Assertion::setSilent(false);
    isInitialized(self) = YES;
}

NSApplicationTerminateReply applicationShouldTerminate(id self, SEL, id)
{
    Application* app = Application::getApplication();
    // With nothing to ask, or a quit already decided, termination proceeds at once. Otherwise the
    // application handles the quit command synchronously, and leaving its quit flag unset cancels
    // the termination.
    if (!app || !isInitialized(self) || app->getQuitFlag())
        return NSTerminateNow;
    Orvo::Mirra::CommandEventData quit;
    quit.commandId = Orvo::Mirra::kCommandQuit;
    app->sendEvent(Orvo::Mirra::kEventCommand, &quit);
    return app->getQuitFlag() ? NSTerminateNow : NSTerminateCancel;
}

void applicationWillTerminate(id self, SEL, id)
{
    Application::destroyAllWindows();
    Orvo::Vosk::Assertion::setSilent(true);
    Orvo::Mirra::DETAIL::AppModuleStartup::deInit();
    isInitialized(self) = NO;
}

// Turns the path into a framework file name by way of a URL. The result tells AppKit whether the
// file was opened: NO for a nil or unconvertible path, otherwise the application's own answer, or
// YES when the file is stored for later.
BOOL applicationOpenFile(id, SEL, id, NSString* path)
{
    if (!path)
        return NO;
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, reinterpret_cast<CFStringRef>(path),
                                                 kCFURLPOSIXPathStyle, false);
    Orvo::Vosk::FileName file;
    const bool named = url && Orvo::Vosk::URI(url).getFileName(file);
    // Released before the early return below, so a failed conversion doesn't leak it.
    if (url)
        CFRelease(url);
    if (!named)
        return NO;
    if (Application* app = runningApplication()) {
        Orvo::Mirra::OpenFileEventData open;
        open.file = &file;
        return app->sendEvent(Orvo::Mirra::kEventAppOpenFile, &open) ? YES : NO;
    }
    Orvo::Mirra::CLI::setCommandLineFile(file);
    return YES;
}

Class registerClass()
{
    Class cls = objc_allocateClassPair(NSObject::objcClass(), "OrvoCocoaAppDelegate", 0);
    // Instance variables can be added just between allocating and registering the class. New
    // instances are zero-filled, so the flag starts as NO.
    class_addIvar(cls, "isInitialized", sizeof(BOOL), 0, "c");
    objc::addMethod(cls, sel("init"), &init);
    objc::addMethod(cls, sel("applicationWillFinishLaunching:"), &applicationWillFinishLaunching);
    objc::addMethod(
        cls, sel("applicationDidFinishLaunching:"), +[](id, SEL, id) {});
    objc::addMethod(cls, sel("applicationShouldTerminate:"), &applicationShouldTerminate);
    objc::addMethod(cls, sel("applicationWillTerminate:"), &applicationWillTerminate);
    objc::addMethod(
        cls, sel("applicationDidBecomeActive:"),
        +[](id, SEL, id) { sendToApplication(Orvo::Mirra::kEventAppBecameActive); });
    objc::addMethod(
        cls, sel("applicationDidResignActive:"),
        +[](id, SEL, id) { sendToApplication(Orvo::Mirra::kEventAppResignedActive); });
    objc::addMethod(cls, sel("application:openFile:"), &applicationOpenFile);
    objc_registerClassPair(cls);
    return cls;
}

} // namespace

Class OrvoCocoaAppDelegate::objcClass()
{
    static const Class s_class = registerClass();
    return s_class;
}

BOOL OrvoCocoaAppDelegate::isInitialized()
{
    // The leading :: selects the file's helper; without it the name would resolve to this method.
    return ::isInitialized(this);
}

void OrvoHideApplicationOnceLaunched()
{
    // The block runs when the main queue is next served, not during this call, so the application
    // is looked up at that moment and nothing is hidden if it is gone or not yet there.
    dispatch_async(dispatch_get_main_queue(), [] {
        if (runningApplication())
            NSApp->hide(nil);
    });
}
