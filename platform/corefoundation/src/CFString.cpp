/*
 * Implements CFString as a vector of UTF-16 units with a mutability flag. Creation decodes bytes
 * into units and extraction encodes them again, while lengths, indexes and ranges count units
 * throughout. Comparison and search work on whole code points, so a surrogate pair is treated as
 * one character. Readers reach the units through stringObject; functions that change a string go
 * through mutableString, which rejects immutable ones, and ranges are checked before they are
 * used. Constant strings live in a locked table that is never destroyed.
 */
#include "CFInternal.h"
#include "CFStringEncodings.h"
#include "CFStringInternal.h"
#include "CFUnicode.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

using namespace orvo::platform::cf;

// The buffer is set only when CFStringCreateWithCharactersNoCopy took charge of the caller's
// memory. The string never reads its text from there; it just owes the deallocation.
__CFString::~__CFString()
{
    if (m_noCopyBuffer)
        CFAllocatorDeallocate(m_noCopyDeallocator, m_noCopyBuffer);
}

namespace {

// Equality is unit by unit: a precomposed é (one unit) differs from e plus a combining accent (two
// units). Mutability plays no part.
Boolean stringEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    return static_cast<const __CFString*>(cf1)->m_collUnits ==
           static_cast<const __CFString*>(cf2)->m_collUnits;
}

// Hashes exactly the units that stringEqual compares, so equal strings hash alike. Changing a
// mutable string changes its hash, which matters while it serves as a key.
CFHashCode stringHash(CFTypeRef cf)
{
    const auto& units = static_cast<const __CFString*>(cf)->m_collUnits;
    return hashBytes(units.data(), units.size() * sizeof(UniChar));
}

// A string describes itself. The extra retain gives the caller a reference to release, as with a
// newly made description.
CFStringRef stringCopyDescription(CFTypeRef cf)
{
    return static_cast<CFStringRef>(CFRetain(cf));
}

const CFRuntimeClass kStringClass = {"__NSCFString", "NSString",  &destroy<__CFString>,
                                     &stringEqual,   &stringHash, &stringCopyDescription};

// Each mutating function starts here, so an immutable string, which may be shared by
// CFStringCreateCopy or the literal table, is stopped before its units change.
__CFString* mutableString(CFMutableStringRef string, const char* function)
{
    __CFString* s = stringObject(string, function);
    if (!s->m_mutable)
        fatal(function, "mutating an immutable string");
    return s;
}

// Encodings in which bytes below 0x80 mean the same as in ASCII, so that an ASCII literal can be
// handed out unconverted.
bool isASCIICompatible(CFStringEncoding encoding)
{
    return encoding == kCFStringEncodingASCII || encoding == kCFStringEncodingUTF8 ||
           encoding == kCFStringEncodingMacRoman || encoding == kCFStringEncodingISOLatin1;
}

// The code point at `i` (a surrogate pair inside [i, end) counts as one) and the index after it.
char32_t codePointAt(const UniChar* units, size_t i, size_t end, size_t& next)
{
    UniChar u = units[i];
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A pair cut by `end`, or a
    // lone surrogate, comes back as the bare unit, so the caller still advances by one.
    if (unicode::isHighSurrogate(u) && i + 1 < end && unicode::isLowSurrogate(units[i + 1])) {
        next = i + 2;
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    }
    next = i + 1;
    return u;
}

// The sequence that a comparison with `options` orders.
std::u32string comparable(const UniChar* units, size_t count, CFStringCompareFlags options)
{
    std::u32string cps = unicode::codePoints(units, count);
    // Decomposing first lets precomposed and combining spellings meet in the same sequence, and
    // case folding then sees the base letters on their own.
    if (options & kCFCompareNonliteral)
        cps = unicode::decomposeCanonical(cps);
    if (options & kCFCompareCaseInsensitive) {
        for (char32_t& cp : cps)
            cp = unicode::foldCase(cp);
    }
    return cps;
}

bool isDigit(char32_t cp)
{
    return cp >= '0' && cp <= '9';
}

