// CFStringCreateWithFormat: printf conversions, formatted by the C library one at a time, and the
// Core Foundation conversions %@, %C and %S.
#include "CFInternal.h"
#include "CFStringInternal.h"
#include "CFUnicode.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/types.h>

using namespace orvo::platform::cf;

namespace {

// Selects the type that va_arg reads. Integers are widened to 64 bits or more afterwards, so the
// modifier from the format string is not itself handed to printf.
enum class Length { None, Char, Short, Long, LongLong, Size, PtrDiff, IntMax, LongDouble };

// One parsed conversion. A '-' is recorded twice, in `flags` for printfFormat and in `leftAlign`
// for appendPadded, and the two must agree.
struct Conversion {
    std::string flags;
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    Length length = Length::None;
    char type = 0;
    bool leftAlign = false;
};

// The conversion as a printf format for one argument, with the length modifier that `value` needs.
std::string printfFormat(const Conversion& c, const char* lengthModifier)
{
    // Flags "0", width 8, type 'x' and modifier "ll" give "%08llx".
    std::string f = "%" + c.flags;
    if (c.width >= 0)
        f += std::to_string(c.width);
    if (c.precision >= 0)
        f += "." + std::to_string(c.precision);
    f += lengthModifier;
    f += c.type;
    return f;
}

// T must be the type that `format` names, since snprintf reads the argument by the format alone.
template <class T> void appendPrintf(std::vector<UniChar>& out, const std::string& format, T value)
{
    char small[64];
    // snprintf returns the full length even when the buffer is too small, so up to 63 characters
    // finish here and longer results are formatted again at the right size.
    int n = std::snprintf(small, sizeof small, format.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        appendASCII(out, std::string_view(small, static_cast<size_t>(n)));
        return;
    }
    // The extra byte is for the terminator, which is not appended: 100 characters need a buffer of
    // 101 and add 100 units.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    appendASCII(out, std::string_view(big.data(), static_cast<size_t>(n)));
}

// Appends `text` padded with spaces to the conversion's width.
void appendPadded(std::vector<UniChar>& out, const Conversion& c, const std::vector<UniChar>& text)
{
    // Comparing before subtracting keeps the unsigned difference from wrapping. Width counts
    // UTF-16 units: width 5 and three units give two spaces, and longer text is never cut.
    size_t pad = c.width > 0 && static_cast<size_t>(c.width) > text.size() ? c.width - text.size() : 0;
    if (!c.leftAlign)
        out.insert(out.end(), pad, ' ');
    out.insert(out.end(), text.begin(), text.end());
    if (c.leftAlign)
        out.insert(out.end(), pad, ' ');
}

// UTF-8 text, or Latin 1 when the bytes are not UTF-8.
std::vector<UniChar> unitsOfCString(const char* s, int precision)
{
    // With a precision, at most that many bytes are read, so the text needs no terminator within
    // them.
    size_t n = precision >= 0 ? strnlen(s, static_cast<size_t>(precision)) : std::strlen(s);
    std::vector<UniChar> units;
    if (!unicode::decodeUTF8(reinterpret_cast<const uint8_t*>(s), n, units))
        units.assign(reinterpret_cast<const unsigned char*>(s),
                     reinterpret_cast<const unsigned char*>(s) + n);
    return units;
}

bool isOneOf(UniChar u, const char* set)
{
    // strchr also matches the terminator, hence the test for zero. The range test comes before the
    // cast because 0x0164 would otherwise narrow to 'd'.
    return u && u < 0x80 && std::strchr(set, static_cast<char>(u));
}

// Digits of a width or precision; kept below a million, so that the arithmetic cannot overflow.
int readNumber(const std::vector<UniChar>& format, size_t& i)
{
    int n = 0;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
        // Once n reaches a million, further digits are consumed but ignored, so the result is at
        // most 9999999 and fits an int.
        if (n < 1000000)
            n = n * 10 + (format[i] - '0');
    }
    return n;
}

