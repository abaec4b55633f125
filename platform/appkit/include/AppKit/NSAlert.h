#pragma once
// NSAlert: an application-modal alert with a message, an informative text, a style and buttons.
//
// Buttons are added left to right; each gets the tag NSAlertFirstButtonReturn plus its index,
// which the caller may change. The first button is the default unless the alert's window is given
// another default button cell. runModal shows the alert through the display back-end
// (OrvoPlatform/DisplayBackend.h), which runs the main loop in the modal-panel mode until a button
// is pressed, and answers that button's tag; without a display back-end the default button is
// pressed at once. An alert without buttons gets an "OK" button first. Main thread only.
#include <AppKit/NSButton.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

using NSAlertStyle = NSUInteger;
enum : NSAlertStyle {
    NSWarningAlertStyle = 0,
    NSInformationalAlertStyle = 1,
    NSCriticalAlertStyle = 2,
};

using NSModalResponse = NSInteger;
enum : NSModalResponse {
    NSAlertFirstButtonReturn = 1000,
    NSAlertSecondButtonReturn = 1001,
    NSAlertThirdButtonReturn = 1002,
};

struct NSAlert : NSObject {
    static Class objcClass();
    static NSAlert* alloc() { return msg<NSAlert*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSAlert* init() { return msg<NSAlert*>(this, OBJC_SELECTOR("init")); }

    // The button belongs to the alert.
    NSButton* addButtonWithTitle(NSString* title)
    {
        return msg<NSButton*>(this, OBJC_SELECTOR("addButtonWithTitle:"), title);
    }
    // The buttons, left to right; autoreleased.
    NSArray* buttons() { return msg<NSArray*>(this, OBJC_SELECTOR("buttons")); }

    // Texts are copied.
    void setMessageText(NSString* text) { msg<void>(this, OBJC_SELECTOR("setMessageText:"), text); }
    NSString* messageText() { return msg<NSString*>(this, OBJC_SELECTOR("messageText")); }
    void setInformativeText(NSString* text) { msg<void>(this, OBJC_SELECTOR("setInformativeText:"), text); }
    NSString* informativeText() { return msg<NSString*>(this, OBJC_SELECTOR("informativeText")); }
    // Warning until set.
    void setAlertStyle(NSAlertStyle style) { msg<void>(this, OBJC_SELECTOR("setAlertStyle:"), style); }
    NSAlertStyle alertStyle() { return msg<NSAlertStyle>(this, OBJC_SELECTOR("alertStyle")); }

    // The panel that shows the alert; it belongs to the alert.
    NSPanel* window() { return msg<NSPanel*>(this, OBJC_SELECTOR("window")); }

    NSModalResponse runModal() { return msg<NSModalResponse>(this, OBJC_SELECTOR("runModal")); }
};
