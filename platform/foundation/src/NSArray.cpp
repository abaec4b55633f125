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

} // namespace

namespace orvo::foundation {

void registerArrayMethods()
{
    objc_registerBuiltinClass("NSArray", objc_getClass("NSObject"), sizeof(objc_object), nullptr, nullptr);
    Class cfArray = _CFRuntimeGetObjCClass(CFArrayGetTypeID());
    objc::addMethod(cfArray, sel("count"), &count);
    objc::addMethod(cfArray, sel("objectAtIndex:"), &objectAtIndex);
}

} // namespace orvo::foundation

Class NSArray::objcClass()
{
    static const Class s_class = (orvo::foundation::ensureRegistered(), objc_getClass("NSArray"));
    return s_class;
}
