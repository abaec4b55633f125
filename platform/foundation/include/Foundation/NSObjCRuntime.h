#pragma once
// Foundation's basic types.
#include <objc/objc.h>

#include <CoreFoundation/CFBase.h>

using NSTimeInterval = double;
using unichar = UniChar;
