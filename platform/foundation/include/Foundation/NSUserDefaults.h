#pragma once
// NSUserDefaults: the application's defaults. A value is looked for in the application's own
// preferences domain (Core Foundation preferences of kCFPreferencesCurrentApplication), then in
// the registered defaults, which are kept in memory for the life of the process. So far what the
// program calls: registering defaults and reading values. Main thread.
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>
#include <objc/NSObject.h>

struct NSUserDefaults : NSObject {
    static Class objcClass();

    // The shared object, made on first use and never freed.
    static NSUserDefaults* standardUserDefaults()
    {
        return msg<NSUserDefaults*>(objcClass(), OBJC_SELECTOR("standardUserDefaults"));
    }

    // Adds the entries of a dictionary (an NSDictionary, or a CFDictionaryRef cast to id) to the
    // registered defaults, replacing those of the same keys. Anything else is ignored.
    void registerDefaults(id dictionary) { msg<void>(this, OBJC_SELECTOR("registerDefaults:"), dictionary); }
    // The value of `key` (autoreleased), or nil.
    id objectForKey(NSString* key) { return msg<id>(this, OBJC_SELECTOR("objectForKey:"), key); }
    // YES for a value that is a true boolean or a number other than 0.
    BOOL boolForKey(NSString* key) { return msg<BOOL>(this, OBJC_SELECTOR("boolForKey:"), key); }
};
