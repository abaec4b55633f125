/*
 * Makes reference-counted colour space objects that hold nothing but a component count, so device
 * RGB and both accepted names give interchangeable objects. Each creation hands the caller one
 * reference, to be given back with CGColorSpaceRelease.
 */
#include <CoreFoundation/CFString.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGDirectDisplay.h>

#include "QuartzObjects.h"

const CFStringRef kCGColorSpaceGenericRGB = CFSTR("kCGColorSpaceGenericRGB");
const CFStringRef kCGColorSpaceSRGB = CFSTR("kCGColorSpaceSRGB");

CGColorSpaceRef CGColorSpaceCreateDeviceRGB()
{
    return new CGColorSpace;
}

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name)
{
    if (!name)
        return nullptr;
    if (CFEqual(name, kCGColorSpaceGenericRGB) || CFEqual(name, kCGColorSpaceSRGB))
        return new CGColorSpace;
    // An unknown name gives null, which the retain, release and component-count calls here accept.
    return nullptr;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space)
{
    return orvo::platform::quartz::retain(space);
}

void CGColorSpaceRelease(CGColorSpaceRef space)
{
    orvo::platform::quartz::release(space);
}

size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space)
{
    return space ? space->components : 0;
}

CGDirectDisplayID CGMainDisplayID()
{
    return 1;
}

// The caller owns the result, a new object on each call.
CGColorSpaceRef CGDisplayCopyColorSpace(CGDirectDisplayID)
{
    return CGColorSpaceCreateDeviceRGB();
}