// Compares the digit runs at a[i] and b[j] by value and moves both indexes past them.
int compareDigitRuns(const std::u32string& a, size_t& i, const std::u32string& b, size_t& j)
{
    // Skips leading zeros and returns the count of digits left. Both indexes end past their whole
    // runs, so the caller resumes at the first non-digit.
    auto significant = [](const std::u32string& s, size_t& k, size_t& begin) {
        while (k < s.size() && s[k] == '0')
            ++k;
        begin = k;
        while (k < s.size() && isDigit(s[k]))
            ++k;
        return k - begin;
    };
    size_t aBegin, bBegin;
    size_t aLength = significant(a, i, aBegin);
    size_t bLength = significant(b, j, bBegin);
    // Without leading zeros the longer run is the larger number: 10 beats 9 because 2 digits beat
    // 1. No value is ever computed, so runs of any length cannot overflow. 007 and 7 both reduce
    // to one digit and tie.
    if (aLength != bLength)
        return aLength < bLength ? -1 : 1;
    for (size_t k = 0; k < aLength; ++k) {
        if (a[aBegin + k] != b[bBegin + k])
            return a[aBegin + k] < b[bBegin + k] ? -1 : 1;
    }
    return 0;
}

// Orders by the first difference, and a sequence that is a prefix of the other comes first. With
// `numerically`, "a2" sorts before "a10"; without it, '2' against '1' puts "a2" after.
CFComparisonResult compareSequences(const std::u32string& a, const std::u32string& b, bool numerically)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Both sides must stand at a digit; a digit facing another character is compared as a
        // plain code point.
        if (numerically && isDigit(a[i]) && isDigit(b[j])) {
            if (int order = compareDigitRuns(a, i, b, j))
                return order;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? kCFCompareLessThan : kCFCompareGreaterThan;
        ++i;
        ++j;
    }
    if (i < a.size())
        return kCFCompareGreaterThan;
    return j < b.size() ? kCFCompareLessThan : kCFCompareEqualTo;
}

// The end of a match of `needle` at `start` within [start, end) of `hay`, or SIZE_MAX.
size_t matchAt(const std::vector<UniChar>& hay, size_t start, size_t end, const std::vector<UniChar>& needle,
               bool caseInsensitive)
{
    size_t h = start, n = 0;
    while (n < needle.size()) {
        // The haystack ran out before the needle did, so text beyond the searched range never
        // completes a match.
        if (h >= end)
            return SIZE_MAX;
        size_t hNext, nNext;
        char32_t a = codePointAt(hay.data(), h, end, hNext);
        char32_t b = codePointAt(needle.data(), n, needle.size(), nNext);
        if (caseInsensitive) {
            a = unicode::foldCase(a);
            b = unicode::foldCase(b);
        }
        if (a != b)
            return SIZE_MAX;
        // Each side advances by its own number of units, which is why the end of the match is
        // returned and not computed from the needle's length.
        h = hNext;
        n = nNext;
    }
    return h;
}

// The range must already be checked. The replacement is taken by value because it may be the
// string's own units, which the erase would otherwise destroy before they are inserted.
void replaceUnits(__CFString* s, CFRange range, std::vector<UniChar> replacement)
{
    auto first = s->m_collUnits.begin() + range.location;
    s->m_collUnits.erase(first, first + range.length);
    // The position is computed afresh, since erase invalidates `first`.
    s->m_collUnits.insert(s->m_collUnits.begin() + range.location, replacement.begin(), replacement.end());
}

} // namespace

namespace orvo::platform::cf {

__CFString* stringObject(CFTypeRef cf, const char* function)
{
    return object<__CFString>(cf, CFStringGetTypeID(), function);
}

// Common end of the creating functions here. It takes the units by value so that callers can move
// them in, and returns null when the runtime makes no instance.
CFMutableStringRef createString(std::vector<UniChar> units, bool isMutable)
{
    __CFString* s = _CFRuntimeCreate<__CFString>(CFStringGetTypeID());
    if (!s)
        return nullptr;
    s->m_collUnits = std::move(units);
    s->m_mutable = isMutable;
    return s;
}

CFStringRef createStringFromUTF8(std::string_view utf8)
{
    std::vector<UniChar> units;
    if (!unicode::decodeUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), units))
        return nullptr;
    return createString(std::move(units), false);
}

