// Picture::readTGA: uncompressed and run-length true-colour TGA files, decoded here.
//
// The file's pixels (16, 24 or 32 bits, after run-length decoding) are gathered into the back part
// of the pixel block and widened in place from the first pixel on: pixel i is written over bytes
// that no later pixel still needs.
#include <Mirra/Picture.h>

#include <Vosk/Endian.h>
#include <Vosk/Stream.h>

#include <algorithm>
#include <cstring>

namespace Orvo::Mirra {

namespace {

constexpr size_t kHeaderSize = 18;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeRunLength = 10;
constexpr uint8_t kTopDown = 0x20;

// Decodes run-length packets of `bpp`-byte pixels into `out` until `count` pixels are there; a
// packet that runs past them is cut. Answers the bytes written.
size_t readRunLength(Vosk::Stream& stream, uint8_t* out, size_t count, size_t bpp)
{
    size_t done = 0;
    while (done < count) {
        uint8_t packet;
        if (stream.readRaw(&packet, 1) != 1)
            break;
        const size_t run = std::min<size_t>((packet & 0x7Fu) + 1u, count - done);
        uint8_t* at = out + done * bpp;
        if (packet & 0x80u) {
            uint8_t pixel[4];
            if (stream.readRaw(pixel, bpp) != bpp)
                break;
            for (size_t k = 0; k < run; ++k)
                std::memcpy(at + k * bpp, pixel, bpp);
        } else {
            const size_t got = stream.readRaw(at, run * bpp);
            if (got != run * bpp)
                return done * bpp + got;
        }
        done += run;
    }
    return done * bpp;
}

} // namespace

bool Picture::readTGA(Vosk::Stream& stream, eOrientation /*orientation*/, bool detectAlpha)
{
    uint8_t header[kHeaderSize];
    if (stream.readRaw(header, kHeaderSize) != kHeaderSize)
        return false;
    const uint8_t type = header[2];
    if (type != kTypeTrueColour && type != kTypeRunLength)
        return false;
    const bool swaps = stream.getByteOrder() != Vosk::Endian::eLittleEndian;
    auto word = [swaps](const uint8_t* p) {
        const uint16_t value = uint16_t(p[0] | p[1] << 8);
        return swaps ? Vosk::Endian::swap16(value) : value;
    };
    const int width = word(header + 12), height = word(header + 14);
    const size_t bpp = header[16] / 8u;
    if (header[16] % 8u != 0 || bpp < 2 || bpp > 4)
        return false;
    if (!setSize(width, height, true))
        return false;
    if (detectAlpha)
        setAlphaChannel(false);

    const size_t count = size_t(width) * size_t(height);
    uint32_t* const pixels = getData();
    uint8_t* const tail = reinterpret_cast<uint8_t*>(pixels) + count * (4 - bpp);
    const size_t wanted = count * bpp;
    const size_t got =
        type == kTypeTrueColour ? stream.readRaw(tail, wanted) : readRunLength(stream, tail, count, bpp);
    if (got != wanted) {
        // A file that ends early leaves an empty picture: no pixel it did not give, and nothing the
        // block held before, can show. This costs nothing however large the header's size.
        setSize(0, 0, true);
        return false;
    }

    bool alpha = false;
    switch (bpp) {
    case 4:
        for (size_t i = 0; i < count; ++i) {
            if (swaps)
                pixels[i] = Vosk::Endian::swap32(pixels[i]);
            alpha = alpha || (pixels[i] >> 24) != 0xFF;
        }
        break;
    case 3:
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = tail + i * 3;
            pixels[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        break;
    default:
        for (size_t i = 0; i < count; ++i) {
            const uint16_t v = word(tail + i * 2);
            // Five bits a channel in bits 10-14, 5-9 and 0-4; bit 15 is not used. 0 is transparent.
            alpha = alpha || v == 0;
            pixels[i] = v == 0 ? 0u
                               : 0xFF000000u | uint32_t((v >> 10) & 0x1F) << 19 |
                                     uint32_t((v >> 5) & 0x1F) << 11 | uint32_t(v & 0x1F) << 3;
        }
        break;
    }
    if (detectAlpha && alpha)
        setAlphaChannel(true);

    if (!(header[17] & kTopDown))
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(pixels + size_t(y) * size_t(width), pixels + size_t(y + 1) * size_t(width),
                             pixels + size_t(height - 1 - y) * size_t(width));
    return true;
}

} // namespace Orvo::Mirra