// Reads the conversion after "%" at format[i]; false when it is not a conversion this formatter knows.
bool parseConversion(const std::vector<UniChar>& format, size_t& i, Conversion& c, va_list& args)
{
    // Reading past the end yields 0, which matches no flag, digit or type, so a format that stops
    // short, such as "%5", fails at the type check.
    auto at = [&](size_t k) -> UniChar { return k < format.size() ? format[k] : 0; };
    // Flags are taken before the width, so in "%05d" the 0 is a flag and the width is 5.
    while (isOneOf(at(i), "-+ #0'")) {
        if (at(i) == '-')
            c.leftAlign = true;
        c.flags += static_cast<char>(at(i++));
    }
    if (at(i) == '*') {
        int width = va_arg(args, int);
        if (width < 0) {
            c.leftAlign = true;
            c.flags += '-';
        }
        // A negative width argument means left alignment: -5 becomes width 5 with '-' added. The
        // limit is tested before negating, because the lowest int has no positive counterpart.
        c.width = width < 0 ? (width < -1000000 ? 1000000 : -width) : (width > 1000000 ? 1000000 : width);
        ++i;
    } else if (at(i) >= '0' && at(i) <= '9') {
        c.width = readNumber(format, i);
    }
    if (at(i) == '.') {
        ++i;
        if (at(i) == '*') {
            int precision = va_arg(args, int);
            // A negative precision argument counts as none given, whereas a bare "." gives
            // precision 0 through readNumber.
            c.precision = precision < 0 ? -1 : (precision > 1000000 ? 1000000 : precision);
            ++i;
        } else {
            c.precision = readNumber(format, i);
        }
    }
    switch (at(i)) {
    case 'h':
        // For "hh" the comma expression steps over the first letter and the shared increment over
        // the second.
        c.length = at(i + 1) == 'h' ? (++i, Length::Char) : Length::Short;
        ++i;
        break;
    case 'l':
        c.length = at(i + 1) == 'l' ? (++i, Length::LongLong) : Length::Long;
        ++i;
        break;
    case 'q':
        c.length = Length::LongLong;
        ++i;
        break;
    case 'z':
        c.length = Length::Size;
        ++i;
        break;
    case 't':
        c.length = Length::PtrDiff;
        ++i;
        break;
    case 'j':
        c.length = Length::IntMax;
        ++i;
        break;
    case 'L':
        c.length = Length::LongDouble;
        ++i;
        break;
    default:
        break;
    }
    UniChar type = at(i);
    // On failure `i` stays at the unknown character. For "%5y" the caller copies "%5" and its main
    // loop then handles the 'y'. An argument already taken by '*' stays consumed.
    if (!isOneOf(type, "diouxXcCsSpfFeEgGaA@n"))
        return false;
    c.type = static_cast<char>(type);
    ++i;
    return true;
}

// `args` is a reference so that the next conversion continues after this argument. Variadic calls
// promote char and short to int, so those are read as int and then narrowed: 300 under "hhd" gives
// 44.
long long signedArgument(Length length, va_list& args)
{
    switch (length) {
    case Length::Char:
        return static_cast<signed char>(va_arg(args, int));
    case Length::Short:
        return static_cast<short>(va_arg(args, int));
    case Length::Long:
        return va_arg(args, long);
    case Length::LongLong:
        return va_arg(args, long long);
    case Length::Size:
        return va_arg(args, ssize_t);
    case Length::PtrDiff:
        return va_arg(args, ptrdiff_t);
    case Length::IntMax:
        return va_arg(args, intmax_t);
    default:
        return va_arg(args, int);
    }
}

