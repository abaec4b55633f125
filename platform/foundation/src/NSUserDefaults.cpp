// NSUserDefaults over Core Foundation preferences, with the registered defaults in memory.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSUserDefaults.h>

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <objc/builtin.h>

namespace {

struct NSUserDefaultsState {
    CFMutableDictionaryRef registered = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    ~NSUserDefaultsState() { CFRelease(registered); }
};

NSUserDefaults* standardUserDefaults(Class cls, SEL)
{
    static NSUserDefaults* const s_shared = static_cast<NSUserDefaults*>(class_createInstance(cls, 0));
    return s_shared;
}

void registerEntry(const void* key, const void* value, void* context)
{
    CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(context), key, value);
}

void registerDefaults(NSUserDefaults* self, SEL, id dictionary)
{
    if (dictionary && CFGetTypeID(dictionary) == CFDictionaryGetTypeID())
        CFDictionaryApplyFunction(reinterpret_cast<CFDictionaryRef>(dictionary), &registerEntry,
                                  objc::stateOf<NSUserDefaultsState>(self).registered);
}

id objectForKey(NSUserDefaults* self, SEL, NSString* key)
{
    if (!key)
        return nil;
    CFStringRef name = reinterpret_cast<CFStringRef>(key);
    if (CFPropertyListRef value = CFPreferencesCopyAppValue(name, kCFPreferencesCurrentApplication))
        return objc_autorelease(static_cast<id>(const_cast<void*>(value)));
    CFTypeRef registered = CFDictionaryGetValue(objc::stateOf<NSUserDefaultsState>(self).registered, name);
    return registered ? objc_autorelease(objc_retain(static_cast<id>(const_cast<void*>(registered)))) : nil;
}

BOOL boolForKey(NSUserDefaults* self, SEL op, NSString* key)
{
    id value = objectForKey(self, op, key);
    if (!value)
        return NO;
    if (CFGetTypeID(value) == CFBooleanGetTypeID())
        return CFBooleanGetValue(reinterpret_cast<CFBooleanRef>(value)) ? YES : NO;
    if (CFGetTypeID(value) == CFNumberGetTypeID()) {
        double number = 0;
        CFNumberGetValue(reinterpret_cast<CFNumberRef>(value), kCFNumberDoubleType, &number);
        return number != 0 ? YES : NO;
    }
    return NO;
}

} // namespace

OBJC_BUILTIN_CLASS(NSUserDefaults, NSObject, NSUserDefaultsState)
{
    objc::addClassMethod(cls, sel("standardUserDefaults"), &standardUserDefaults);
    objc::addMethod(cls, sel("registerDefaults:"), &registerDefaults);
    objc::addMethod(cls, sel("objectForKey:"), &objectForKey);
    objc::addMethod(cls, sel("boolForKey:"), &boolForKey);
}
