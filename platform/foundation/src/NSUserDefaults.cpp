// NSUserDefaults over Core Foundation preferences, with the registered defaults in memory.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSUserDefaults.h>

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <objc/builtin.h>

namespace {

struct NSUserDefaultsInstance : NSUserDefaults {
    struct State {
        CFMutableDictionaryRef registered = CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        ~State() { CFRelease(registered); }
    } defaults;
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

void registerDefaults(NSUserDefaultsInstance* self, SEL, id dictionary)
{
    if (dictionary && CFGetTypeID(dictionary) == CFDictionaryGetTypeID())
        CFDictionaryApplyFunction(reinterpret_cast<CFDictionaryRef>(dictionary), &registerEntry,
                                  self->defaults.registered);
}

id objectForKey(NSUserDefaultsInstance* self, SEL, NSString* key)
{
    if (!key)
        return nil;
    CFStringRef name = reinterpret_cast<CFStringRef>(key);
    if (CFPropertyListRef value = CFPreferencesCopyAppValue(name, kCFPreferencesCurrentApplication))
        return objc_autorelease(static_cast<id>(const_cast<void*>(value)));
    CFTypeRef registered = CFDictionaryGetValue(self->defaults.registered, name);
    return registered ? objc_autorelease(objc_retain(static_cast<id>(const_cast<void*>(registered)))) : nil;
}

BOOL boolForKey(NSUserDefaultsInstance* self, SEL op, NSString* key)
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

Class registerUserDefaultsClass()
{
    Class cls =
        objc_registerBuiltinClass("NSUserDefaults", objc_getClass("NSObject"), sizeof(NSUserDefaultsInstance),
                                  objc::constructMember<&NSUserDefaultsInstance::defaults>,
                                  objc::destructMember<&NSUserDefaultsInstance::defaults>);
    objc::addClassMethod(cls, sel("standardUserDefaults"), &standardUserDefaults);
    objc::addMethod(cls, sel("registerDefaults:"), &registerDefaults);
    objc::addMethod(cls, sel("objectForKey:"), &objectForKey);
    objc::addMethod(cls, sel("boolForKey:"), &boolForKey);
    return cls;
}

} // namespace

Class NSUserDefaults::objcClass()
{
    static const Class s_class = (orvo::foundation::ensureRegistered(), registerUserDefaultsClass());
    return s_class;
}
