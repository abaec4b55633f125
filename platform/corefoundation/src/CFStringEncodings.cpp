/*
 * Converts between bytes and UTF-16 units for a fixed set of encodings: decoding takes a whole
 * buffer into a vector, while encoding writes one character at a time into a four-byte buffer.
 * Both directions switch on the encoding and leave the UTF-8 and Mac Roman mappings to the unicode
 * helpers. The UTF-16 cases share helpers that take the byte order as a flag, and plain UTF-16 is
 * little-endian unless the input begins with a mark that says otherwise.
 */
#include "CFStringEncodings.h"

#include "CFUnicode.h"

namespace orvo::platform::cf::encoding {
namespace {

void appendUTF16(const uint8_t* bytes, size_t length, bool bigEndian, std::vector<UniChar>& out)
{
    out.reserve(out.size() + length / 2);
    // An odd last byte would be skipped here; decode turns odd lengths away before calling.
    for (size_t i = 0; i + 1 < length; i += 2) {
        out.push_back(bigEndian ? static_cast<UniChar>(bytes[i] << 8 | bytes[i + 1])
                                : static_cast<UniChar>(bytes[i + 1] << 8 | bytes[i]));
    }
}

size_t putUnit(UniChar u, bool bigEndian, uint8_t* out)
{
    out[0] = static_cast<uint8_t>(bigEndian ? u >> 8 : u & 0xFF);
    out[1] = static_cast<uint8_t>(bigEndian ? u & 0xFF : u >> 8);
    return 2;
}

size_t putUTF16(char32_t cp, bool bigEndian, uint8_t out[4])
{
    if (cp < 0x10000)
        return putUnit(static_cast<UniChar>(cp), bigEndian, out);
    // Above U+FFFF a surrogate pair is needed, with the upper ten bits of the remainder first.
    // U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00, or 3D D8 00 DE in little-endian order.
    cp -= 0x10000;
    putUnit(static_cast<UniChar>(0xD800 + (cp >> 10)), bigEndian, out);
    return 2 + putUnit(static_cast<UniChar>(0xDC00 + (cp & 0x3FF)), bigEndian, out + 2);
}

} // namespace

bool isSupported(CFStringEncoding encoding)
{
    // The cases match those of decode and encodeCharacter, so a new encoding has to be added to
    // all three switches.
    switch (encoding) {
    case kCFStringEncodingUTF8:
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE:
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1:
    case kCFStringEncodingMacRoman:
        return true;
    default:
        return false;
    }
}

bool decode(const uint8_t* bytes, size_t length, CFStringEncoding encoding, bool isExternalRepresentation,
            std::vector<UniChar>& out)
{
    switch (encoding) {
    case kCFStringEncodingUTF8:
        if (isExternalRepresentation && length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB &&
            bytes[2] == 0xBF) {
            bytes += 3;
            length -= 3;
        }
        return unicode::decodeUTF8(bytes, length, out);
    case kCFStringEncodingUTF16: {
        if (length % 2)
            return false;
        bool bigEndian = false; // host order, unless a byte-order mark says otherwise
        if (length >= 2 &&
            ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
            bigEndian = bytes[0] == 0xFE;
            bytes += 2;
            length -= 2;
        }
        appendUTF16(bytes, length, bigEndian, out);
        return true;
    }
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE:
        if (length % 2)
            return false;
        // No mark is looked for when the encoding fixes the order: a leading FE FF in big-endian
        // input becomes the unit 0xFEFF.
        appendUTF16(bytes, length, encoding == kCFStringEncodingUTF16BE, out);
        return true;
    case kCFStringEncodingASCII:
        for (size_t i = 0; i < length; ++i) {
            // Units decoded before the bad byte stay in `out` when this returns false.
            if (bytes[i] >= 0x80)
                return false;
            out.push_back(bytes[i]);
        }
        return true;
    case kCFStringEncodingISOLatin1:
        // Latin 1 byte values equal their code points, so widening is enough.
        out.insert(out.end(), bytes, bytes + length);
        return true;
    case kCFStringEncodingMacRoman:
        for (size_t i = 0; i < length; ++i)
            out.push_back(static_cast<UniChar>(unicode::macRomanToUnicode(bytes[i])));
        return true;
    default:
        return false;
    }
}

size_t encodeCharacter(char32_t cp, CFStringEncoding encoding, uint8_t out[4])
{
    switch (encoding) {
    case kCFStringEncodingUTF8: {
        std::string bytes;
        if (!unicode::appendUTF8(bytes, cp))
            return 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            out[i] = static_cast<uint8_t>(bytes[i]);
        return bytes.size();
    }
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16LE:
        return putUTF16(cp, false, out);
    case kCFStringEncodingUTF16BE:
        return putUTF16(cp, true, out);
    case kCFStringEncodingASCII:
        if (cp >= 0x80)
            return 0;
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    case kCFStringEncodingISOLatin1:
        if (cp >= 0x100)
            return 0;
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    case kCFStringEncodingMacRoman:
        return unicode::unicodeToMacRoman(cp, out[0]) ? 1 : 0;
    default:
        return 0;
    }
}

size_t byteOrderMark(CFStringEncoding encoding, uint8_t out[4])
{
    if (encoding != kCFStringEncodingUTF16)
        return 0;
    // Little-endian, as encodeCharacter writes this encoding: the bytes are FF FE.
    return putUTF16(0xFEFF, false, out);
}

} // namespace orvo::platform::cf::encoding