unsigned long long unsignedArgument(Length length, va_list& args)
{
    // Narrowing matters here too: -1 under "hhx" must print ff, not the whole promoted value.
    switch (length) {
    case Length::Char:
        return static_cast<unsigned char>(va_arg(args, unsigned));
    case Length::Short:
        return static_cast<unsigned short>(va_arg(args, unsigned));
    case Length::Long:
        return va_arg(args, unsigned long);
    case Length::LongLong:
        return va_arg(args, unsigned long long);
    case Length::Size:
        return va_arg(args, size_t);
    case Length::PtrDiff:
        return static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
    case Length::IntMax:
        return va_arg(args, uintmax_t);
    default:
        return va_arg(args, unsigned);
    }
}

void appendConversion(std::vector<UniChar>& out, const Conversion& c, va_list& args)
{
    // Each type that parseConversion accepts needs a case that takes exactly one argument;
    // otherwise later conversions would read the wrong ones.
    switch (c.type) {
    case 'd':
    case 'i':
        // The value is already a long long, so "ll" is right whatever length the format gave.
        appendPrintf(out, printfFormat(c, "ll"), signedArgument(c.length, args));
        break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        appendPrintf(out, printfFormat(c, "ll"), unsignedArgument(c.length, args));
        break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        // Only 'L' changes the type read, as a float argument arrives promoted to double.
        if (c.length == Length::LongDouble)
            appendPrintf(out, printfFormat(c, "L"), va_arg(args, long double));
        else
            appendPrintf(out, printfFormat(c, ""), va_arg(args, double));
        break;
    case 'p':
        appendPrintf(out, printfFormat(c, ""), va_arg(args, void*));
        break;
    case 'c':
        // Going through unsigned char avoids sign extension: byte 0xE9 becomes unit 0x00E9, not
        // 0xFFE9.
        appendPadded(out, c, {static_cast<UniChar>(static_cast<unsigned char>(va_arg(args, int)))});
        break;
    case 'C':
        appendPadded(out, c, {static_cast<UniChar>(va_arg(args, unsigned))});
        break;
    case 's': {
        const char* s = va_arg(args, const char*);
        appendPadded(out, c,
                     s ? unitsOfCString(s, c.precision) : std::vector<UniChar>{'(', 'n', 'u', 'l', 'l', ')'});
        break;
    }
    case 'S': {
        const UniChar* s = va_arg(args, const UniChar*);
        std::vector<UniChar> units;
        if (!s)
            appendASCII(units, "(null)");
        for (size_t k = 0; s && s[k] && (c.precision < 0 || k < static_cast<size_t>(c.precision)); ++k)
            units.push_back(s[k]);
        appendPadded(out, c, units);
        break;
    }
    case '@': {
        std::vector<UniChar> units;
        // The description is collected separately because its length must be known before padding.
        appendDescription(units, va_arg(args, CFTypeRef));
        appendPadded(out, c, units);
        break;
    }
    case 'n':
        (void)va_arg(args, void*); // writing through the argument is refused
        break;
    default:
        break;
    }
}

} // namespace

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format,
                                     ...)
{
    va_list args;
    va_start(args, format);
    CFStringRef result = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, args);
    va_end(args);
    return result;
}

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format,
                                                 va_list arguments)
{
    const std::vector<UniChar>& pattern = stringObject(format, "CFStringCreateWithFormat")->m_collUnits;
    va_list args;
    // The helpers take va_list by reference. Where va_list is an array type the parameter is
    // really a pointer, so a local copy is needed to bind to.
    va_copy(args, arguments);
    std::vector<UniChar> out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '%') {
            out.push_back(pattern[i++]);
            continue;
        }
        // Only an adjacent pair is an escape, and it takes no argument.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // `start` keeps the position of the '%' for copying the text back, while moving `i` past
        // it guarantees progress even when parsing fails at once.
        size_t start = i++;
        Conversion c;
        if (!parseConversion(pattern, i, c, args)) {
            // Not a conversion: the text stands as it is.
            out.insert(out.end(), pattern.begin() + static_cast<ptrdiff_t>(start),
                       pattern.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        appendConversion(out, c, args);
    }
    va_end(args);
    return createString(std::move(out), false);
}