// Widens each char to one unit without decoding, so the input must hold nothing above 0x7F.
CFStringRef createStringFromASCII(std::string_view ascii)
{
    return createString(std::vector<UniChar>(ascii.begin(), ascii.end()), false);
}

// Returns false at the first code point that cannot be written as UTF-8; `out` has been cleared by
// then and may hold the part converted so far, so it must not be used as a result.
bool utf8Of(CFStringRef string, std::string& out)
{
    const auto& units = stringObject(string, "utf8Of")->m_collUnits;
    out.clear();
    out.reserve(units.size());
    for (char32_t cp : unicode::codePoints(units.data(), units.size())) {
        if (!unicode::appendUTF8(out, cp))
            return false;
    }
    return true;
}

void appendASCII(std::vector<UniChar>& out, std::string_view ascii)
{
    out.insert(out.end(), ascii.begin(), ascii.end());
}

// The copied description is owned here and released on both paths, after its units have been
// copied into `out`.
void appendDescription(std::vector<UniChar>& out, CFTypeRef cf)
{
    CFStringRef description = cf ? CFCopyDescription(cf) : nullptr;
    if (isOfType(description, CFStringGetTypeID())) {
        const auto& units = static_cast<const __CFString*>(description)->m_collUnits;
        out.insert(out.end(), units.begin(), units.end());
    } else {
        appendASCII(out, "(null)");
    }
    if (description)
        CFRelease(description);
}

// For collection values that need not be CF objects: without a callback that yields a CFString,
// the pointer's address is printed and the value itself is never dereferenced.
void appendValueDescription(std::vector<UniChar>& out, const void* value,
                            CFStringRef (*copyDescription)(const void* value))
{
    CFStringRef description = copyDescription ? copyDescription(value) : nullptr;
    if (isOfType(description, CFStringGetTypeID())) {
        const auto& units = static_cast<const __CFString*>(description)->m_collUnits;
        out.insert(out.end(), units.begin(), units.end());
    } else {
        char address[32];
        std::snprintf(address, sizeof address, "<%p>", value);
        appendASCII(out, address);
    }
    if (description)
        CFRelease(description);
}

} // namespace orvo::platform::cf

CFTypeID CFStringGetTypeID()
{
    static const CFTypeID s_typeID = [] {
        CFTypeID typeID = _CFRuntimeRegisterClass(&kStringClass);
        // Hands the runtime a way to build strings from C text, within the same one-time
        // initialisation that registers the type.
        _CFRuntimeSetStringMaker(
            [](const char* utf8) { return utf8 ? createStringFromUTF8(utf8) : nullptr; });
        return typeID;
    }();
    return s_typeID;
}

namespace {
// Registers the type at start-up, so that CFCopyDescription can make its default descriptions
// before any string has been made.
[[maybe_unused]] const CFTypeID s_stringTypeAtStartUp = CFStringGetTypeID();
} // namespace

