// NSDate: one CFAbsoluteTime per instance.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSDate.h>

#include <CoreFoundation/CFRunLoop.h>
#include <objc/builtin.h>

#include "FoundationRegistration.h"

namespace {

constexpr CFAbsoluteTime kDistantFuture = 63113904000.0; // 4001-01-01 00:00:00 UTC
constexpr CFAbsoluteTime kDistantPast = -63114076800.0;  // year 0, as the platform says

struct NSDateInstance : NSDate {
    struct State {
        CFAbsoluteTime time = 0;
    } date;
};

NSDateInstance* makeDate(Class cls, CFAbsoluteTime time)
{
    auto* date = static_cast<NSDateInstance*>(class_createInstance(cls, 0));
    date->date.time = time;
    return date;
}

NSDateInstance* immortalDate(CFAbsoluteTime time)
{
    NSDateInstance* date = makeDate(objc_getClass("NSDate"), time);
    date->_rc.store(OBJC_RC_IMMORTAL, std::memory_order_relaxed);
    return date;
}

NSDate* dateWithTimeIntervalSinceNow(Class cls, SEL, NSTimeInterval seconds)
{
    return static_cast<NSDate*>(objc_autorelease(makeDate(cls, CFAbsoluteTimeGetCurrent() + seconds)));
}
NSDate* distantFuture(Class, SEL)
{
    static NSDateInstance* const s_date = immortalDate(kDistantFuture);
    return s_date;
}
NSDate* distantPast(Class, SEL)
{
    static NSDateInstance* const s_date = immortalDate(kDistantPast);
    return s_date;
}

NSTimeInterval timeIntervalSinceNow(NSDateInstance* self, SEL)
{
    return self->date.time - CFAbsoluteTimeGetCurrent();
}
NSTimeInterval timeIntervalSinceReferenceDate(NSDateInstance* self, SEL)
{
    return self->date.time;
}

} // namespace

namespace orvo::foundation {

void registerDateClass()
{
    Class cls = objc_registerBuiltinClass("NSDate", objc_getClass("NSObject"), sizeof(NSDateInstance),
                                          objc::constructMember<&NSDateInstance::date>,
                                          objc::destructMember<&NSDateInstance::date>);
    objc::addClassMethod(cls, sel("dateWithTimeIntervalSinceNow:"), &dateWithTimeIntervalSinceNow);
    objc::addClassMethod(cls, sel("distantFuture"), &distantFuture);
    objc::addClassMethod(cls, sel("distantPast"), &distantPast);
    objc::addMethod(cls, sel("timeIntervalSinceNow"), &timeIntervalSinceNow);
    objc::addMethod(cls, sel("timeIntervalSinceReferenceDate"), &timeIntervalSinceReferenceDate);
}

} // namespace orvo::foundation

Class NSDate::objcClass()
{
    static const Class s_class = (orvo::foundation::ensureRegistered(), objc_getClass("NSDate"));
    return s_class;
}
