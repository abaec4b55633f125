#pragma once
// NSSavePanel and NSOpenPanel: the modal panels that choose a file to save or files and folders to
// open. runModal shows the panel through the display back-end, which runs the main loop in the
// modal-panel mode (a nested modal run) until the user confirms or cancels; without a back-end it
// cancels at once. URL and URLs answer what was confirmed (file URLs), nil and empty after a
// cancel. Main thread only.
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>
#include <objc/NSObject.h>

#include <CoreFoundation/CFURL.h>

using NSModalResponse = NSInteger;
enum : NSModalResponse {
    NSModalResponseCancel = 0,
    NSModalResponseOK = 1,
};

struct NSSavePanel : NSObject {
    static Class objcClass();
    // A new panel (autoreleased).
    static NSSavePanel* savePanel() { return msg<NSSavePanel*>(objcClass(), OBJC_SELECTOR("savePanel")); }

    void setTitle(NSString* title) { msg<void>(this, OBJC_SELECTOR("setTitle:"), title); }
    void setPrompt(NSString* prompt) { msg<void>(this, OBJC_SELECTOR("setPrompt:"), prompt); }
    void setDirectoryURL(CFURLRef url) { msg<void>(this, OBJC_SELECTOR("setDirectoryURL:"), url); }
    void setNameFieldStringValue(NSString* name)
    {
        msg<void>(this, OBJC_SELECTOR("setNameFieldStringValue:"), name);
    }
    // Extensions without '.' (NSStrings); nil or empty: any.
    void setAllowedFileTypes(NSArray* types)
    {
        msg<void>(this, OBJC_SELECTOR("setAllowedFileTypes:"), types);
    }
    void setAllowsOtherFileTypes(BOOL on) { msg<void>(this, OBJC_SELECTOR("setAllowsOtherFileTypes:"), on); }
    void setCanCreateDirectories(BOOL on) { msg<void>(this, OBJC_SELECTOR("setCanCreateDirectories:"), on); }
    void setExtensionHidden(BOOL on) { msg<void>(this, OBJC_SELECTOR("setExtensionHidden:"), on); }
    NSModalResponse runModal() { return msg<NSModalResponse>(this, OBJC_SELECTOR("runModal")); }
    // The chosen file (get rule), or null.
    CFURLRef URL() { return msg<CFURLRef>(this, OBJC_SELECTOR("URL")); }
};

struct NSOpenPanel : NSSavePanel {
    static Class objcClass();
    static NSOpenPanel* openPanel() { return msg<NSOpenPanel*>(objcClass(), OBJC_SELECTOR("openPanel")); }

    void setCanChooseFiles(BOOL on) { msg<void>(this, OBJC_SELECTOR("setCanChooseFiles:"), on); }
    void setCanChooseDirectories(BOOL on) { msg<void>(this, OBJC_SELECTOR("setCanChooseDirectories:"), on); }
    void setAllowsMultipleSelection(BOOL on)
    {
        msg<void>(this, OBJC_SELECTOR("setAllowsMultipleSelection:"), on);
    }
    // The chosen items as file URLs (autoreleased; empty after a cancel).
    NSArray* URLs() { return msg<NSArray*>(this, OBJC_SELECTOR("URLs")); }
};