CFStringRef __CFStringMakeConstantString(const char* cStr)
{
    // Never destroyed: literals outlive every static that holds one.
    static auto* s_pMutex = new std::mutex;
    static auto* s_pLiterals = new std::unordered_map<std::string, CFStringRef>;
    std::lock_guard<std::mutex> lock(*s_pMutex);
    // The null placeholder is never seen by another thread, because the lock is held until the
    // finished literal replaces it.
    auto [it, inserted] = s_pLiterals->emplace(cStr ? cStr : "", nullptr);
    if (!inserted)
        return it->second;
    CFStringRef literal = createStringFromUTF8(it->first);
    if (!literal)
        fatal("CFSTR", "literal is not UTF-8");
    // A literal's C text is kept only if it is pure ASCII, since CFStringGetCStringPtr returns it
    // for several encodings that disagree above 0x7F.
    bool ascii = true;
    for (unsigned char c : it->first)
        ascii = ascii && c < 0x80;
    // The pointer stays valid because entries are never erased and an unordered_map does not move
    // its elements when it rehashes.
    if (ascii)
        const_cast<__CFString*>(literal)->m_literal = it->first.c_str();
    makeImmortal(literal);
    it->second = literal;
    return literal;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding)
{
    if (!cStr)
        return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr),
                                   static_cast<CFIndex>(std::strlen(cStr)), encoding, false);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation)
{
    // A null pointer is accepted together with a count of zero and gives an empty string. Bytes
    // that do not decode give null instead of a partial string.
    if (numBytes < 0 || (numBytes > 0 && !bytes))
        return nullptr;
    std::vector<UniChar> units;
    if (!encoding::decode(bytes, static_cast<size_t>(numBytes), encoding, isExternalRepresentation, units))
        return nullptr;
    return createString(std::move(units), false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    if (numChars < 0 || (numChars > 0 && !chars))
        return nullptr;
    return createString(std::vector<UniChar>(chars, chars + numChars), false);
}

// The characters are copied after all; what the string takes over is the duty to free the buffer,
// which its destructor performs. With kCFAllocatorNull the caller keeps that duty, as it does when
// creation fails and null is returned.
CFStringRef CFStringCreateWithCharactersNoCopy(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars,
                                               CFAllocatorRef contentsDeallocator)
{
    CFStringRef string = CFStringCreateWithCharacters(alloc, chars, numChars);
    if (string && chars && contentsDeallocator != kCFAllocatorNull) {
        auto* s = const_cast<__CFString*>(string);
        s->m_noCopyBuffer = const_cast<UniChar*>(chars);
        s->m_noCopyDeallocator = contentsDeallocator;
    }
    return string;
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString)
{
    const __CFString* s = stringObject(theString, "CFStringCreateCopy");
    // An immutable string can be shared, so a retain serves as the copy. A mutable one needs its
    // own units, as later changes must not show in the copy. Either way the caller owes one
    // release.
    if (!s->m_mutable)
        return static_cast<CFStringRef>(CFRetain(theString));
    return createString(s->m_collUnits, false);
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef str, CFRange range)
{
    const auto& units = stringObject(str, "CFStringCreateWithSubstring")->m_collUnits;
    checkRange(range, static_cast<CFIndex>(units.size()), "CFStringCreateWithSubstring");
    // The range is in units, so it can cut a surrogate pair in two. The check has to come before
    // this iterator arithmetic, which would be undefined outside the vector.
    auto first = units.begin() + range.location;
    return createString(std::vector<UniChar>(first, first + range.length), false);
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex)
{
    return createString({}, true);
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString)
{
    return createString(stringObject(theString, "CFStringCreateMutableCopy")->m_collUnits, true);
}

CFIndex CFStringGetLength(CFStringRef theString)
{
    return static_cast<CFIndex>(stringObject(theString, "CFStringGetLength")->m_collUnits.size());
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx)
{
    const auto& units = stringObject(theString, "CFStringGetCharacterAtIndex")->m_collUnits;
    if (idx < 0 || static_cast<size_t>(idx) >= units.size())
        fatal("CFStringGetCharacterAtIndex", "index out of bounds");
    return units[static_cast<size_t>(idx)];
}

// The buffer must have room for range.length units; no terminator is written.
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer)
{
    const auto& units = stringObject(theString, "CFStringGetCharacters")->m_collUnits;
    checkRange(range, static_cast<CFIndex>(units.size()), "CFStringGetCharacters");
    if (range.length > 0)
        std::memcpy(buffer, units.data() + range.location,
                    static_cast<size_t>(range.length) * sizeof(UniChar));
}

// The pointer leads into the vector itself, so changing or freeing the string can invalidate it.
// An empty string gives null.
const UniChar* CFStringGetCharactersPtr(CFStringRef theString)
{
    const auto& units = stringObject(theString, "CFStringGetCharactersPtr")->m_collUnits;
    return units.empty() ? nullptr : units.data();
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    CFIndex length = CFStringGetLength(theString);
    if (!buffer || bufferSize <= 0)
        return false;
    buffer[0] = '\0';
    if (encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF16BE ||
        encoding == kCFStringEncodingUTF16LE)
        return false; // not a C string
    CFIndex used = 0;
    // One byte is held back for the terminator, and a loss byte of 0 makes the conversion stop at
    // a character the encoding lacks. Either shortage leaves `converted` below `length`, and the
    // caller gets an empty string and false, never a truncated one.
    CFIndex converted = CFStringGetBytes(theString, CFRangeMake(0, length), encoding, 0, false,
                                         reinterpret_cast<UInt8*>(buffer), bufferSize - 1, &used);
    if (converted != length) {
        buffer[0] = '\0';
        return false;
    }
    buffer[used] = '\0';
    return true;
}

