#pragma once
// NSArray, toll-free with CFArray: a CFArrayRef cast to NSArray* answers these messages. So far
// only what reading an array needs. Elements are compared with isEqual:.
#include <CoreFoundation/CFArray.h>
#include <Foundation/NSObjCRuntime.h>
#include <objc/NSObject.h>

struct NSArray : NSObject {
    static Class objcClass();

    NSUInteger count() { return msg<NSUInteger>(this, OBJC_SELECTOR("count")); }
    // An index at or past the count is fatal, as on the platform.
    id objectAtIndex(NSUInteger index) { return msg<id>(this, OBJC_SELECTOR("objectAtIndex:"), index); }
    // Whether an element isEqual: to `object`; NO for nil.
    BOOL containsObject(id object) { return msg<BOOL>(this, OBJC_SELECTOR("containsObject:"), object); }
};
