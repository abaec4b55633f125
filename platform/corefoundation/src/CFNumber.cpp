/*
 * Implements numbers and the two boolean singletons. CFNumberCreate reduces the requested type to
 * a fixed-size one and stores the value widened, as int64 or double; CFNumberGetValue converts
 * back and reports whether the value survived unchanged. Comparison, equality and hashing work on
 * the value and not on the type it was created with, so an 8-bit 5 equals a double 5.0. Public
 * calls check their object first, and a NULL or foreign one is fatal.
 */
#include <CoreFoundation/CFNumber.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace orvo::platform::cf;

// m_float selects which of the two value fields counts; the other stays 0. m_eType remembers the
// width for CFNumberGetType, CFNumberGetByteSize and the description, and plays no part in
// comparing.
struct __CFNumber : objc_object {
    CFNumberType m_eType = kCFNumberSInt32Type; // always one of the fixed-size types
    bool m_float = false;
    int64_t m_integer = 0; // when !m_float
    double m_real = 0;     // when m_float
};

struct __CFBoolean : objc_object {
    bool m_value = false;
};

namespace {

// The fixed-size type that stands for `type`, or 0 for an unknown type.
CFNumberType fixedType(CFNumberType type)
{
    // The aliases follow a 64-bit platform where long, CFIndex and CGFloat take 8 bytes. A wrong
    // mapping would make load and store touch the wrong number of bytes at the caller's pointer.
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return kCFNumberSInt8Type;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return kCFNumberSInt16Type;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return kCFNumberSInt32Type;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        return kCFNumberSInt64Type;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return kCFNumberFloat32Type;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        return kCFNumberFloat64Type;
    default:
        return 0;
    }
}

bool isFloat(CFNumberType fixed)
{
    return fixed == kCFNumberFloat32Type || fixed == kCFNumberFloat64Type;
}

// INT64_MAX has no exact double, but 2^63 has, so range tests on doubles use "below 2^63" in place
// of "at most INT64_MAX".
constexpr double kTwoTo63 = 9223372036854775808.0;

// The number as a value of the signed integer type of `bits`, clamped; true when exact.
bool toInteger(const __CFNumber* n, int bits, int64_t& out)
{
    // For 8 bits this gives 127 and -128. 64 bits stands apart because the shift by 63 would
    // overflow.
    const int64_t max = bits == 64 ? INT64_MAX : (int64_t(1) << (bits - 1)) - 1;
    const int64_t min = -max - 1;
    if (!n->m_float) {
        out = n->m_integer < min ? min : n->m_integer > max ? max : n->m_integer;
        return out == n->m_integer;
    }
    double d = n->m_real;
    // NaN has no integer value and casting it is undefined, so it becomes 0 and inexact.
    if (std::isnan(d)) {
        out = 0;
        return false;
    }
    double t = std::trunc(d);
    // The range is tested before the cast, since casting a double that does not fit int64 is
    // undefined. -2^63 itself fits, hence the strict comparison on the low side.
    if (t >= kTwoTo63)
        out = INT64_MAX;
    else if (t < -kTwoTo63)
        out = INT64_MIN;
    else
        out = static_cast<int64_t>(t);
    bool exact = t == d && t < kTwoTo63 && t >= -kTwoTo63;
    // Second clamp, to the narrower type: 300.0 asked for as 8 bits gives 127 and false, while 2.5
    // passes here as 2 and is inexact through the truncation.
    if (out < min || out > max) {
        out = out < min ? min : max;
        exact = false;
    }
    return exact;
}

long double asLongDouble(const __CFNumber* n)
{
    return n->m_float ? static_cast<long double>(n->m_real) : static_cast<long double>(n->m_integer);
}