// Has an answer only for ASCII literals; for other strings null is the normal result and the text
// must be fetched with CFStringGetCString.
const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding)
{
    const __CFString* s = stringObject(theString, "CFStringGetCStringPtr");
    return s->m_literal && isASCIICompatible(encoding) ? s->m_literal : nullptr;
}

// Returns how many units were converted, while the bytes produced go to usedBufLen. For "aé" in
// UTF-8 with room for 2 bytes, 'a' takes one, é needs two and does not fit, so the result is 1
// unit and 1 byte.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen)
{
    const auto& units = stringObject(theString, "CFStringGetBytes")->m_collUnits;
    checkRange(range, static_cast<CFIndex>(units.size()), "CFStringGetBytes");
    if (usedBufLen)
        *usedBufLen = 0;
    if (!encoding::isSupported(encoding))
        return 0;
    // Without a buffer the limit is unbounded and the function only measures, so a first call can
    // size the buffer for a second.
    const size_t limit = buffer ? static_cast<size_t>(maxBufLen > 0 ? maxBufLen : 0) : SIZE_MAX;
    size_t written = 0;
    uint8_t bytes[4];
    if (isExternalRepresentation && range.length > 0) {
        size_t n = encoding::byteOrderMark(encoding, bytes);
        if (n > limit)
            return 0;
        if (buffer)
            std::memcpy(buffer, bytes, n);
        written = n;
    }
    const size_t end = static_cast<size_t>(range.location + range.length);
    size_t i = static_cast<size_t>(range.location);
    while (i < end) {
        size_t next;
        char32_t cp = codePointAt(units.data(), i, end, next);
        size_t n = encoding::encodeCharacter(cp, encoding, bytes);
        if (n == 0) {
            // Without a loss byte, conversion stops before the unencodable character. With one, a
            // single byte stands for the whole code point, even one made of two units.
            if (!lossByte)
                break;
            bytes[0] = lossByte;
            n = 1;
        }
        // `written` never exceeds `limit`, so the subtraction cannot wrap. Characters are written
        // whole or not at all.
        if (n > limit - written)
            break;
        if (buffer)
            std::memcpy(buffer + written, bytes, n);
        written += n;
        i = next;
    }
    if (usedBufLen)
        *usedBufLen = static_cast<CFIndex>(written);
    return static_cast<CFIndex>(i - static_cast<size_t>(range.location));
}

// An upper bound from the unit count alone: 2 units in UTF-8 give 6 bytes, enough for one pair (4)
// or two three-byte characters (6). It adds no room for a byte order mark or a terminator.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    if (length < 0 || !encoding::isSupported(encoding))
        return kCFNotFound;
    CFIndex perUnit = 1;
    if (encoding == kCFStringEncodingUTF8)
        perUnit = 3; // a surrogate pair, two units, takes four bytes
    else if (encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF16BE ||
             encoding == kCFStringEncodingUTF16LE)
        perUnit = 2;
    // Dividing the limit first detects overflow without performing the multiplication.
    if (length > LONG_MAX / perUnit)
        return kCFNotFound;
    return length * perUnit;
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags options)
{
    return CFStringCompareWithOptions(theString1, theString2, CFRangeMake(0, CFStringGetLength(theString1)),
                                      options);
}

// The range applies to the first string only; the second is compared in full.
CFComparisonResult CFStringCompareWithOptions(CFStringRef theString1, CFStringRef theString2,
                                              CFRange rangeToCompare, CFStringCompareFlags options)
{
    const auto& a = stringObject(theString1, "CFStringCompareWithOptions")->m_collUnits;
    const auto& b = stringObject(theString2, "CFStringCompareWithOptions")->m_collUnits;
    checkRange(rangeToCompare, static_cast<CFIndex>(a.size()), "CFStringCompareWithOptions");
    return compareSequences(
        comparable(a.data() + rangeToCompare.location, static_cast<size_t>(rangeToCompare.length), options),
        comparable(b.data(), b.size(), options), options & kCFCompareNumerically);
}

