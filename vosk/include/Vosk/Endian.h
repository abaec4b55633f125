#pragma once
// Endian: the byte order of multi-byte values that a Stream reads and writes.
#include <cstdint>

namespace Orvo::Vosk {

struct Endian {
    // Little-endian is the host order: its values pass unchanged. Every other value makes a stream
    // byte-swap its 16- and 32-bit values.
    enum eByteOrder : int { eBigEndian = 0, eLittleEndian = 1 };

    static constexpr uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
    static constexpr uint32_t swap32(uint32_t v)
    {
        return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
    }
};

} // namespace Orvo::Vosk
