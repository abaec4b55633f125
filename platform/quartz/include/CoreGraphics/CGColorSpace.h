#pragma once
// Colour spaces. Every space of the layer is an RGB space; pixels are not converted between
// spaces. Reference-counted: Create and Copy answer a reference the caller releases.
#include <CoreFoundation/CFBase.h>

struct CGColorSpace;
using CGColorSpaceRef = CGColorSpace*;

extern const CFStringRef kCGColorSpaceGenericRGB;
extern const CFStringRef kCGColorSpaceSRGB;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
// Null for a name the layer does not know.
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space); // null is ignored
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