CFRange CFStringFind(CFStringRef theString, CFStringRef stringToFind, CFStringCompareFlags compareOptions)
{
    CFRange result;
    if (CFStringFindWithOptions(theString, stringToFind, CFRangeMake(0, CFStringGetLength(theString)),
                                compareOptions, &result))
        return result;
    return CFRangeMake(kCFNotFound, 0);
}

Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind, CFRange rangeToSearch,
                                CFStringCompareFlags searchOptions, CFRange* result)
{
    const auto& hay = stringObject(theString, "CFStringFindWithOptions")->m_collUnits;
    const auto& needle = stringObject(stringToFind, "CFStringFindWithOptions")->m_collUnits;
    checkRange(rangeToSearch, static_cast<CFIndex>(hay.size()), "CFStringFindWithOptions");
    // An empty needle is never found, so CFStringHasPrefix and CFStringHasSuffix also return false
    // for an empty argument.
    if (needle.empty())
        return false;
    const bool caseInsensitive = searchOptions & kCFCompareCaseInsensitive;
    const bool anchored = searchOptions & kCFCompareAnchored;
    const size_t begin = static_cast<size_t>(rangeToSearch.location);
    const size_t end = begin + static_cast<size_t>(rangeToSearch.length);
    auto found = [&](size_t start, size_t stop) {
        if (result)
            *result = CFRangeMake(static_cast<CFIndex>(start), static_cast<CFIndex>(stop - start));
        return true;
    };
    // A match may not start on the second half of a surrogate pair. The test for `begin` comes
    // first so that hay[i - 1] stays inside the searched range.
    auto isBoundary = [&](size_t i) {
        return i == begin || !unicode::isLowSurrogate(hay[i]) || !unicode::isHighSurrogate(hay[i - 1]);
    };
    if (searchOptions & kCFCompareBackwards) {
        // The decrement happens in the condition, so the body sees end - 1 down to begin, and an
        // empty range runs no pass at all.
        for (size_t start = end; start-- > begin;) {
            if (!isBoundary(start))
                continue;
            size_t stop = matchAt(hay, start, end, needle, caseInsensitive);
            // Anchored backwards means the match must finish at the end of the range: searching
            // "abab" for "ab" accepts start 2, where stop is 4.
            if (stop != SIZE_MAX && (!anchored || stop == end))
                return found(start, stop);
        }
        return false;
    }
    for (size_t start = begin; start < end; ++start) {
        if (!isBoundary(start))
            continue;
        size_t stop = matchAt(hay, start, end, needle, caseInsensitive);
        if (stop != SIZE_MAX)
            return found(start, stop);
        // Anchored forwards allows just the first position, so one failed attempt settles it.
        if (anchored)
            break;
    }
    return false;
}

Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix)
{
    return CFStringFindWithOptions(theString, prefix, CFRangeMake(0, CFStringGetLength(theString)),
                                   kCFCompareAnchored, nullptr);
}

Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix)
{
    return CFStringFindWithOptions(theString, suffix, CFRangeMake(0, CFStringGetLength(theString)),
                                   kCFCompareAnchored | kCFCompareBackwards, nullptr);
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString)
{
    __CFString* s = mutableString(theString, "CFStringAppend");
    std::vector<UniChar> units =
        stringObject(appendedString, "CFStringAppend")->m_collUnits; // may be s itself
    s->m_collUnits.insert(s->m_collUnits.end(), units.begin(), units.end());
}

void CFStringAppendCString(CFMutableStringRef theString, const char* cStr, CFStringEncoding encoding)
{
    __CFString* s = mutableString(theString, "CFStringAppendCString");
    if (!cStr)
        return;
    std::vector<UniChar> units;
    // Text that does not decode is dropped whole, leaving the string as it was.
    if (encoding::decode(reinterpret_cast<const uint8_t*>(cStr), std::strlen(cStr), encoding, false, units))
        s->m_collUnits.insert(s->m_collUnits.end(), units.begin(), units.end());
}

