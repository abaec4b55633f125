#pragma once
// NSString, toll-free with CFString: a CFStringRef cast to NSString* answers these messages (they
// are methods of the runtime class of CF strings), and an NSString* cast to CFStringRef is a CF
// string. Text is UTF-16 inside; lengths and indexes count UTF-16 units.
//
// `[NSString alloc]` answers a shared placeholder whose init messages answer a new string (owned
// by the caller, as alloc/init is), or nil for text that is not UTF-8. NSSTR("text") stands for
// the @"text" literal: an immortal string.
#include <cstdarg>

#include <CoreFoundation/CFString.h>
#include <Foundation/NSObjCRuntime.h>
#include <objc/NSObject.h>

#define NSSTR(text) ((NSString*)CFSTR(text))

struct NSString : NSObject {
    static Class objcClass();
    static NSString* alloc() { return msg<NSString*>(objcClass(), OBJC_SELECTOR("alloc")); }

    // Autoreleased; nil for a null or non-UTF-8 text.
    static NSString* stringWithUTF8String(const char* text)
    {
        return msg<NSString*>(objcClass(), OBJC_SELECTOR("stringWithUTF8String:"), text);
    }
    // Not a message (a C++ variadic cannot be one): the format's printf conversions plus %@ (the
    // object's description), as CFStringCreateWithFormat reads them. Autoreleased.
    static NSString* stringWithFormat(NSString* format, ...);
    static NSString* stringWithFormatAndArguments(NSString* format, va_list arguments);

    NSString* init() { return msg<NSString*>(this, OBJC_SELECTOR("init")); }
    NSString* initWithUTF8String(const char* text)
    {
        return msg<NSString*>(this, OBJC_SELECTOR("initWithUTF8String:"), text);
    }
    NSString* initWithCharacters(const unichar* characters, NSUInteger length)
    {
        return msg<NSString*>(this, OBJC_SELECTOR("initWithCharacters:length:"), characters, length);
    }

    // UTF-8, NUL-terminated, valid while the current autorelease pool lives. A lone surrogate
    // becomes U+FFFD.
    const char* UTF8String() { return msg<const char*>(this, OBJC_SELECTOR("UTF8String")); }
    NSUInteger length() { return msg<NSUInteger>(this, OBJC_SELECTOR("length")); }
    // An index at or past the length is fatal, as on the platform.
    unichar characterAtIndex(NSUInteger index)
    {
        return msg<unichar>(this, OBJC_SELECTOR("characterAtIndex:"), index);
    }
    // Equal UTF-16 units; NO for nil.
    BOOL isEqualToString(NSString* other)
    {
        return msg<BOOL>(this, OBJC_SELECTOR("isEqualToString:"), other);
    }
};
