#pragma once
// StringUtil: the string toolbox of the libraries. Text is UTF-8 in std::string; offsets and lengths
// count bytes.
//
// Case-insensitive operations compare code points after toUpperCodePoint, one code point against
// one: "ß" never matches "SS". A byte of the text that begins no valid UTF-8 sequence counts as one
// character of its own that equals only the same byte; no operation reads past the end of its text.
// UTF conversions drop invalid units (boost.locale's skip method).
//
// All functions are re-entrant; the upper-case mapping is set up once, on first use, thread-safely.
#include <cstddef>
#include <locale>
#include <string>

#include <boost/locale/encoding_utf.hpp>

namespace Orvo::Vosk {

namespace DETAIL {

// The locale whose wide-character upper-case mapping the libraries use: "en_US.UTF-8", else
// "C.UTF-8" (the same mapping), when the system has it with a mapping beyond ASCII; otherwise the
// classic locale, and ASCII letters alone are mapped. Made on first use, kept until exit.
const std::locale& getUtf8Locale();
// The upper-case form of a code point (std::ctype<wchar_t>::toupper of that locale); values that
// are no code point come back unchanged.
char32_t toUpperCodePoint(char32_t cp);
// The stand-in toUpperCodePoint falls back to on a system with no UTF-8 locale: ASCII letters
// only. (A case-mapping library would load megabytes of tables into every start for it.)
char32_t toUpperCodePointPortable(char32_t cp);

} // namespace DETAIL

class StringUtil {
public:
    // Offset of the first case-insensitive occurrence of `sub` in `s` that begins at or after `start`
    // (candidates step by code point), or npos. An empty `sub` is found at `start`, unless `start` is
    // the length of `s`.
    static size_t findPosOfSubStringNoCase(const std::string& s, const std::string& sub, size_t start);
    // Bytes of `a`, from `start`, whose code points agree with the beginning of `b`.
    static size_t countMatchingCharacters(const std::string& a, const std::string& b, size_t start,
                                          bool caseSensitive);
    // Erases the first `n` bytes; all of them when `n` is not below the length.
    static void removeFirst(std::string& s, size_t n);
    // A copy of `s` when every byte is in 1..127, else the empty text.
    static std::string toAscii(const std::string& s);
    // Appends `c` when it is in 1..127.
    static void appendCharASCII(std::string& s, char c);

    // UTF-8 of `n` units of UTF-16 (char16_t or another 16-bit unit type) or UTF-32.
    template <class C> static std::string fromUTF(const C* p, size_t n)
    {
        return boost::locale::conv::utf_to_utf<char>(p, p + n, boost::locale::conv::skip);
    }
    // UTF-8 of UTF-8, UTF-16 or UTF-32 text, with invalid and incomplete sequences dropped (a
    // unit that breaks a sequence is dropped with it).
    template <class C> static std::string fromUTF_filter(const std::basic_string<C>& s)
    {
        return fromUTF(s.data(), s.size());
    }
};

// Compares two NUL-terminated UTF-8 texts code point by code point: -1, 0 or 1. A text that ends
// first is the smaller. Without `caseSensitive` code points compare by their upper-case forms.
template <class C> int wstrcmpc(const C* a, const C* b, bool caseSensitive);
template <> int wstrcmpc<char>(const char* a, const char* b, bool caseSensitive);

} // namespace Orvo::Vosk
