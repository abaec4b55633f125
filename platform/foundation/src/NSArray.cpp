// NSArray: the reading messages on the runtime class of CF arrays.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSArray.h>

#include <CoreFoundation/CFRuntime.h>
#include <objc/builtin.h>

#include "FoundationRegistration.h"

namespace {

CFArrayRef cf(NSArray* array)
{
    return reinterpret_cast<CFArrayRef>(array);
}

NSUInteger count(NSArray* self, SEL)
{
    return static_cast<NSUInteger>(CFArrayGetCount(cf(self)));
}
id objectAtIndex(NSArray* self, SEL, NSUInteger index)
{
    return (id)CFArrayGetValueAtIndex(cf(self), static_cast<CFIndex>(index));
}
BOOL containsObject(NSArray* self, SEL, id object)
{
    if (!object)
        return NO;
    CFIndex count = CFArrayGetCount(cf(self));
    for (CFIndex i = 0; i < count; ++i)
        if (msg<BOOL>((id)CFArrayGetValueAtIndex(cf(self), i), OBJC_SELECTOR("isEqual:"), object))
            return YES;
    return NO;
}

} // namespace

namespace orvo::platform::foundation {

void registerArrayMethods()
{
    Class cfArray = _CFRuntimeGetObjCClass(CFArrayGetTypeID());
    objc::addMethod(cfArray, sel("count"), &count);
    objc::addMethod(cfArray, sel("objectAtIndex:"), &objectAtIndex);
    objc::addMethod(cfArray, sel("containsObject:"), &containsObject);
}

} // namespace orvo::platform::foundation

Class NSArray::objcClass()
{
    static const Class s_class = (orvo::platform::foundation::ensureRegistered(), objc_getClass("NSArray"));
    return s_class;
}
