#pragma once
// The Core Foundation null object: an immortal singleton standing for "no value" inside a
// collection, which cannot hold NULL.
#include <CoreFoundation/CFBase.h>

using CFNullRef = const struct __CFNull*;

CFTypeID CFNullGetTypeID();
// The singleton; a function so that it exists before any static initialiser uses it.
CFNullRef _CFNullGet();
#define kCFNull (_CFNullGet())
