// NSString: class methods on the "NSString" class, init messages on a shared placeholder, and the
// instance methods on the runtime class of CF strings.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSString.h>

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFRuntime.h>
#include <objc/builtin.h>

#include <string>
#include <vector>

#include "FoundationRegistration.h"

namespace {

CFStringRef cf(NSString* string)
{
    return reinterpret_cast<CFStringRef>(string);
}
NSString* ns(CFStringRef string)
{
    return (NSString*)string;
}

// The object that [NSString alloc] answers; its init messages make the real string.
id placeholder()
{
    static const id s_placeholder = [] {
        id object = class_createInstance(objc_getClass("NSPlaceholderString"), 0);
        object->_rc.store(OBJC_RC_IMMORTAL, std::memory_order_relaxed);
        return object;
    }();
    return s_placeholder;
}

CFStringRef createFromUTF8(const char* text)
{
    return text ? CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8) : nullptr;
}

void appendUTF8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// UTF-8 of the string's UTF-16 units; a lone surrogate becomes U+FFFD.
std::string utf8Of(CFStringRef string)
{
    CFIndex length = CFStringGetLength(string);
    const UniChar* units = CFStringGetCharactersPtr(string);
    std::vector<UniChar> copy;
    if (!units && length > 0) {
        copy.resize(static_cast<size_t>(length));
        CFStringGetCharacters(string, CFRangeMake(0, length), copy.data());
        units = copy.data();
    }
    std::string out;
    out.reserve(static_cast<size_t>(length));
    for (CFIndex i = 0; i < length; ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            appendUTF8(out, 0xFFFD);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

// Class methods of NSString.
id allocString(Class, SEL)
{
    return placeholder();
}
NSString* stringWithUTF8String(Class, SEL, const char* text)
{
    return ns(static_cast<CFStringRef>(CFAutorelease(createFromUTF8(text))));
}

// Init messages of the placeholder; each answers a new string owned by the caller.
NSString* initEmpty(id, SEL)
{
    return ns(CFStringCreateWithCharacters(kCFAllocatorDefault, nullptr, 0));
}
NSString* initWithUTF8String(id, SEL, const char* text)
{
    return ns(createFromUTF8(text));
}
NSString* initWithCharacters(id, SEL, const unichar* characters, NSUInteger length)
{
    return ns(CFStringCreateWithCharacters(kCFAllocatorDefault, characters, static_cast<CFIndex>(length)));
}

// Instance methods of CF strings.
const char* utf8String(NSString* self, SEL)
{
    std::string text = utf8Of(cf(self));
    CFDataRef bytes = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.c_str()),
                                   static_cast<CFIndex>(text.size() + 1));
    CFAutorelease(bytes);
    return reinterpret_cast<const char*>(CFDataGetBytePtr(bytes));
}
NSUInteger length(NSString* self, SEL)
{
    return static_cast<NSUInteger>(CFStringGetLength(cf(self)));
}
unichar characterAtIndex(NSString* self, SEL, NSUInteger index)
{
    return CFStringGetCharacterAtIndex(cf(self), static_cast<CFIndex>(index));
}
BOOL isEqualToString(NSString* self, SEL, NSString* other)
{
    if (!other)
        return NO;
    return CFStringCompare(cf(self), cf(other), 0) == kCFCompareEqualTo ? YES : NO;
}

} // namespace

namespace orvo::platform::foundation {

void registerStringClasses()
{
    Class nsObject = objc_getClass("NSObject");
    Class cfString = _CFRuntimeGetObjCClass(CFStringGetTypeID());
    Class string = class_getSuperclass(cfString); // NSString, which Core Foundation registered
    objc::addClassMethod(string, sel("alloc"), &allocString);
    objc::addClassMethod(string, sel("stringWithUTF8String:"), &stringWithUTF8String);

    Class placeholderClass = objc_registerBuiltinClass("NSPlaceholderString", nsObject, nullptr, nullptr);
    objc::addMethod(placeholderClass, sel("init"), &initEmpty);
    objc::addMethod(placeholderClass, sel("initWithUTF8String:"), &initWithUTF8String);
    objc::addMethod(placeholderClass, sel("initWithCharacters:length:"), &initWithCharacters);

    objc::addMethod(cfString, sel("UTF8String"), &utf8String);
    objc::addMethod(cfString, sel("length"), &length);
    objc::addMethod(cfString, sel("characterAtIndex:"), &characterAtIndex);
    objc::addMethod(cfString, sel("isEqualToString:"), &isEqualToString);
}

} // namespace orvo::platform::foundation

Class NSString::objcClass()
{
    static const Class s_class = (orvo::platform::foundation::ensureRegistered(), objc_getClass("NSString"));
    return s_class;
}

NSString* NSString::stringWithFormat(NSString* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    NSString* result = stringWithFormatAndArguments(format, arguments);
    va_end(arguments);
    return result;
}

NSString* NSString::stringWithFormatAndArguments(NSString* format, va_list arguments)
{
    orvo::platform::foundation::ensureRegistered();
    CFStringRef string =
        CFStringCreateWithFormatAndArguments(kCFAllocatorDefault, nullptr, cf(format), arguments);
    return ns(static_cast<CFStringRef>(CFAutorelease(string)));
}
