// Tests strings: encodings, normalization, comparison, searching and formatting.
#include <CoreFoundation/CFLocale.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cf/CFTestSupport.h"

namespace {

using cf_test::own;
using cf_test::Owned;
using cf_test::str;
using cf_test::units;
using cf_test::utf8;

// Builds strings through the public create calls and checks them as UTF-16 units, UTF-8 text or
// encoded bytes against fixed expectations. fromBytes brings raw bytes in, toBytes takes encoded
// bytes out, and normalized yields a mutable copy in the wanted form; str, units and utf8 from the
// support header do the rest. Owned handles release what a test creates when they leave scope,
// except in the last test, which releases by hand. No fixture is shared, so the tests do not
// depend on their order.
Owned<CFStringRef> fromBytes(const std::string& bytes, CFStringEncoding encoding, bool external = false)
{
    return own(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                       static_cast<CFIndex>(bytes.size()), encoding, external));
}

std::string toBytes(CFStringRef s, CFStringEncoding encoding, UInt8 lossByte = 0, bool external = false)
{
    // 64 bytes is the ceiling for these short samples. The count of converted units is dropped, so
    // a conversion that stops early shows only as shorter output, cut at used.
    std::vector<UInt8> buffer(64);
    CFIndex used = 0;
    CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), encoding, lossByte, external, buffer.data(),
                     static_cast<CFIndex>(buffer.size()), &used);
    return std::string(buffer.begin(), buffer.begin() + used);
}

Owned<CFMutableStringRef> normalized(const char* text, CFStringNormalizationForm form)
{
    // Normalizing works in place and may lengthen the text, so it needs a mutable copy; the
    // capacity 0 sets no length limit. The temporary from str lives until the end of this
    // statement, long enough to be copied.
    auto s = own(CFStringCreateMutableCopy(nullptr, 0, str(text).get()));
    CFStringNormalize(s.get(), form);
    return s;
}

TEST(CFString, RoundTripsUTF8ThroughUTF16)
{
    struct Case {
        const char* utf8;
        std::vector<UniChar> units;
    };
    const Case cases[] = {
        {"", {}},
        {"abc", {'a', 'b', 'c'}},
        {"caf\xC3\xA9", {'c', 'a', 'f', 0x00E9}},
        {"\xE2\x82\xAC 5", {0x20AC, ' ', '5'}},
        {"\xF0\x9F\x98\x80!", {0xD83D, 0xDE00, '!'}}, // U+1F600, a surrogate pair
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},       // U+10FFFF, the last code point
        {"\xEF\xBB\xBFx", {0xFEFF, 'x'}},             // a BOM is a character unless external
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        auto s = str(c.utf8);
        // A fatal check, because units and utf8 below would otherwise be handed NULL; it ends the
        // whole test, not just this case.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(units(s.get()), c.units);
        // Length counts UTF-16 units, not characters: U+1F600 followed by '!' has length 3.
        EXPECT_EQ(CFStringGetLength(s.get()), static_cast<CFIndex>(c.units.size()));
        EXPECT_EQ(utf8(s.get()), c.utf8);

        char buffer[32];
        ASSERT_TRUE(CFStringGetCString(s.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
        EXPECT_STREQ(buffer, c.utf8);
        // Builds the same text without any decoding, so equality here shows that the content
        // decides and not the way a string was made.
        auto fromUnits =
            own(CFStringCreateWithCharacters(nullptr, c.units.data(), static_cast<CFIndex>(c.units.size())));
        EXPECT_TRUE(CFEqual(fromUnits.get(), s.get()));
    }
}

TEST(CFString, RefusesInvalidUTF8)
{
    // Some literals are split because a hex escape swallows every hex digit after it: "\xFFb"
    // would be one oversized escape. As an example of the range check, F4 90 80 80 decodes to
    // 0x100000 + 0x10000 = 0x110000, one past the last code point.
    const char* invalid[] = {
        "a\xFF"
        "b",     // not a lead byte
        "a\xC3", // cut at the end
        "a\xC3\x28"
        "b",                    // broken continuation
        "\xC0\xAF",             // overlong "/"
        "\xE0\x80\xAF",         // overlong, three bytes
        "\xED\xA0\x80",         // an encoded surrogate
        "\xF4\x90\x80\x80",     // above U+10FFFF
        "\xF8\x88\x80\x80\x80", // five-byte form
    };
    for (const char* bytes : invalid) {
        // PrintToString writes the invalid bytes as escapes, which keeps the failure message
        // readable.
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        // Both creation paths must refuse the input: the one given a length and the one that reads
        // up to the terminating NUL.
        EXPECT_EQ(fromBytes(bytes, kCFStringEncodingUTF8), nullptr);
        EXPECT_EQ(str(bytes), nullptr);
    }
    // Only the given length is read: a sequence cut by the length is refused, the bytes before it taken.
    const char text[] = {'a', 'b', '\xC3', '\xA9'};
    // Three bytes end between C3 and A9. The array has no terminator, so the length is the only
    // thing that bounds the read.
    EXPECT_EQ(own(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text), 3,
                                          kCFStringEncodingUTF8, false)),
              nullptr);
    auto ab = own(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text), 2,
                                          kCFStringEncodingUTF8, false));
    EXPECT_EQ(utf8(ab.get()), "ab");
}

