// NSDate: one CFAbsoluteTime per instance.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSDate.h>

#include <CoreFoundation/CFRunLoop.h>
#include <objc/builtin.h>

#include "FoundationRegistration.h"

namespace {

constexpr CFAbsoluteTime kDistantFuture = 63113904000.0; // 4001-01-01 00:00:00 UTC
constexpr CFAbsoluteTime kDistantPast = -63114076800.0;  // year 0, as the platform says

struct NSDateState {
    CFAbsoluteTime time = 0;
};

NSDate* makeDate(Class cls, CFAbsoluteTime time)
{
    auto* date = static_cast<NSDate*>(class_createInstance(cls, 0));
    objc::stateOf<NSDateState>(date).time = time;
    return date;
}

NSDate* immortalDate(CFAbsoluteTime time)
{
    NSDate* date = makeDate(objc_getClass("NSDate"), time);
    date->_rc.store(OBJC_RC_IMMORTAL, std::memory_order_relaxed);
    return date;
}

NSDate* dateWithTimeIntervalSinceNow(Class cls, SEL, NSTimeInterval seconds)
{
    return static_cast<NSDate*>(objc_autorelease(makeDate(cls, CFAbsoluteTimeGetCurrent() + seconds)));
}
NSDate* distantFuture(Class, SEL)
{
    static NSDate* const s_date = immortalDate(kDistantFuture);
    return s_date;
}
NSDate* distantPast(Class, SEL)
{
    static NSDate* const s_date = immortalDate(kDistantPast);
    return s_date;
}

NSTimeInterval timeIntervalSinceNow(NSDate* self, SEL)
{
    return objc::stateOf<NSDateState>(self).time - CFAbsoluteTimeGetCurrent();
}
NSTimeInterval timeIntervalSinceReferenceDate(NSDate* self, SEL)
{
    return objc::stateOf<NSDateState>(self).time;
}

} // namespace

OBJC_BUILTIN_CLASS(NSDate, NSObject, NSDateState)
{
    objc::addClassMethod(cls, sel("dateWithTimeIntervalSinceNow:"), &dateWithTimeIntervalSinceNow);
    objc::addClassMethod(cls, sel("distantFuture"), &distantFuture);
    objc::addClassMethod(cls, sel("distantPast"), &distantPast);
    objc::addMethod(cls, sel("timeIntervalSinceNow"), &timeIntervalSinceNow);
    objc::addMethod(cls, sel("timeIntervalSinceReferenceDate"), &timeIntervalSinceReferenceDate);
}