CFComparisonResult compareNumbers(const __CFNumber* a, const __CFNumber* b)
{
    // Two integers are compared directly, with no conversion that could round.
    if (!a->m_float && !b->m_float)
        return a->m_integer < b->m_integer   ? kCFCompareLessThan
               : a->m_integer > b->m_integer ? kCFCompareGreaterThan
                                             : kCFCompareEqualTo;
    // NaN is ordered below every other number and equal to another NaN. Plain comparisons would be
    // false both ways and make it look equal to everything.
    bool aNaN = a->m_float && std::isnan(a->m_real);
    bool bNaN = b->m_float && std::isnan(b->m_real);
    if (aNaN || bNaN)
        return aNaN == bNaN ? kCFCompareEqualTo : aNaN ? kCFCompareLessThan : kCFCompareGreaterThan;
    // The x86 long double holds every int64 and every double exactly.
    long double x = asLongDouble(a), y = asLongDouble(b);
    return x < y ? kCFCompareLessThan : x > y ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

Boolean numberEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    return compareNumbers(static_cast<const __CFNumber*>(cf1), static_cast<const __CFNumber*>(cf2)) ==
           kCFCompareEqualTo;
}

CFHashCode numberHash(CFTypeRef cf)
{
    // Equal numbers hash alike: an integral double hashes as the integer it equals.
    auto* n = static_cast<const __CFNumber*>(cf);
    int64_t i = n->m_integer;
    if (n->m_float) {
        double d = n->m_real;
        // Fractions, infinities, NaN and values beyond int64 equal no stored integer, so their own
        // bytes are hashed. Others go through the integer: 5.0 hashes as 5, and -0.0 as 0.
        if (!(std::trunc(d) == d && d >= -kTwoTo63 && d < kTwoTo63))
            return hashBytes(&d, sizeof d);
        i = static_cast<int64_t>(d);
    }
    return hashBytes(&i, sizeof i);
}

CFStringRef numberCopyDescription(CFTypeRef cf)
{
    auto* n = static_cast<const __CFNumber*>(cf);
    char text[64];
    // to_chars writes the shortest text that reads back to the same value. A Float32 is narrowed
    // first, so 0.1f prints "0.1" and not the digits of its widened double, "0.10000000149011612".
    std::to_chars_result r;
    if (!n->m_float)
        r = std::to_chars(text, text + sizeof text, n->m_integer);
    else if (n->m_eType == kCFNumberFloat32Type)
        r = std::to_chars(text, text + sizeof text, static_cast<float>(n->m_real));
    else
        r = std::to_chars(text, text + sizeof text, n->m_real);
    return createStringFromASCII(std::string_view(text, static_cast<size_t>(r.ptr - text)));
}

const CFRuntimeClass kNumberClass = {"__NSCFNumber", "NSNumber",  &destroy<__CFNumber>,
                                     &numberEqual,   &numberHash, &numberCopyDescription};

const __CFNumber* numberObject(CFNumberRef number, const char* function)
{
    return object<const __CFNumber>(number, CFNumberGetTypeID(), function);
}

CFHashCode booleanHash(CFTypeRef cf)
{
    return static_cast<const __CFBoolean*>(cf)->m_value;
}

CFStringRef booleanCopyDescription(CFTypeRef cf)
{
    return createStringFromASCII(static_cast<const __CFBoolean*>(cf)->m_value ? "1" : "0");
}

// There is no finalize callback, as the objects are immortal and own nothing.
const CFRuntimeClass kBooleanClass = {"__NSCFBoolean", "NSNumber",   nullptr,
                                      nullptr,         &booleanHash, &booleanCopyDescription};

// Called once for each value, from the static initialisers of _CFBooleanGetTrue and
// _CFBooleanGetFalse.
CFBooleanRef makeBoolean(bool value)
{
    __CFBoolean* b = _CFRuntimeCreate<__CFBoolean>(CFBooleanGetTypeID());
    if (!b)
        fatal("CFBoolean", "cannot create the boolean singletons");
    b->m_value = value;
    makeImmortal(b);
    return b;
}

// memcpy lets the caller's pointer have any alignment, here and in load.
template <class T> void store(void* valuePtr, T value)
{
    std::memcpy(valuePtr, &value, sizeof value);
}

template <class T> T load(const void* valuePtr)
{
    T value;
    std::memcpy(&value, valuePtr, sizeof value);
    return value;
}

} // namespace

CFTypeID CFNumberGetTypeID()
{
    static const CFTypeID s_typeID = _CFRuntimeRegisterClass(&kNumberClass);
    return s_typeID;
}

