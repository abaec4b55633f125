#pragma once
// Core Foundation numbers and booleans: immutable values, safe to share between threads.
//
// A number keeps a 64-bit integer or a double, by the kind of type it was made with;
// CFNumberGetValue converts to any type and reports whether the conversion lost nothing.
// The two booleans are immortal singletons of a type of their own.
#include <CoreFoundation/CFBase.h>

using CFNumberRef = const struct __CFNumber*;
using CFBooleanRef = const struct __CFBoolean*;

using CFNumberType = CFIndex;
enum : CFNumberType {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
    kCFNumberNSIntegerType = 15,
    kCFNumberCGFloatType = 16,
    kCFNumberMaxType = 16,
};

CFTypeID CFNumberGetTypeID();
// NULL for an unknown type or a NULL value pointer.
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
// The fixed-size type of the one the number was made with (kCFNumberIntType gives
// kCFNumberSInt32Type, kCFNumberDoubleType kCFNumberFloat64Type, ...).
CFNumberType CFNumberGetType(CFNumberRef number);
CFIndex CFNumberGetByteSize(CFNumberRef number);
Boolean CFNumberIsFloatType(CFNumberRef number);
// Stores the value converted to `theType`: integers out of range are clamped, fractions truncated
// toward zero. True when the stored value equals the number exactly.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
// Orders by value across integer and floating-point numbers; NaN is below every other value.
CFComparisonResult CFNumberCompare(CFNumberRef number, CFNumberRef otherNumber, void* context);

CFTypeID CFBooleanGetTypeID();
Boolean CFBooleanGetValue(CFBooleanRef boolean);
// The singletons; functions so that they exist before any static initialiser uses them.
CFBooleanRef _CFBooleanGetTrue();
CFBooleanRef _CFBooleanGetFalse();
#define kCFBooleanTrue (_CFBooleanGetTrue())
#define kCFBooleanFalse (_CFBooleanGetFalse())
