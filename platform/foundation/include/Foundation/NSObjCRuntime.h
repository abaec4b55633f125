#pragma once
// Foundation's basic types.
#include <objc/objc.h>

#include <CoreFoundation/CFBase.h>

using NSTimeInterval = double;
using unichar = UniChar;

// "No such index or location" in ranges and searches.
constexpr NSInteger NSNotFound = 0x7FFFFFFFFFFFFFFFL;
