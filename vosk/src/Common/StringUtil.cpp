#include "Vosk/StringUtil.h"

#include <cstring>
#include <stdexcept>

#include <boost/locale/utf.hpp>

namespace Orvo::Vosk {

namespace DETAIL {

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

// Locales that lack the Unicode tables (a "C.UTF-8" of some systems) map only ASCII letters.
bool mapsLettersBeyondASCII(const std::locale& locale)
{
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(locale);
    return ctype.toupper(L'\u00E4') == L'\u00C4' && ctype.toupper(L'\u03C3') == L'\u03A3' &&
           ctype.toupper(L'\u0436') == L'\u0416';
}

struct UpperCaseMapping {
    std::locale locale;
    const std::ctype<wchar_t>* ctype; // null: the ASCII stand-in
};

const UpperCaseMapping& upperCaseMapping()
{
    static const UpperCaseMapping s_utf8Locale = []() -> UpperCaseMapping {
        for (const char* name : {"en_US.UTF-8", "C.UTF-8"}) {
            try {
                std::locale locale(name);
                if (mapsLettersBeyondASCII(locale))
                    return {locale, &std::use_facet<std::ctype<wchar_t>>(locale)};
            } catch (const std::runtime_error&) {
                // not installed here
            }
        }
        return {std::locale::classic(), nullptr};
    }();
    return s_utf8Locale;
}

} // namespace

const std::locale& getUtf8Locale()
{
    return upperCaseMapping().locale;
}

char32_t toUpperCodePoint(char32_t cp)
{
    if (cp > kLastCodePoint)
        return cp;
    const UpperCaseMapping& mapping = upperCaseMapping();
    if (!mapping.ctype)
        return toUpperCodePointPortable(cp);
    return static_cast<char32_t>(mapping.ctype->toupper(static_cast<wchar_t>(cp)));
}

char32_t toUpperCodePointPortable(char32_t cp)
{
    return cp >= U'a' && cp <= U'z' ? cp - (U'a' - U'A') : cp;
}

} // namespace DETAIL

namespace {

// Bytes that begin no valid sequence stand for themselves, above every code point.
constexpr char32_t kInvalidByte = 0x80000000;

// The code point at `p` (before `end`); moves `p` past it, or past one byte that begins no valid
// sequence.
char32_t nextCodePoint(const char*& p, const char* end)
{
    const char* start = p;
    boost::locale::utf::code_point cp = boost::locale::utf::utf_traits<char>::decode(p, end);
    if (cp == boost::locale::utf::illegal || cp == boost::locale::utf::incomplete) {
        p = start + 1;
        return kInvalidByte | static_cast<unsigned char>(*start);
    }
    return cp;
}

char32_t comparable(char32_t cp, bool caseSensitive)
{
    return caseSensitive ? cp : DETAIL::toUpperCodePoint(cp);
}

} // namespace

size_t StringUtil::findPosOfSubStringNoCase(const std::string& s, const std::string& sub, size_t start)
{
    if (start >= s.size())
        return std::string::npos;
    if (sub.empty())
        return start;
    const char* end = s.data() + s.size();
    const char* subEnd = sub.data() + sub.size();
    for (const char* candidate = s.data() + start; candidate < end;) {
        const char* p = candidate;
        const char* q = sub.data();
        bool differs = false;
        while (q < subEnd) {
            if (p == end)
                return std::string::npos; // no later candidate is long enough either
            if (comparable(nextCodePoint(p, end), false) != comparable(nextCodePoint(q, subEnd), false)) {
                differs = true;
                break;
            }
        }
        if (!differs)
            return static_cast<size_t>(candidate - s.data());
        nextCodePoint(candidate, end);
    }
    return std::string::npos;
}

size_t StringUtil::countMatchingCharacters(const std::string& a, const std::string& b, size_t start,
                                           bool caseSensitive)
{
    if (b.empty() || start >= a.size())
        return 0;
    const char* begin = a.data() + start;
    const char* p = begin;
    const char* end = a.data() + a.size();
    const char* q = b.data();
    const char* bEnd = b.data() + b.size();
    while (p < end && q < bEnd) {
        const char* next = p;
        if (comparable(nextCodePoint(next, end), caseSensitive) !=
            comparable(nextCodePoint(q, bEnd), caseSensitive))
            break;
        p = next;
    }
    return static_cast<size_t>(p - begin);
}

void StringUtil::removeFirst(std::string& s, size_t n)
{
    if (n >= s.size())
        s.clear();
    else
        s.erase(0, n);
}

std::string StringUtil::toAscii(const std::string& s)
{
    for (char c : s) {
        if (c < 1 || static_cast<unsigned char>(c) > 127)
            return std::string();
    }
    return s;
}

void StringUtil::appendCharASCII(std::string& s, char c)
{
    if (c >= 1 && static_cast<unsigned char>(c) <= 127)
        s += c;
}

template <> int wstrcmpc<char>(const char* a, const char* b, bool caseSensitive)
{
    const char* aEnd = a + std::strlen(a);
    const char* bEnd = b + std::strlen(b);
    for (;;) {
        if (a == aEnd || b == bEnd)
            return a != aEnd ? 1 : (b != bEnd ? -1 : 0);
        char32_t x = comparable(nextCodePoint(a, aEnd), caseSensitive);
        char32_t y = comparable(nextCodePoint(b, bEnd), caseSensitive);
        if (x != y)
            return x < y ? -1 : 1;
    }
}

} // namespace Orvo::Vosk
