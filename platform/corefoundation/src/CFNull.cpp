/*
 * Makes the null singleton on first use and returns the same immortal object from then on, so
 * callers can test for it by address, as CFPreferences does with kCFNull. Failing to create it is
 * fatal, never a NULL result.
 */
#include <CoreFoundation/CFNull.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

using namespace orvo::platform::cf;

struct __CFNull : objc_object {};

namespace {

CFStringRef nullCopyDescription(CFTypeRef)
{
    return createStringFromASCII("<null>");
}

const CFRuntimeClass kNullClass = {"NSNull", nullptr, nullptr, nullptr, nullptr, &nullCopyDescription};

} // namespace

CFTypeID CFNullGetTypeID()
{
    static const CFTypeID s_typeID = _CFRuntimeRegisterClass(&kNullClass);
    return s_typeID;
}

CFNullRef _CFNullGet()
{
    static const CFNullRef s_null = [] {
        __CFNull* n = _CFRuntimeCreate<__CFNull>(CFNullGetTypeID());
        if (!n)
            fatal("CFNull", "cannot create the null singleton");
        makeImmortal(n);
        return n;
    }();
    return s_null;
}
