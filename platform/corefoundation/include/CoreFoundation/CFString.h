#pragma once
// Core Foundation strings: immutable and mutable text held as UTF-16 code units.
//
// Creation from bytes is strict: bytes that are not valid in the named encoding give NULL. Indexes
// and lengths count UTF-16 units; a range outside the string is a fatal error, as on the
// platform. `CFSTR("...")` gives an immortal string, one object per distinct text.
// Immutable strings may be read from any thread; a mutable string belongs to one thread.
#include <CoreFoundation/CFBase.h>

#include <cstdarg>

using CFDictionaryRef = const struct __CFDictionary*;

using CFStringEncoding = UInt32;
enum CFStringBuiltInEncodings : CFStringEncoding {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingWindowsLatin1 = 0x0500,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingNextStepLatin = 0x0B01,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUnicode = 0x0100,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingNonLossyASCII = 0x0BFF,
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingUTF16BE = 0x10000100,
    kCFStringEncodingUTF16LE = 0x14000100,
};
enum : CFStringEncoding { kCFStringEncodingInvalidId = 0xFFFFFFFFU };

using CFStringCompareFlags = CFOptionFlags;
enum : CFStringCompareFlags {
    kCFCompareCaseInsensitive = 1,
    kCFCompareBackwards = 4,
    kCFCompareAnchored = 8,
    kCFCompareNonliteral = 16,
    kCFCompareLocalized = 32,
    kCFCompareNumerically = 64,
};

using CFStringNormalizationForm = CFIndex;
enum : CFStringNormalizationForm {
    kCFStringNormalizationFormD = 0,
    kCFStringNormalizationFormKD = 1,
    kCFStringNormalizationFormC = 2,
    kCFStringNormalizationFormKC = 3,
};

CFTypeID CFStringGetTypeID();

// The interned immortal string of a UTF-8 literal; use CFSTR instead.
CFStringRef __CFStringMakeConstantString(const char* cStr);
#define CFSTR(cStr)                                                                                          \
    ([]() -> CFStringRef {                                                                                   \
        static const CFStringRef s_literal = __CFStringMakeConstantString("" cStr "");                       \
        return s_literal;                                                                                    \
    }())

// Creation. Encodings: UTF-8, UTF-16 (host order unless a byte-order mark says otherwise; the mark is
// dropped), UTF-16BE, UTF-16LE, ASCII, ISO Latin 1 and Mac Roman; other encodings give NULL.
// `isExternalRepresentation` drops a leading UTF-8 byte-order mark.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
// The units are copied; the buffer is handed to `contentsDeallocator` when the string goes
// (kCFAllocatorNull: never).
CFStringRef CFStringCreateWithCharactersNoCopy(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars,
                                               CFAllocatorRef contentsDeallocator);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString);
CFStringRef CFStringCreateWithSubstring(CFAllocatorRef alloc, CFStringRef str, CFRange range);

// printf conversions (flags, width, precision, `*`, length modifiers hh h l ll q z t j L) plus
// %@ (the object's CFCopyDescription; "(null)" for NULL), %C (a UniChar) and %S (a NUL-terminated
// UniChar string). %s is UTF-8 text (bytes that are not UTF-8 are read as Latin 1). %n writes
// nothing. `formatOptions` is ignored.
CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format,
                                     ...);
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                 CFStringRef format, va_list arguments);

// `maxLength` is a hint; 0 means no limit.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef theString);

// Access.
CFIndex CFStringGetLength(CFStringRef theString);
UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx);
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);
// The units themselves, valid until the string changes or goes; NULL for an empty string.
const UniChar* CFStringGetCharactersPtr(CFStringRef theString);
// The whole string, NUL-terminated. False (and an empty buffer) when it does not fit or a character
// has no form in the encoding.
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// The bytes of a CFSTR literal of ASCII text in an ASCII-compatible encoding; NULL otherwise.
const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);
// Converts the characters of `range` while they fit in `maxBufLen` bytes (a NULL buffer only
// measures). A character without a form in the encoding becomes `lossByte`, or ends the conversion
// when `lossByte` is 0. `isExternalRepresentation` puts a byte-order mark before UTF-16.
// Returns the number of UTF-16 units converted; `usedBufLen` receives the bytes written.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen);
// Bytes needed at most for `length` UTF-16 units; kCFNotFound on overflow or an unknown encoding.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// Comparison by code point. Case-insensitive uses simple case folding; non-literal compares the
// canonical decompositions; numerically compares runs of ASCII digits by value.
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags options);
CFComparisonResult CFStringCompareWithOptions(CFStringRef theString1, CFStringRef theString2,
                                              CFRange rangeToCompare, CFStringCompareFlags options);
// Search; honours kCFCompareCaseInsensitive, kCFCompareBackwards and kCFCompareAnchored.
CFRange CFStringFind(CFStringRef theString, CFStringRef stringToFind, CFStringCompareFlags compareOptions);
Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind, CFRange rangeToSearch,
                                CFStringCompareFlags searchOptions, CFRange* result);
Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix);
Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix);

// Changes; changing an immutable string is fatal. Text that is not valid in `encoding` appends
// nothing.
void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString);
void CFStringAppendCString(CFMutableStringRef theString, const char* cStr, CFStringEncoding encoding);
void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars, CFIndex numChars);
void CFStringInsert(CFMutableStringRef str, CFIndex idx, CFStringRef insertedStr);
void CFStringDelete(CFMutableStringRef theString, CFRange range);
using CFLocaleRef = const struct __CFLocale*;
// The first letter of each word in upper case, the others in lower case. The case mapping covers
// Latin, Greek and Cyrillic letters and is the same for every locale (null is accepted).
void CFStringCapitalize(CFMutableStringRef theString, CFLocaleRef locale);
void CFStringReplace(CFMutableStringRef theString, CFRange range, CFStringRef replacement);
// Canonical forms D and C; the compatibility forms KD and KC leave the string unchanged.
void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm);
