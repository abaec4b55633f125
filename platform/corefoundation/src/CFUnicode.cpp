#include "CFUnicode.h"

#include <algorithm>
#include <cstdint>

namespace orvo::platform::cf::unicode {
namespace {

struct CombiningClassRange {
    char32_t first;
    char32_t last;
    uint8_t ccc;
};
struct Decomposition {
    char32_t cp;
    char32_t first;
    char32_t second; // 0 for a one-character decomposition
};
struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};
struct CaseFold {
    char32_t cp;
    char32_t folded;
};

#include "CFUnicodeData.inc"

// Hangul syllables compose and decompose by arithmetic.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

uint8_t combiningClass(char32_t cp)
{
    if (cp < 0x300)
        return 0;
    auto it = std::upper_bound(std::begin(kCombiningClasses), std::end(kCombiningClasses), cp,
                               [](char32_t c, const CombiningClassRange& r) { return c < r.first; });
    if (it == std::begin(kCombiningClasses))
        return 0;
    --it;
    return cp <= it->last ? it->ccc : 0;
}

const Decomposition* findDecomposition(char32_t cp)
{
    auto it = std::lower_bound(std::begin(kDecompositions), std::end(kDecompositions), cp,
                               [](const Decomposition& d, char32_t c) { return d.cp < c; });
    return it != std::end(kDecompositions) && it->cp == cp ? it : nullptr;
}

void appendDecomposed(std::u32string& out, char32_t cp)
{
    if (cp >= kSBase && cp < kSBase + kSCount) {
        char32_t s = cp - kSBase;
        out += kLBase + s / kNCount;
        out += kVBase + (s % kNCount) / kTCount;
        if (s % kTCount)
            out += kTBase + s % kTCount;
        return;
    }
    const Decomposition* d = findDecomposition(cp);
    if (!d) {
        out += cp;
        return;
    }
    appendDecomposed(out, d->first);
    if (d->second)
        appendDecomposed(out, d->second);
}

char32_t composePair(char32_t first, char32_t second)
{
    if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount)
        return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
    if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase &&
        second < kTBase + kTCount)
        return first + (second - kTBase);
    auto it = std::lower_bound(std::begin(kCompositions), std::end(kCompositions),
                               Composition{first, second, 0}, [](const Composition& a, const Composition& b) {
                                   return a.first != b.first ? a.first < b.first : a.second < b.second;
                               });
    if (it != std::end(kCompositions) && it->first == first && it->second == second)
        return it->composite;
    return 0;
}

} // namespace

bool decodeUTF8(const uint8_t* bytes, size_t length, std::vector<UniChar>& out)
{
    size_t i = 0;
    while (i < length) {
        uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        size_t extra;
        char32_t cp, minimum;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            uint8_t b = bytes[i + k];
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        appendUTF16(out, cp);
        i += extra + 1;
    }
    return true;
}

std::u32string codePoints(const UniChar* units, size_t count)
{
    std::u32string cps;
    cps.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        UniChar u = units[i];
        if (isHighSurrogate(u) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            cps += 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else {
            cps += u;
        }
    }
    return cps;
}

void appendUTF16(std::vector<UniChar>& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<UniChar>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<UniChar>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<UniChar>(0xDC00 + (cp & 0x3FF)));
    }
}

std::vector<UniChar> toUTF16(const std::u32string& cps)
{
    std::vector<UniChar> units;
    units.reserve(cps.size());
    for (char32_t cp : cps)
        appendUTF16(units, cp);
    return units;
}

bool appendUTF8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return false;
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

std::u32string decomposeCanonical(const std::u32string& text)
{
    std::u32string out;
    out.reserve(text.size());
    for (char32_t cp : text)
        appendDecomposed(out, cp);
    // Canonical order: within each run of non-starters, a stable sort by combining class.
    for (size_t i = 0; i < out.size(); ++i) {
        uint8_t cc = combiningClass(out[i]);
        if (cc == 0)
            continue;
        size_t j = i;
        while (j > 0) {
            uint8_t prev = combiningClass(out[j - 1]);
            if (prev == 0 || prev <= cc)
                break;
            std::swap(out[j - 1], out[j]);
            --j;
        }
    }
    return out;
}

std::u32string composeCanonical(const std::u32string& text)
{
    std::u32string decomposed = decomposeCanonical(text);
    std::u32string out;
    out.reserve(decomposed.size());
    size_t starter = std::u32string::npos;
    int lastClass = -1;
    for (char32_t cp : decomposed) {
        int cc = combiningClass(cp);
        if (starter != std::u32string::npos) {
            bool adjacent = starter + 1 == out.size();
            // A character composes with the last starter unless another character of the same or a
            // higher class, or a starter, stands between them.
            if (adjacent || (lastClass != 0 && lastClass < cc)) {
                if (char32_t composite = composePair(out[starter], cp)) {
                    out[starter] = composite;
                    continue;
                }
            }
        }
        if (cc == 0)
            starter = out.size();
        lastClass = cc;
        out += cp;
    }
    return out;
}

char32_t foldCase(char32_t cp)
{
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    auto it = std::lower_bound(std::begin(kCaseFolds), std::end(kCaseFolds), cp,
                               [](const CaseFold& f, char32_t c) { return f.cp < c; });
    return it != std::end(kCaseFolds) && it->cp == cp ? it->folded : cp;
}

char32_t macRomanToUnicode(uint8_t byte)
{
    return byte < 0x80 ? byte : kMacRomanHigh[byte - 0x80];
}

bool unicodeToMacRoman(char32_t cp, uint8_t& byte)
{
    if (cp < 0x80) {
        byte = static_cast<uint8_t>(cp);
        return true;
    }
    for (size_t i = 0; i < 0x80; ++i) {
        if (kMacRomanHigh[i] == cp) {
            byte = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

} // namespace orvo::platform::cf::unicode
