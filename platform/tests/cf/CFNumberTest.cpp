// Tests numbers, booleans and data: conversions, comparison, hashing and ranges.
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFNull.h>
#include <CoreFoundation/CFNumber.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "cf/CFTestSupport.h"

namespace {

using cf_test::own;
using cf_test::utf8;

// Checks CFNumber conversions, comparison and hashing, then the shared boolean and null objects,
// then CFData copies and ranges. The number tests create values with this helper, whose type
// argument must match the C++ type of value, because CFNumberCreate reads raw bytes through the
// pointer. The table of conversions goes through read, which brings each result back as a double
// so that one table can hold them all.
template <class T> cf_test::Owned<CFNumberRef> number(CFNumberType type, T value)
{
    return own(CFNumberCreate(nullptr, type, &value));
}

// What CFNumberGetValue gave: the value read back as a double, and whether it was exact.
struct Read {
    double value;
    bool exact;
};

// CFNumberGetValue writes as many bytes as the type needs, so each case supplies a variable of
// that size. A double holds these smaller integers and floats exactly, so widening adds no loss of
// its own.
Read read(CFNumberRef n, CFNumberType type)
{
    switch (type) {
    case kCFNumberSInt8Type: {
        int8_t v;
        bool exact = CFNumberGetValue(n, type, &v);
        return {double(v), exact};
    }
    case kCFNumberSInt16Type: {
        int16_t v;
        bool exact = CFNumberGetValue(n, type, &v);
        return {double(v), exact};
    }
    case kCFNumberSInt32Type: {
        int32_t v;
        bool exact = CFNumberGetValue(n, type, &v);
        return {double(v), exact};
    }
    case kCFNumberFloat32Type: {
        float v;
        bool exact = CFNumberGetValue(n, type, &v);
        return {double(v), exact};
    }
    // Any other type is read as a 64-bit float whatever was asked for. 64-bit integers would not
    // fit a double exactly, so the test reads those directly.
    default: {
        double v;
        bool exact = CFNumberGetValue(n, kCFNumberFloat64Type, &v);
        return {v, exact};
    }
    }
}

TEST(CFNumber, ConvertsBetweenTypesAndReportsLoss)
{
    struct Case {
        cf_test::Owned<CFNumberRef> n;
        CFNumberType to;
        double expected;
        bool exact;
    };
    // Values out of range stop at the nearest limit, fractions are cut off and NaN becomes 0, each
    // reported as inexact. A float has 24 significant bits, so 16777217, which is 2^24 + 1, comes
    // back as 16777216. Widening 0.1f to a double is exact, while narrowing the double 0.1 is not.
    Case cases[] = {
        {number(kCFNumberIntType, 100), kCFNumberSInt8Type, 100, true},
        {number(kCFNumberIntType, 300), kCFNumberSInt8Type, 127, false}, // clamped
        {number(kCFNumberIntType, -300), kCFNumberSInt8Type, -128, false},
        {number(kCFNumberSInt64Type, int64_t(1) << 40), kCFNumberSInt32Type, 2147483647, false},
        {number(kCFNumberDoubleType, 3.75), kCFNumberSInt32Type, 3, false}, // truncated toward zero
        {number(kCFNumberDoubleType, -3.75), kCFNumberSInt16Type, -3, false},
        {number(kCFNumberDoubleType, 3.0), kCFNumberSInt32Type, 3, true},
        {number(kCFNumberDoubleType, 1e20), kCFNumberSInt32Type, 2147483647, false},
        {number(kCFNumberDoubleType, std::nan("")), kCFNumberSInt32Type, 0, false},
        {number(kCFNumberFloatType, 0.1f), kCFNumberFloat64Type, double(0.1f), true},
        {number(kCFNumberDoubleType, 0.1), kCFNumberFloat32Type, double(0.1f), false},
        {number(kCFNumberDoubleType, 0.5), kCFNumberFloat32Type, 0.5, true},
        {number(kCFNumberSInt64Type, int64_t(1) << 53), kCFNumberFloat64Type, 9007199254740992.0, true},
        {number(kCFNumberSInt32Type, 16777217), kCFNumberFloat32Type, 16777216, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << utf8(own(CFCopyDescription(c.n.get())).get()) << " as type " << c.to);
        Read r = read(c.n.get(), c.to);
        EXPECT_EQ(r.value, c.expected);
        EXPECT_EQ(r.exact, c.exact);
    }

    int64_t big = 0;
    // 2^53 + 1 is the first positive integer that a double cannot hold, so the float read reports
    // loss while the 64-bit integer read gives it back whole.
    auto odd = number(kCFNumberSInt64Type, (int64_t(1) << 53) + 1);
    double d;
    EXPECT_FALSE(CFNumberGetValue(odd.get(), kCFNumberFloat64Type, &d));
    EXPECT_TRUE(CFNumberGetValue(odd.get(), kCFNumberLongLongType, &big));
    EXPECT_EQ(big, (int64_t(1) << 53) + 1);
    // 1e19 lies above the largest signed 64-bit value, about 9.22e18, so the result is clamped to
    // that.
    auto huge = number(kCFNumberDoubleType, 1e19);
    EXPECT_FALSE(CFNumberGetValue(huge.get(), kCFNumberSInt64Type, &big));
    EXPECT_EQ(big, std::numeric_limits<int64_t>::max());
}

TEST(CFNumber, ReportsFixedSizeTypes)
{
    // Types named after C types are reported as the fixed-size type of the same width: long and
    // CFIndex as 64-bit integers, CGFloat as a 64-bit float.
    const std::pair<CFNumberType, CFNumberType> types[] = {
        {kCFNumberCharType, kCFNumberSInt8Type},     {kCFNumberShortType, kCFNumberSInt16Type},
        {kCFNumberIntType, kCFNumberSInt32Type},     {kCFNumberLongType, kCFNumberSInt64Type},
        {kCFNumberCFIndexType, kCFNumberSInt64Type}, {kCFNumberFloatType, kCFNumberFloat32Type},
        {kCFNumberDoubleType, kCFNumberFloat64Type}, {kCFNumberCGFloatType, kCFNumberFloat64Type},
    };
    for (auto [made, reported] : types) {
        auto n = number(made, int64_t(0)); // eight zero bytes read as any type
        EXPECT_EQ(CFNumberGetType(n.get()), reported) << made;
        EXPECT_EQ(CFNumberIsFloatType(n.get()),
                  reported == kCFNumberFloat32Type || reported == kCFNumberFloat64Type);
    }
    // The pointer is valid here, so the null result comes from the unknown type 17; the next call
    // has a valid type and a null pointer.
    EXPECT_EQ(CFNumberCreate(nullptr, 17, &types), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberIntType, nullptr), nullptr);
}

