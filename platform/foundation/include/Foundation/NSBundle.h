#pragma once
// NSBundle: the program's bundle (mainBundle) over CFBundle: its identifier, Info.plist values,
// folders and localised strings. Main thread only.
#include <Foundation/NSString.h>
#include <objc/NSObject.h>

struct NSBundle : NSObject {
    static Class objcClass();
    // The bundle of the running program; nil when its path is unknown.
    static NSBundle* mainBundle() { return msg<NSBundle*>(objcClass(), OBJC_SELECTOR("mainBundle")); }
    // The bundle of an existing folder (autoreleased), or nil.
    static NSBundle* bundleWithPath(NSString* path)
    {
        return msg<NSBundle*>(objcClass(), OBJC_SELECTOR("bundleWithPath:"), path);
    }

    // "CFBundleIdentifier", or nil.
    NSString* bundleIdentifier() { return msg<NSString*>(this, OBJC_SELECTOR("bundleIdentifier")); }
    // The Info.plist value (a property-list object), or nil.
    id objectForInfoDictionaryKey(NSString* key)
    {
        return msg<id>(this, OBJC_SELECTOR("objectForInfoDictionaryKey:"), key);
    }
    NSString* bundlePath() { return msg<NSString*>(this, OBJC_SELECTOR("bundlePath")); }
    NSString* resourcePath() { return msg<NSString*>(this, OBJC_SELECTOR("resourcePath")); }
    // The path of the resource file "name.type" (no extension for a nil or empty type), or nil.
    NSString* pathForResource(NSString* name, NSString* type)
    {
        return msg<NSString*>(this, OBJC_SELECTOR("pathForResource:ofType:"), name, type);
    }
    // The text of `key` in the strings table `table` (nil: "Localizable") of the preferred
    // localisation, read from "<language>.lproj/<table>.strings" (lines "key" = "value";). Without
    // one: `value` when it is not empty, else the key.
    NSString* localizedStringForKey(NSString* key, NSString* value, NSString* table)
    {
        return msg<NSString*>(this, OBJC_SELECTOR("localizedStringForKey:value:table:"), key, value, table);
    }
};
