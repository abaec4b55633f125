#pragma once
// OrvoCocoaAppDelegate: the program's application delegate. init registers the default that keeps
// the character palette out of the Edit menu, makes the shared application an
// OrvoCocoaStandaloneApplication and becomes its delegate. Launching runs the framework's module
// start-up (a failed start asks to terminate), a termination request runs the framework's quit
// protocol, and termination destroys the windows and shuts the module down. Becoming and
// resigning active reach the application as events, and so does a file the system hands over
// while it runs; one handed over before the start-up becomes the command line's file.
// Main thread only.
#include <Foundation/NSObjCRuntime.h>
#include <objc/NSObject.h>

struct OrvoCocoaAppDelegate : NSObject {
    // Registered on first use, a subclass of NSObject with the instance variable isInitialized.
    static Class objcClass();
    static OrvoCocoaAppDelegate* alloc()
    {
        return msg<OrvoCocoaAppDelegate*>(objcClass(), OBJC_SELECTOR("alloc"));
    }
    OrvoCocoaAppDelegate* init() { return msg<OrvoCocoaAppDelegate*>(this, OBJC_SELECTOR("init")); }

    // isInitialized: the module start-up succeeded and termination has not run yet.
    BOOL isInitialized();
};

// Hides the application once its launch has finished (at the first pass of the event loop), as
// the desktop's launcher hides an item started hidden; nothing when the start-up failed.
void OrvoHideApplicationOnceLaunched();