// Returns NULL for an unknown type or a NULL valuePtr, before an object is made. valuePtr must
// point to as many bytes as the type takes.
CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
{
    CFNumberType fixed = fixedType(theType);
    if (!fixed || !valuePtr)
        return nullptr;
    __CFNumber* n = _CFRuntimeCreate<__CFNumber>(CFNumberGetTypeID());
    if (!n)
        return nullptr;
    n->m_eType = fixed;
    n->m_float = isFloat(fixed);
    // `fixed` can only be one of the six types fixedType returns, so the default case is Float64.
    switch (fixed) {
    case kCFNumberSInt8Type:
        n->m_integer = load<int8_t>(valuePtr);
        break;
    case kCFNumberSInt16Type:
        n->m_integer = load<int16_t>(valuePtr);
        break;
    case kCFNumberSInt32Type:
        n->m_integer = load<int32_t>(valuePtr);
        break;
    case kCFNumberSInt64Type:
        n->m_integer = load<int64_t>(valuePtr);
        break;
    case kCFNumberFloat32Type:
        n->m_real = load<float>(valuePtr);
        break;
    default:
        n->m_real = load<double>(valuePtr);
        break;
    }
    return n;
}

CFNumberType CFNumberGetType(CFNumberRef number)
{
    return numberObject(number, "CFNumberGetType")->m_eType;
}

CFIndex CFNumberGetByteSize(CFNumberRef number)
{
    switch (numberObject(number, "CFNumberGetByteSize")->m_eType) {
    case kCFNumberSInt8Type:
        return 1;
    case kCFNumberSInt16Type:
        return 2;
    case kCFNumberSInt32Type:
    case kCFNumberFloat32Type:
        return 4;
    default:
        return 8;
    }
}

Boolean CFNumberIsFloatType(CFNumberRef number)
{
    return numberObject(number, "CFNumberIsFloatType")->m_float;
}

// The value is stored even when the result is false, clamped, truncated or rounded to fit. Only an
// unknown type or a NULL valuePtr leaves the destination untouched.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr)
{
    const __CFNumber* n = numberObject(number, "CFNumberGetValue");
    CFNumberType fixed = fixedType(theType);
    if (!fixed || !valuePtr)
        return false;
    int64_t i = 0;
    bool exact;
    switch (fixed) {
    case kCFNumberSInt8Type:
        exact = toInteger(n, 8, i);
        store(valuePtr, static_cast<int8_t>(i));
        return exact;
    case kCFNumberSInt16Type:
        exact = toInteger(n, 16, i);
        store(valuePtr, static_cast<int16_t>(i));
        return exact;
    case kCFNumberSInt32Type:
        exact = toInteger(n, 32, i);
        store(valuePtr, static_cast<int32_t>(i));
        return exact;
    case kCFNumberSInt64Type:
        exact = toInteger(n, 64, i);
        store(valuePtr, i);
        return exact;
    case kCFNumberFloat32Type: {
        float f = n->m_float ? static_cast<float>(n->m_real) : static_cast<float>(n->m_integer);
        store(valuePtr, f);
        // NaN differs from itself, so the comparison below would call a faithful copy inexact.
        if (n->m_float && std::isnan(n->m_real))
            return true;
        // Compared in long double so that rounding shows: the integer 16777217 becomes the float
        // 16777216 and gives false.
        return static_cast<long double>(f) == asLongDouble(n);
    }
    default: {
        double d = n->m_float ? n->m_real : static_cast<double>(n->m_integer);
        store(valuePtr, d);
        // Stored reals are doubles already and always exact; integers may round once they pass
        // 2^53.
        return n->m_float || static_cast<long double>(d) == asLongDouble(n);
    }
    }
}

CFComparisonResult CFNumberCompare(CFNumberRef number, CFNumberRef otherNumber, void*)
{
    return compareNumbers(numberObject(number, "CFNumberCompare"),
                          numberObject(otherNumber, "CFNumberCompare"));
}

CFTypeID CFBooleanGetTypeID()
{
    static const CFTypeID s_typeID = _CFRuntimeRegisterClass(&kBooleanClass);
    return s_typeID;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean)
{
    return object<const __CFBoolean>(boolean, CFBooleanGetTypeID(), "CFBooleanGetValue")->m_value;
}

CFBooleanRef _CFBooleanGetTrue()
{
    static const CFBooleanRef s_true = makeBoolean(true);
    return s_true;
}

CFBooleanRef _CFBooleanGetFalse()
{
    static const CFBooleanRef s_false = makeBoolean(false);
    return s_false;
}