TEST(CFNumber, ComparesAndHashesByValueAcrossKinds)
{
    auto three = number(kCFNumberIntType, 3);
    auto threeDouble = number(kCFNumberDoubleType, 3.0);
    auto threeAndAHalf = number(kCFNumberFloatType, 3.5f);
    auto maxInt = number(kCFNumberSInt64Type, std::numeric_limits<int64_t>::max());
    // This is 2^63, one more than maxInt. Turning maxInt into a double would round it up to the
    // same value and make the two look equal.
    auto twoTo63 = number(kCFNumberDoubleType, 9223372036854775808.0);
    auto nan = number(kCFNumberDoubleType, std::nan(""));
    auto minusInfinity = number(kCFNumberDoubleType, -std::numeric_limits<double>::infinity());

    EXPECT_EQ(CFNumberCompare(three.get(), threeDouble.get(), nullptr), kCFCompareEqualTo);
    EXPECT_TRUE(CFEqual(three.get(), threeDouble.get()));
    // Equal objects need equal hashes, or an entry stored under 3 could not be found under 3.0.
    EXPECT_EQ(CFHash(three.get()), CFHash(threeDouble.get()));
    EXPECT_EQ(CFNumberCompare(three.get(), threeAndAHalf.get(), nullptr), kCFCompareLessThan);
    EXPECT_EQ(CFNumberCompare(maxInt.get(), twoTo63.get(), nullptr),
              kCFCompareLessThan); // no rounding to double
    // NaN is ordered below even minus infinity and equal to itself, unlike with the C++ ==
    // operator, which is false for NaN.
    EXPECT_EQ(CFNumberCompare(nan.get(), minusInfinity.get(), nullptr), kCFCompareLessThan);
    EXPECT_EQ(CFNumberCompare(nan.get(), nan.get(), nullptr), kCFCompareEqualTo);

    EXPECT_EQ(utf8(own(CFCopyDescription(threeAndAHalf.get())).get()), "3.5");
    // Described with the short digits of the float; widened to a double it would read
    // 0.10000000149011612.
    EXPECT_EQ(utf8(own(CFCopyDescription(number(kCFNumberFloatType, 0.1f).get())).get()), "0.1");
}

