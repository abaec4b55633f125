// Tests the string utilities: case mapping, searching, comparison, filters and UTF conversions.
#include "Vosk/StringUtil.h"

#include <gtest/gtest.h>

#include <string>

using Orvo::Vosk::StringUtil;
using Orvo::Vosk::wstrcmpc;
namespace DETAIL = Orvo::Vosk::DETAIL;

namespace {

constexpr size_t npos = std::string::npos;

TEST(StringUtil, UpperCaseMappingCoversLettersBeyondASCII)
{
    struct Case {
        char32_t cp, upper;
    } cases[] = {
        {U'a', U'A'},           {U'Z', U'Z'},
        {U'1', U'1'},           {U'\u00E4', U'\u00C4'}, // ä
        {U'\u00FF', U'\u0178'}, {U'\u00DF', U'\u00DF'},
        {U'\u03C3', U'\u03A3'}, {U'\u03C2', U'\u03A3'}, // ÿ ß σ ς
        {U'\u03AC', U'\u0386'}, {U'\u0436', U'\u0416'},
        {U'\u0451', U'\u0401'}, {U'\u0131', U'I'}, // ά ж ё ı
        {U'\u4E2D', U'\u4E2D'}, {0x1F600, 0x1F600},
        {0x110000, 0x110000},   {0xFFFFFFFF, 0xFFFFFFFF},
    };
    EXPECT_NO_THROW(DETAIL::getUtf8Locale());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.cp));
        EXPECT_EQ(DETAIL::toUpperCodePoint(c.cp), c.upper);
        // The stand-in for systems without a UTF-8 locale maps ASCII letters alone.
        EXPECT_EQ(DETAIL::toUpperCodePointPortable(c.cp), c.cp < 0x80 ? c.upper : c.cp);
    }
}

TEST(StringUtil, FindsSubStringsIgnoringCaseByCodePoint)
{
    struct Case {
        std::string s, sub;
        size_t start, expected;
    } cases[] = {
        {"Stra\xC3\x9F"
         "e Nr",
         "STRASSE", 0, npos}, // one code point is not two
        {"abcABC", "C", 3, 5},
        {"abc", "", 2, 2},
        {"abc", "", 3, npos},
        {"abc", "b", 7, npos},
        {"abc", "abcd", 0, npos},
        {"Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln",
         "K\xC3\x96LN", 0, 12},                                                         // ö / Ö
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", 0, 0}, // ΟΔΟΣ / οδος
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",   // Привет мир
         "\xD0\x9C\xD0\x98\xD0\xA0", 0, 13},                                            // МИР
        {"\xC3\xA4\xC3\xA4x", "\xC3\x84X", 1, 2}, // a start inside a character steps to the next one
        {"a\xFF"
         "b",
         "\xFF"
         "B",
         0, 1}, // an invalid byte matches only itself
        {"a\xC3", "\xC3", 0, 1},
        {"a\xC3", "\xC4", 0, npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s + " / " + c.sub);
        EXPECT_EQ(StringUtil::findPosOfSubStringNoCase(c.s, c.sub, c.start), c.expected);
    }
}

TEST(StringUtil, CountsMatchingBytesAndComparesTexts)
{
    EXPECT_EQ(StringUtil::countMatchingCharacters("Hello", "HELP", 0, false), 3u);
    EXPECT_EQ(StringUtil::countMatchingCharacters("Hello", "HELP", 0, true), 1u);
    EXPECT_EQ(StringUtil::countMatchingCharacters("Hello", "", 0, false), 0u);
    EXPECT_EQ(StringUtil::countMatchingCharacters("Hello", "H", 5, false), 0u);
    EXPECT_EQ(StringUtil::countMatchingCharacters("x\xC3\xA4\xC3\xB6y", "\xC3\x84\xC3\x96Z", 1, false), 4u);
    EXPECT_EQ(StringUtil::countMatchingCharacters("\xC3\xA4", "\xC3\x84", 0, true), 0u);

    struct Case {
        const char *a, *b;
        bool caseSensitive;
        int expected;
    } cases[] = {
        {"abc", "ABD", false, -1},
        {"ab", "abc", true, -1},
        {"abc", "ab", true, 1},
        {"", "", true, 0},
        {"abc", "ABC", true, 1},
        {"Disk", "disk", false, 0},
        {"\xC3\xA4pfel", "\xC3\x84PFEL", false, 0}, // äpfel / ÄPFEL
        {"\xC3\xA4", "b", false, 1},                // by code point, not by byte or locale order
        {"\xD0\xB6", "\xD0\x96", false, 0},         // ж / Ж
        {"a\xFF", "a\xC3\xBF", true, 1},            // an invalid byte sorts above every code point
        {"Stra\xC3\x9F"
         "e",
         "STRASSE", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(wstrcmpc(c.a, c.b, c.caseSensitive), c.expected);
    }
}

TEST(StringUtil, AsciiFiltersAndRemoveFirst)
{
    EXPECT_EQ(StringUtil::toAscii("caf\xC3\xA9"), "");
    EXPECT_EQ(StringUtil::toAscii("cafe"), "cafe");
    EXPECT_EQ(StringUtil::toAscii(std::string("a\0b", 3)), "");
    EXPECT_EQ(StringUtil::toAscii(""), "");

    std::string s;
    for (char c : {'a', '\0', '\x7F', '\x80', '\xFF', 'z'})
        StringUtil::appendCharASCII(s, c);
    EXPECT_EQ(s, "a\x7Fz");

    std::string t = "abcdef";
    StringUtil::removeFirst(t, 2);
    EXPECT_EQ(t, "cdef");
    StringUtil::removeFirst(t, 4);
    EXPECT_EQ(t, "");
    t = "abc";
    StringUtil::removeFirst(t, 99);
    EXPECT_EQ(t, "");
}

TEST(StringUtil, UTFConversionsDropInvalidUnits)
{
    struct Case {
        std::string in, out;
    } utf8[] = {
        {"a\xFF"
         "b",
         "ab"},
        {"a\xC3", "a"},             // cut short at the end
        {"a\xC3(b", "ab"},          // the byte that breaks a sequence goes with it
        {"\xC0\xAF/", "/"},         // overlong
        {"x\xED\xA0\x80y", "xy"},   // an encoded surrogate
        {"\xF4\x90\x80\x80!", "!"}, // above U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : utf8) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(StringUtil::fromUTF_filter<char>(c.in), c.out);
    }

    const char16_t units[] = {u'G', 0x00FC, 0xD83D, 0xDE00, 0xDC00, u'!', 0xD800};
    EXPECT_EQ(StringUtil::fromUTF<char16_t>(units, 7), "G\xC3\xBC\xF0\x9F\x98\x80!");
    EXPECT_EQ(StringUtil::fromUTF<char16_t>(units, 3), "G\xC3\xBC"); // a pair cut in half
    EXPECT_EQ(StringUtil::fromUTF_filter<char16_t>(std::u16string(u"\u20AC") + char16_t(0xDFFF)),
              "\xE2\x82\xAC");
}

} // namespace
