#pragma once
// OrvoCocoaStandaloneApplication: the program's shared application object. A key release with
// Command held is handed straight to the key window, so the window hears the release of a
// shortcut's keys whatever the application's own dispatch would do with it; on a desktop where
// Control stands in for Command (X11), a release with Control held goes the same way, as the
// menus' key equivalents treat Control there. buttonPressed: is an action that does nothing.
// Main thread only.
#include <AppKit/NSApplication.h>

struct OrvoCocoaStandaloneApplication : NSApplication {
    // Registered on first use, a subclass of NSApplication without instance variables.
    static Class objcClass();
    static OrvoCocoaStandaloneApplication* sharedApplication()
    {
        return msg<OrvoCocoaStandaloneApplication*>(objcClass(), OBJC_SELECTOR("sharedApplication"));
    }
    void buttonPressed(id sender) { msg<void>(this, OBJC_SELECTOR("buttonPressed:"), sender); }
};
