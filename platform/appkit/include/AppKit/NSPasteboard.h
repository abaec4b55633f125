#pragma once
// NSPasteboard: a pasteboard by name, over the Pasteboard Manager's board of that name
// (ApplicationServices/Pasteboard.h), so both interfaces see the same items. Main thread only.
#include <Foundation/NSString.h>

// The classic type names of plain text and of file lists, as views register for dragged types.
extern NSString* const NSStringPboardType;
extern NSString* const NSFilenamesPboardType;

struct NSPasteboard : NSObject {
    static Class objcClass();

    // The pasteboard of that name, made on first use; autoreleased. nil for a nil name.
    static NSPasteboard* pasteboardWithName(NSString* name)
    {
        return msg<NSPasteboard*>(objcClass(), OBJC_SELECTOR("pasteboardWithName:"), name);
    }

    NSString* name() { return msg<NSString*>(this, OBJC_SELECTOR("name")); }
};