void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars, CFIndex numChars)
{
    __CFString* s = mutableString(theString, "CFStringAppendCharacters");
    if (numChars <= 0 || !chars)
        return;
    std::vector<UniChar> units(chars, chars + numChars); // may point into s
    s->m_collUnits.insert(s->m_collUnits.end(), units.begin(), units.end());
}

void CFStringInsert(CFMutableStringRef str, CFIndex idx, CFStringRef insertedStr)
{
    // A range of length zero erases nothing, so the replacement is purely inserted before `idx`.
    CFStringReplace(str, CFRangeMake(idx, 0), insertedStr);
}

void CFStringDelete(CFMutableStringRef theString, CFRange range)
{
    __CFString* s = mutableString(theString, "CFStringDelete");
    checkRange(range, static_cast<CFIndex>(s->m_collUnits.size()), "CFStringDelete");
    replaceUnits(s, range, {});
}

namespace {

// Simple one-to-one case mappings of the Latin, Greek and Cyrillic letters.
UniChar upperCase(UniChar c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<UniChar>(c - 0x20);
    // The division sign 0xF7 sits among the lower-case letters but has no capital; lowerCase
    // leaves out 0xD7, the multiplication sign, likewise.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<UniChar>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Capitals and small letters alternate in this block, but two stretches start on an odd
        // capital: 0x101 maps to 0x100, whereas 0x13A maps to 0x139. The code points excluded
        // above have no partner next to them.
        const bool evenLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenLower ? (c % 2 == 0) : (c % 2 == 1))
            return static_cast<UniChar>(c - 1);
        return c;
    }
    // Final sigma, 0x3C2, is left alone because subtracting 0x20 would give 0x3A2, which is no
    // letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return static_cast<UniChar>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<UniChar>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<UniChar>(c - 0x50);
    return c;
}

UniChar lowerCase(UniChar c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<UniChar>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<UniChar>(c + 0x20);
    // Must precede the block below, whose parity rule would turn 0x178 into 0x179 instead of ÿ.
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        const bool evenLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenLower ? (c % 2 == 1) : (c % 2 == 0))
            return static_cast<UniChar>(c + 1);
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return static_cast<UniChar>(c + 0x20);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<UniChar>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<UniChar>(c + 0x50);
    return c;
}

bool isCased(UniChar c)
{
    return upperCase(c) != c || lowerCase(c) != c;
}

} // namespace

void CFStringCapitalize(CFMutableStringRef theString, CFLocaleRef)
{
    __CFString* s = mutableString(theString, "CFStringCapitalize");
    bool inWord = false;
    for (UniChar& c : s->m_collUnits) {
        const bool letter = isCased(c);
        c = letter ? (inWord ? lowerCase(c) : upperCase(c)) : c;
        // An apostrophe or digit continues a word but cannot start one: "don't" becomes "Don't"
        // and "a1b" becomes "A1b", while "3rd" becomes "3Rd". The mappings are one to one, so the
        // length stays the same.
        inWord = letter || (inWord && (c == '\'' || (c >= '0' && c <= '9')));
    }
}

void CFStringReplace(CFMutableStringRef theString, CFRange range, CFStringRef replacement)
{
    __CFString* s = mutableString(theString, "CFStringReplace");
    checkRange(range, static_cast<CFIndex>(s->m_collUnits.size()), "CFStringReplace");
    // Passing the units copies them into the by-value parameter, so a string can replace part of
    // itself.
    replaceUnits(s, range, stringObject(replacement, "CFStringReplace")->m_collUnits);
}

void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm)
{
    __CFString* s = mutableString(theString, "CFStringNormalize");
    // Only forms D and C are handled; for another form the string stays unchanged.
    if (theForm != kCFStringNormalizationFormD && theForm != kCFStringNormalizationFormC)
        return;
    std::u32string cps = unicode::codePoints(s->m_collUnits.data(), s->m_collUnits.size());
    cps = theForm == kCFStringNormalizationFormD ? unicode::decomposeCanonical(cps)
                                                 : unicode::composeCanonical(cps);
    s->m_collUnits = unicode::toUTF16(cps);
}
