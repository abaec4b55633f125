#pragma once
// NSDate: a point in time, seconds since 2001-01-01 00:00:00 UTC on the platform clock's wall time
// (virtual in tests), as CFAbsoluteTime is.
#include <Foundation/NSObjCRuntime.h>
#include <objc/NSObject.h>

struct NSDate : NSObject {
    static Class objcClass();

    // Autoreleased.
    static NSDate* dateWithTimeIntervalSinceNow(NSTimeInterval seconds)
    {
        return msg<NSDate*>(objcClass(), OBJC_SELECTOR("dateWithTimeIntervalSinceNow:"), seconds);
    }
    // Far ahead (4001-01-01) and far behind (year 0); shared, never released.
    static NSDate* distantFuture() { return msg<NSDate*>(objcClass(), OBJC_SELECTOR("distantFuture")); }
    static NSDate* distantPast() { return msg<NSDate*>(objcClass(), OBJC_SELECTOR("distantPast")); }

    NSTimeInterval timeIntervalSinceNow()
    {
        return msg<NSTimeInterval>(this, OBJC_SELECTOR("timeIntervalSinceNow"));
    }
    NSTimeInterval timeIntervalSinceReferenceDate()
    {
        return msg<NSTimeInterval>(this, OBJC_SELECTOR("timeIntervalSinceReferenceDate"));
    }
};