TEST(CFBoolean, IsAPairOfImmortalSingletons)
{
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    EXPECT_NE(CFBooleanGetTypeID(), CFNumberGetTypeID());
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
    // A boolean is its own type, so true does not equal the number 1.
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, number(kCFNumberIntType, 1).get()));
    // Two releases without a matching retain must leave the shared object usable.
    CFRelease(kCFBooleanTrue);
    CFRelease(kCFBooleanTrue);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));

    EXPECT_EQ(CFGetTypeID(kCFNull), CFNullGetTypeID());
    EXPECT_EQ(utf8(own(CFCopyDescription(kCFNull)).get()), "<null>");
}

TEST(CFData, CopiesMutatesAndCompares)
{
    const UInt8 bytes[] = {1, 2, 3, 4, 5};
    auto data = own(CFDataCreate(nullptr, bytes, 5));
    EXPECT_EQ(CFDataGetLength(data.get()), 5);
    // The data holds its own copy of the bytes, not the caller's array.
    EXPECT_NE(CFDataGetBytePtr(data.get()), bytes);
    EXPECT_EQ(std::string(CFDataGetBytePtr(data.get()), CFDataGetBytePtr(data.get()) + 5), "\1\2\3\4\5");

    auto copy = own(CFDataCreateCopy(nullptr, data.get()));
    EXPECT_EQ(copy.get(), data.get()); // immutable data is shared

    auto buffer = own(CFDataCreateMutableCopy(nullptr, 0, data.get()));
    CFDataAppendBytes(buffer.get(), bytes, 2);
    // The source lies inside the buffer being extended, so the append must still read the right
    // bytes if growing moves the storage. The buffer becomes 1 2 3 4 5 1 2 1 2 3, and the three
    // bytes from index 7 are 1 2 3.
    CFDataAppendBytes(buffer.get(), CFDataGetBytePtr(buffer.get()), 3); // from itself
    EXPECT_EQ(CFDataGetLength(buffer.get()), 10);
    UInt8 tail[3];
    CFDataGetBytes(buffer.get(), CFRangeMake(7, 3), tail);
    EXPECT_EQ(std::string(tail, tail + 3), "\1\2\3");
    // Growing from 10 to 12 fills the new bytes with zero; shrinking to 5 then leaves the original
    // five, so the buffer equals data again.
    CFDataSetLength(buffer.get(), 12);
    EXPECT_EQ(CFDataGetBytePtr(buffer.get())[11], 0);
    CFDataSetLength(buffer.get(), 5);
    EXPECT_TRUE(CFEqual(buffer.get(), data.get()));
    EXPECT_EQ(CFHash(buffer.get()), CFHash(data.get()));

    // A copy of mutable data must have its own bytes: the write to the buffer afterwards does not
    // reach it.
    auto frozen = own(CFDataCreateCopy(nullptr, buffer.get()));
    CFDataGetMutableBytePtr(buffer.get())[0] = 9;
    EXPECT_EQ(CFDataGetBytePtr(frozen.get())[0], 1);
    EXPECT_EQ(utf8(own(CFCopyDescription(frozen.get())).get()), "<01020304 05>");

    // Null bytes are refused with a length of 3 but accepted with 0, which gives empty data.
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 3), nullptr);
    auto empty = own(CFDataCreate(nullptr, nullptr, 0));
    EXPECT_EQ(CFDataGetLength(empty.get()), 0);
}

TEST(CFDataDeathTest, RangeOutsideTheDataIsFatal)
{
    const UInt8 bytes[] = {1, 2, 3};
    auto data = own(CFDataCreate(nullptr, bytes, 3));
    UInt8 out[4];
    // Start 1 plus length 3 ends at 4, one past the data. The output has room for four bytes, so
    // only the range is at fault.
    EXPECT_DEATH(CFDataGetBytes(data.get(), CFRangeMake(1, 3), out), "out of bounds");
}

} // namespace
