#pragma once
// Unicode services of CFString: UTF-8 and UTF-16 coding, canonical normalisation (forms D and C)
// and simple case folding, from the tables in CFUnicodeData.inc.
#include <CoreFoundation/CFBase.h>

#include <string>
#include <vector>

namespace orvo::platform::cf::unicode {

// Strict UTF-8: overlong forms, encoded surrogates, values above U+10FFFF and cut sequences fail.
// Appends the UTF-16 units to `out`; false (with `out` in an unspecified state) on invalid input.
bool decodeUTF8(const uint8_t* bytes, size_t length, std::vector<UniChar>& out);

// The code points of UTF-16 units; a lone surrogate stands for itself.
std::u32string codePoints(const UniChar* units, size_t count);
void appendUTF16(std::vector<UniChar>& out, char32_t cp);
std::vector<UniChar> toUTF16(const std::u32string& cps);
// Appends the UTF-8 form of `cp`; false for a surrogate code point, which UTF-8 cannot carry.
bool appendUTF8(std::string& out, char32_t cp);

inline bool isHighSurrogate(UniChar u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool isLowSurrogate(UniChar u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

std::u32string decomposeCanonical(const std::u32string& text); // form D
std::u32string composeCanonical(const std::u32string& text);   // form C
char32_t foldCase(char32_t cp);

// Mac Roman: the code point of a byte, and the byte of a code point (false when it has none).
char32_t macRomanToUnicode(uint8_t byte);
bool unicodeToMacRoman(char32_t cp, uint8_t& byte);

} // namespace orvo::platform::cf::unicode
