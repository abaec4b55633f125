#pragma once
// OrvoCocoaStandaloneApplication: the program's shared application object. A key release with
// Command held goes straight to the key window, which AppKit would otherwise keep from it; on a
// desktop where Control stands in for Command (X11), a release with Control held does the same,
// as the menus' key equivalents treat Control there. buttonPressed: is an action that does
// nothing. Main thread only.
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
