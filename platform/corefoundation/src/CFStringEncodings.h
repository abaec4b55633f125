#pragma once
// The byte encodings of CFString: decoding bytes to UTF-16 units and encoding one character.
#include <CoreFoundation/CFString.h>

#include <vector>

namespace orvo::platform::cf::encoding {

bool isSupported(CFStringEncoding encoding);

// Appends the units of `bytes`; false when they are not valid in the encoding (or it is not
// supported). Reads exactly `length` bytes.
bool decode(const uint8_t* bytes, size_t length, CFStringEncoding encoding, bool isExternalRepresentation,
            std::vector<UniChar>& out);

// The bytes of one character in the encoding: a code point, or a lone surrogate unit. Returns the
// number of bytes written to `out` (at most 4), or 0 when the character has no form in it.
size_t encodeCharacter(char32_t cp, CFStringEncoding encoding, uint8_t out[4]);

// The bytes of the byte-order mark that an external UTF-16 representation begins with.
size_t byteOrderMark(CFStringEncoding encoding, uint8_t out[4]);

} // namespace orvo::platform::cf::encoding
