#pragma once
// Displays, as far as the libraries ask: the main display and its colour space.
#include <cstdint>

#include <CoreGraphics/CGColorSpace.h>

using CGDirectDisplayID = uint32_t;
using CGError = int32_t;
enum : CGError { kCGErrorSuccess = 0, kCGErrorFailure = 1000, kCGErrorIllegalArgument = 1001 };

CGDirectDisplayID CGMainDisplayID();
// A new reference to the display's colour space (device RGB on every display of the layer).
CGColorSpaceRef CGDisplayCopyColorSpace(CGDirectDisplayID display);
