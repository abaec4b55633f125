#pragma once
// NSNotification: a name, the object it is about and optional details. AppKit hands one to the
// delegate methods that report what the application did (applicationDidFinishLaunching: ...).
#include <Foundation/NSString.h>

struct NSNotification : NSObject {
    static Class objcClass();

    // Autoreleased; name and object are retained.
    static NSNotification* notificationWithName(NSString* name, id object)
    {
        return msg<NSNotification*>(objcClass(), OBJC_SELECTOR("notificationWithName:object:"), name, object);
    }

    NSString* name() { return msg<NSString*>(this, OBJC_SELECTOR("name")); }
    id object() { return msg<id>(this, OBJC_SELECTOR("object")); }
};