TEST(CFString, DecodesAndEncodesEightBitAndUTF16Encodings)
{
    EXPECT_EQ(utf8(fromBytes("\x8E", kCFStringEncodingMacRoman).get()), "\xC3\xA9");     // é
    EXPECT_EQ(utf8(fromBytes("\xDB", kCFStringEncodingMacRoman).get()), "\xE2\x82\xAC"); // €
    EXPECT_EQ(utf8(fromBytes("\xE9", kCFStringEncodingISOLatin1).get()), "\xC3\xA9");
    // One byte above 0x7F fails the whole call; the valid "a" before it is not returned.
    EXPECT_EQ(fromBytes("a\x80", kCFStringEncodingASCII), nullptr);
    EXPECT_EQ(fromBytes("abc", 0x0C000100 /* UTF-32, not offered */), nullptr);

    // The explicit length 4 keeps the NUL byte in the std::string. FE FF selects big-endian order
    // and is dropped even though external is false, so 00 41 gives "A".
    EXPECT_EQ(utf8(fromBytes(std::string("\xFE\xFF\0A", 4), kCFStringEncodingUTF16).get()), "A");
    // The same letter in little-endian order. The literal is split so that the 'A' is not read as
    // a further digit of \xFE.
    EXPECT_EQ(utf8(fromBytes(std::string("\xFF\xFE"
                                         "A\0",
                                         4),
                             kCFStringEncodingUTF16)
                       .get()),
              "A");
    // Without a byte order mark, 41 00 is "A" only on a little-endian host; read the other way it
    // would be U+4100.
    EXPECT_EQ(utf8(fromBytes(std::string("A\0", 2), kCFStringEncodingUTF16).get()), "A"); // host order
    EXPECT_EQ(utf8(fromBytes(std::string("\0A", 2), kCFStringEncodingUTF16BE).get()), "A");
    EXPECT_EQ(fromBytes("abc", kCFStringEncodingUTF16LE), nullptr); // odd length
    // With external set, the leading EF BB BF is taken as a mark and removed, whereas the round
    // trip test above keeps it as U+FEFF.
    EXPECT_EQ(units(fromBytes("\xEF\xBB\xBFx", kCFStringEncodingUTF8, true).get()),
              std::vector<UniChar>{'x'});

    auto euro = str("\xE2\x82\xAC\xC3\xA9");
    EXPECT_EQ(toBytes(euro.get(), kCFStringEncodingMacRoman), "\xDB\x8E");
    // A loss byte of 0 means no replacement. The euro sign comes first and has no Latin-1 form, so
    // not even the é behind it is written.
    EXPECT_EQ(toBytes(euro.get(), kCFStringEncodingISOLatin1), "");           // stops at the first misfit
    EXPECT_EQ(toBytes(euro.get(), kCFStringEncodingISOLatin1, '?'), "?\xE9"); // or replaces it
    // An encoding that names its byte order writes no mark. The length 4 is needed because the
    // third byte is 00.
    EXPECT_EQ(toBytes(euro.get(), kCFStringEncodingUTF16BE), std::string("\x20\xAC\x00\xE9", 4));
    // Plain UTF-16 with external set writes a mark first: two bytes FF FE, then 20AC as AC 20 and
    // 00E9 as E9 00, six in all. This too expects a little-endian host.
    EXPECT_EQ(toBytes(euro.get(), kCFStringEncodingUTF16, 0, true),
              std::string("\xFF\xFE\xAC\x20\xE9\x00", 6));

    // A lone surrogate has no UTF-8 form.
    const UniChar lone[] = {'a', 0xD800};
    // Creation from units does not check surrogate pairing, so the broken text is accepted here
    // and fails only when it is converted.
    auto broken = own(CFStringCreateWithCharacters(nullptr, lone, 2));
    char buffer[16];
    EXPECT_FALSE(CFStringGetCString(broken.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_EQ(toBytes(broken.get(), kCFStringEncodingUTF8, '?'), "a?");
}

TEST(CFString, GetBytesStopsAtTheBufferWithoutSplittingACharacter)
{
    auto s = str("a\xF0\x9F\x98\x80"
                 "b"); // a, U+1F600 (four bytes, two units), b
    UInt8 buffer[4];
    // Starts at a value no successful call reports, so a count left unwritten would be noticed.
    CFIndex used = -1;
    // The "a" takes one byte and leaves three, too few for the four-byte U+1F600. Conversion stops
    // there instead of skipping ahead to "b", and reports one unit and one byte.
    EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 4), kCFStringEncodingUTF8, 0, false, buffer, 4, &used),
              1);
    EXPECT_EQ(used, 1);
    // A null buffer only measures: all 4 units are counted, and used becomes 1 + 4 + 1 = 6.
    EXPECT_EQ(
        CFStringGetBytes(s.get(), CFRangeMake(0, 4), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 4);
    EXPECT_EQ(used, 6);

    // Six bytes of text plus the terminator need exactly 7. With 6 the call fails and leaves an
    // empty string, so the old "xxxxx" does not survive.
    char exact[7];
    EXPECT_TRUE(CFStringGetCString(s.get(), exact, sizeof exact, kCFStringEncodingUTF8));
    char small[6] = "xxxxx";
    EXPECT_FALSE(CFStringGetCString(s.get(), small, sizeof small, kCFStringEncodingUTF8));
    EXPECT_STREQ(small, "");

    // The bound is three bytes per UTF-16 unit in UTF-8: 4 * 3 = 12. Four-byte characters stay
    // within it because they use two units. A negative length gives kCFNotFound.
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(4, kCFStringEncodingUTF8), 12);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(4, kCFStringEncodingUTF16), 8);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(4, kCFStringEncodingMacRoman), 4);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(-1, kCFStringEncodingUTF8), kCFNotFound);
}

TEST(CFString, NormalizesToFormsCAndD)
{
    struct Case {
        const char* text;
        CFStringNormalizationForm form;
        std::vector<UniChar> expected;
    };
    // Expected values are listed as units so that the order of marks is visible. The Hangul case
    // can be worked out: D55C - AC00 = 10588, which is 18 * 588 + 0 * 28 + 4, giving 1100 + 18 =
    // 1112, 1161 + 0 and 11A7 + 4 = 11AB.
    const Case cases[] = {
        {"e\xCC\x81", kCFStringNormalizationFormC, {0x00E9}},
        {"\xC3\xA9", kCFStringNormalizationFormD, {'e', 0x0301}},
        {"\xC3\xA9", kCFStringNormalizationFormC, {0x00E9}},
        // Marks are put in canonical order: dot below (220) before dot above (230).
        {"d\xCC\x87\xCC\xA3", kCFStringNormalizationFormD, {'d', 0x0323, 0x0307}},
        {"d\xCC\x87\xCC\xA3", kCFStringNormalizationFormC, {0x1E0D, 0x0307}},
        // Hangul syllables decompose into jamo and compose back.
        {"\xED\x95\x9C", kCFStringNormalizationFormD, {0x1112, 0x1161, 0x11AB}},
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", kCFStringNormalizationFormC, {0xD55C}},
        // A composition exclusion stays decomposed in form C.
        {"\xE0\xA5\x98", kCFStringNormalizationFormC, {0x0915, 0x093C}},
        // The compatibility forms are not offered and leave the text alone.
        {"\xEF\xAC\x81", kCFStringNormalizationFormKC, {0xFB01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(units(normalized(c.text, c.form).get()), c.expected);
    }
    // Round trip with a character outside the BMP that has a canonical decomposition.
    auto composed = normalized("\xF0\x9D\x85\x9E", kCFStringNormalizationFormD); // U+1D15E
    // U+1D15E becomes U+1D157 and U+1D165, each a surrogate pair. Code that looked at single units
    // would find no decomposition here.
    EXPECT_EQ(units(composed.get()), (std::vector<UniChar>{0xD834, 0xDD57, 0xD834, 0xDD65}));
}

TEST(CFString, ComparesWithOptions)
{
    struct Case {
        const char* a;
        const char* b;
        CFStringCompareFlags options;
        CFComparisonResult expected;
    };
    // Without options the first differing character decides: 'a' (61) is above 'A' (41), and '2'
    // is above the '1' of "10". With kCFCompareNumerically digit runs compare as numbers, so 2 <
    // 10, "02" equals "2", and 10 > 9 settles "a10b" before its letters are reached. In the last
    // case comparing raw units would give the opposite answer, as D83D is below FF5E.
    const Case cases[] = {
        {"abc", "abc", 0, kCFCompareEqualTo},
        {"abc", "abd", 0, kCFCompareLessThan},
        {"abc", "ab", 0, kCFCompareGreaterThan},
        {"abc", "ABC", 0, kCFCompareGreaterThan},
        {"abc", "ABC", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8", kCFCompareCaseInsensitive,
         kCFCompareEqualTo},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"\xC3\xA9", "e\xCC\x81", 0, kCFCompareGreaterThan},
        {"\xC3\xA9", "e\xCC\x81", kCFCompareNonliteral, kCFCompareEqualTo},
        {"\xC3\x89", "e\xCC\x81", kCFCompareNonliteral | kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"file2", "file10", 0, kCFCompareGreaterThan},
        {"file2", "file10", kCFCompareNumerically, kCFCompareLessThan},
        {"v1.02", "v1.2", kCFCompareNumerically, kCFCompareEqualTo},
        {"a10b", "a9c", kCFCompareNumerically, kCFCompareGreaterThan},
        // Code point order: U+1F600 (a surrogate pair) is above U+FF5E.
        {"\xF0\x9F\x98\x80", "\xEF\xBD\x9E", 0, kCFCompareGreaterThan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CFStringCompare(str(c.a).get(), str(c.b).get(), c.options), c.expected);
    }
    // The range picks "ABC" out of the first string only; the second is compared whole.
    EXPECT_EQ(CFStringCompareWithOptions(str("xxABCxx").get(), str("abc").get(), CFRangeMake(2, 3),
                                         kCFCompareCaseInsensitive),
              kCFCompareEqualTo);
}

TEST(CFString, FindsSubstringsAndAffixes)
{
    // Offsets used below, in UTF-16 units: "Hello" 0, "hello" 7, the emoji 13 with length 2,
    // "world" 16, total length 21.
    auto s = str("Hello, hello \xF0\x9F\x98\x80 world");
    // Returns a pair so that location and length are checked together. The expected values are
    // written as long to match CFIndex.
    auto find = [&](const char* needle, CFStringCompareFlags options) {
        CFRange r = CFStringFind(s.get(), str(needle).get(), options);
        return std::make_pair(r.location, r.length);
    };
    EXPECT_EQ(find("hello", 0), std::make_pair(7L, 5L));
    EXPECT_EQ(find("hello", kCFCompareCaseInsensitive), std::make_pair(0L, 5L));
    EXPECT_EQ(find("HELLO", kCFCompareCaseInsensitive | kCFCompareBackwards), std::make_pair(7L, 5L));
    // Anchored allows a match only at the start of the text; together with Backwards the anchor
    // moves to the end, where "world" does match.
    EXPECT_EQ(find("world", kCFCompareAnchored), std::make_pair(CFIndex(kCFNotFound), 0L));
    EXPECT_EQ(find("world", kCFCompareAnchored | kCFCompareBackwards), std::make_pair(16L, 5L));
    EXPECT_EQ(find("\xF0\x9F\x98\x80", 0), std::make_pair(13L, 2L));
    // An empty needle counts as not found, not as a match at 0.
    EXPECT_EQ(find("", 0), std::make_pair(CFIndex(kCFNotFound), 0L));

    CFRange found;
    // The range starts after the capital H, so only the lower-case word is left and the exact
    // search fails. The test reads found only after a successful search.
    EXPECT_FALSE(CFStringFindWithOptions(s.get(), str("Hello").get(), CFRangeMake(1, 20), 0, &found));
    EXPECT_TRUE(CFStringFindWithOptions(s.get(), str("Hello").get(), CFRangeMake(1, 20),
                                        kCFCompareCaseInsensitive, &found));
    // The location counts from the start of the string, not of the range, hence 7 and not 6.
    EXPECT_EQ(found.location, 7);

    EXPECT_TRUE(CFStringHasPrefix(s.get(), str("Hello,").get()));
    EXPECT_FALSE(CFStringHasPrefix(s.get(), str("hello").get()));
    EXPECT_TRUE(CFStringHasSuffix(s.get(), str(" world").get()));
    EXPECT_FALSE(CFStringHasSuffix(s.get(), str("worl").get()));
    // A suffix longer than the string is an ordinary mismatch.
    EXPECT_FALSE(CFStringHasSuffix(str("ab").get(), str("xab").get()));
}

TEST(CFString, FormatsPrintfConversionsAndObjects)
{
    const int answer = 42;
    auto number = own(CFNumberCreate(nullptr, kCFNumberIntType, &answer));
    auto name = str("Kanal \xC3\x84");
    // Each case owns its string, which makes it move-only; the loop below therefore takes the
    // cases by reference.
    struct Case {
        Owned<CFStringRef> actual;
        const char* expected;
    };
    // The %S conversion gets no length, so the units must end with a zero.
    const UniChar wide[] = {'w', 0x00FC, 0};
    // Narrow conversions cut their argument: 300 - 256 = 44 for %hhd and 70000 - 65536 = 4464 for
    // %hu. In %*.*f the arguments 6 and 1 are width and precision, and 2.25, an exact tie, rounds
    // to the even digit 2.2. Null arguments to %s and %@ print "(null)", and the unknown %y is
    // copied through unchanged.
    Case cases[] = {
        {own(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%d|%5d|%-5d|%05d"), -7, 42, 42, 42)),
         "-7|   42|42   |00042"},
        {own(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%ld %lld %zu %hhd %hu"), 1L << 40,
                                      -(1LL << 50), size_t(7), 300, 70000)),
         "1099511627776 -1125899906842624 7 44 4464"},
        {own(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%x %X %#o %u"), 255u, 255u, 8u, 4000000000u)),
         "ff FF 010 4000000000"},
        {own(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%.2f %e %g %*.*f"), 3.14159, 1500.0, 0.5, 6, 1,
                                      2.25)),
         "3.14 1.500000e+03 0.5    2.2"},
        {own(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("[%s] [%.3s] [%6s] [%s]"), "caf\xC3\xA9",
                                      "abcdef", "ab", static_cast<const char*>(nullptr))),
         "[caf\xC3\xA9] [abc] [    ab] [(null)]"},
        {own(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@ = %@; %@"), name.get(), number.get(),
                                      static_cast<CFTypeRef>(nullptr))),
         "Kanal \xC3\x84 = 42; (null)"},
        {own(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@%04ld"), CFSTR("Class"), 7L)), "Class0007"},
        {own(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%c%C %S 100%% %y"), 'A', 0x20AC, wide)),
         "A\xE2\x82\xAC w\xC3\xBC 100% %y"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.actual, nullptr);
        EXPECT_EQ(utf8(c.actual.get()), c.expected);
    }
}

TEST(CFString, MutatesInPlace)
{
    auto s = own(CFStringCreateMutable(nullptr, 0));
    CFStringAppend(s.get(), CFSTR("Hello"));
    CFStringAppendCString(s.get(), ", w\xC3\xB6rld", kCFStringEncodingUTF8);
    CFStringAppendCString(s.get(), "\xFF", kCFStringEncodingUTF8); // not UTF-8: nothing appended
    const UniChar bang[] = {'!', '!'};
    // The count is 1, so only the first of the two marks is appended.
    CFStringAppendCharacters(s.get(), bang, 1);
    EXPECT_EQ(utf8(s.get()), "Hello, w\xC3\xB6rld!");

    // Each offset refers to the result of the step before. After the replacement the comma sits at
    // 7; deleting it leaves the space there, and " cruel" goes in front of that space. The result
    // has 20 units.
    CFStringReplace(s.get(), CFRangeMake(0, 5), CFSTR("Goodbye"));
    CFStringDelete(s.get(), CFRangeMake(7, 1));
    CFStringInsert(s.get(), 7, CFSTR(" cruel"));
    EXPECT_EQ(utf8(s.get()), "Goodbye cruel w\xC3\xB6rld!");

    // Source and destination are one object, so the text must be appended as it was before the
    // call: 20 units become 40.
    CFStringAppend(s.get(), s.get()); // the string itself
    EXPECT_EQ(CFStringGetLength(s.get()), 2 * 20);

    // Copies: an immutable string is shared, a mutable one copied.
    auto copy = own(CFStringCreateCopy(nullptr, s.get()));
    EXPECT_NE(copy.get(), s.get());
    // Emptying the original proves that the copy has storage of its own.
    CFStringDelete(s.get(), CFRangeMake(0, CFStringGetLength(s.get())));
    EXPECT_EQ(CFStringGetLength(copy.get()), 40);
    auto again = own(CFStringCreateCopy(nullptr, copy.get()));
    // Copying an immutable string returns the same object with one more reference, so both handles
    // can release it.
    EXPECT_EQ(again.get(), copy.get());

    auto part = own(CFStringCreateWithSubstring(nullptr, copy.get(), CFRangeMake(8, 5)));
    EXPECT_EQ(utf8(part.get()), "cruel");
}

TEST(CFString, EqualStringsFromDifferentObjectsHashAlike)
{
    auto a = str("gr\xC3\xBC\xC3\x9F");
    // A mutable copy is used because a plain copy of an immutable string would be the same object
    // and prove nothing.
    auto b = own(CFStringCreateMutableCopy(nullptr, 0, a.get()));
    EXPECT_NE(static_cast<CFTypeRef>(a.get()), static_cast<CFTypeRef>(b.get()));
    EXPECT_TRUE(CFEqual(a.get(), b.get()));
    // Equal objects must hash alike, or lookups in hashed collections would miss them.
    EXPECT_EQ(CFHash(a.get()), CFHash(b.get()));
    EXPECT_FALSE(CFEqual(a.get(), str("gr\xC3\xBCss").get()));
    EXPECT_EQ(CFGetTypeID(a.get()), CFStringGetTypeID());

    // A string's description is the string itself.
    auto description = own(CFCopyDescription(a.get()));
    // Same pointer, but the copy rule still hands over a reference, which the handle releases.
    EXPECT_EQ(description.get(), a.get());
}

TEST(CFString, LiteralsAreInternedAndImmortal)
{
    CFStringRef first = CFSTR("mode");
    // A second, separate use of the literal; equal text must give the same pointer.
    auto lookup = [] { return CFSTR("mode"); };
    EXPECT_EQ(first, lookup());
    EXPECT_STREQ(CFStringGetCStringPtr(first, kCFStringEncodingUTF8), "mode");
    // The direct pointer is available for the ASCII literal but not for a created string or a
    // non-ASCII literal, so callers need CFStringGetCString as a fallback.
    EXPECT_EQ(CFStringGetCStringPtr(str("mode").get(), kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringGetCStringPtr(CFSTR("\xC3\xA9"), kCFStringEncodingUTF8), nullptr);

    CFIndex count = CFGetRetainCount(first);
    // These releases match no retain. That is harmless only for a literal, whose count stays put;
    // any other string would be destroyed.
    CFRelease(first);
    CFRelease(first);
    EXPECT_EQ(CFGetRetainCount(first), count);
    EXPECT_EQ(utf8(first), "mode");
}

TEST(CFString, NoCopyCreationHandsTheBufferToItsDeallocator)
{
    // The memory must come from malloc because kCFAllocatorMalloc returns it with free. Once the
    // string exists, the test must not free it.
    auto* buffer = static_cast<UniChar*>(std::malloc(2 * sizeof(UniChar)));
    buffer[0] = 'o';
    buffer[1] = 'k';
    { // freed with the string; a leak or double free shows under the sanitizers
        auto s = own(CFStringCreateWithCharactersNoCopy(nullptr, buffer, 2, kCFAllocatorMalloc));
        EXPECT_EQ(utf8(s.get()), "ok");
    }
    // kCFAllocatorNull frees nothing, which suits a stack array. The array is declared before the
    // string and so outlives it.
    UniChar kept[] = {'h', 'i'};
    auto s = own(CFStringCreateWithCharactersNoCopy(nullptr, kept, 2, kCFAllocatorNull));
    EXPECT_EQ(utf8(s.get()), "hi");
}

} // namespace

// Uses plain references instead of Owned, hence the CFRelease at the end. The first letter of each
// word is raised, even a non-ASCII é, and the others are lowered: "hIVER" becomes "Hiver".
TEST(CFStringCapitalize, CapitalisesEachWord)
{
    CFMutableStringRef s = CFStringCreateMutable(nullptr, 0);
    CFStringAppendCString(s, "\xC3\xA9t\xC3\xA9 hIVER", kCFStringEncodingUTF8);
    // The system locale keeps the result independent of the user's language settings. It comes
    // from a Get call and is not released.
    CFStringCapitalize(s, CFLocaleGetSystem());
    char out[32];
    CFStringGetCString(s, out, sizeof out, kCFStringEncodingUTF8);
    EXPECT_STREQ(out, "\xC3\x89t\xC3\xA9 Hiver");
    CFRelease(s);
}
