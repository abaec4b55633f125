// Reading PNG files: every colour type and the alpha flag, 16-bit and interlaced files, files that
// end early and sizes beyond the limit.
#include <Mirra/Picture.h>

#include <Vosk/MemoryStorage.h>
#include <Vosk/Stream.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include "PictureFiles.h"

namespace {

using namespace PictureFiles;
using Orvo::Mirra::Picture;

// 13 x 9 (odd, so every interlace pass is partial) with values that a depth of `depth` bits holds
// exactly, and alphas 0, 128 and 255 when `translucent`.
Pixels pattern(int depth, bool translucent)
{
    // Depths below 8 spread their levels evenly over 0 to 255: depth 1 gives a step of 255, depth
    // 2 a step of 85, depth 4 a step of 17. Depths 8 and 16 both use 256 levels and a step of 1,
    // so their patterns are identical.
    const unsigned levels = depth >= 8 ? 256 : 1u << depth;
    const unsigned step = 255 / (levels - 1);
    Pixels p{13, 9, {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Red alone is held to the depth's levels, because expected() builds every grey value
            // from red. Green and blue run over all byte values.
            const unsigned r = (unsigned(x * 7 + y * 3) % levels) * step;
            const unsigned g = (unsigned(x * 5 + y) % 256), b = (unsigned(x + y * 11) % 256);
            // The sum x + y modulo 3 picks the alpha: 0 gives 0, 1 gives 255 / 2 = 127 plus 1 =
            // 128, and 2 gives 510 / 2 = 255.
            const unsigned a = translucent ? (x + y) % 3 * 255 / 2 + ((x + y) % 3 == 1) : 255;
            p.argb.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    return p;
}

// What the reader must give for `src` written with `o`.
Pixels expected(const Pixels& src, const PngOptions& o)
{
    Pixels out = src;
    for (uint32_t& c : out.argb) {
        const uint32_t r = c >> 16 & 0xFF;
        // Types 0 and 4 are grey: red is copied into all three channels.
        const bool grey = o.colourType == 0 || o.colourType == 4;
        uint32_t rgb = grey ? r << 16 | r << 8 | r : c & 0xFFFFFF;
        uint32_t a = c >> 24;
        // Types 0 and 2 store no alpha, so the source's alpha is dropped and a pixel is
        // transparent just when it equals the key. The other types keep the source's alpha.
        if (o.colourType == 0 || o.colourType == 2) {
            // The key goes through the same grey conversion as the pixels, or the two could not
            // match: a key with red 0x15 becomes 0x151515. Its own alpha byte is masked off.
            const uint32_t key = grey ? (o.keyColour >> 16 & 0xFF) * 0x010101u : o.keyColour & 0xFFFFFF;
            a = o.keyed && rgb == key ? 0 : 255;
        }
        c = a << 24 | rgb;
    }
    return out;
}

// One picture to write and read back. The options are also given to expected(), so the wanted
// pixels follow from them, while the wanted flag is spelled out by hand.
struct PngCase {
    const char* name;
    PngOptions options;
    bool translucent;
    bool detectAlpha;
    bool alphaFlag;
};

// Taken from the opaque 8-bit pattern, which 16-bit files share, so the key occurs in every keyed
// case. It is computed at start-up and must stay above kCases, which copies it.
const uint32_t kKey = pattern(8, false).at(3, 0);

// The flag is wanted only where a translucent pattern is read with detection on. A colour key
// gives transparent pixels yet leaves the flag false, and detection off clears the flag but not
// the alphas in the pixels.
const PngCase kCases[] = {
    {"grey 8", {0, 8, false, false, 0}, false, true, false},
    {"grey 16", {0, 16, false, false, 0}, false, true, false},
    {"grey 1", {0, 1, false, false, 0}, false, true, false},
    {"grey 2 interlaced", {0, 2, true, false, 0}, false, true, false},
    {"grey 4", {0, 4, false, false, 0}, false, true, false},
    {"grey 8 keyed: real alpha, flag cleared", {0, 8, false, true, kKey}, false, true, false},
    {"grey 16 keyed interlaced", {0, 16, true, true, kKey}, false, true, false},
    {"RGB 8", {2, 8, false, false, 0}, false, true, false},
    {"RGB 16", {2, 16, false, false, 0}, false, true, false},
    {"RGB 8 interlaced", {2, 8, true, false, 0}, false, true, false},
    {"RGB 8 keyed: flag cleared", {2, 8, false, true, kKey}, false, true, false},
    {"RGB 16 keyed", {2, 16, false, true, kKey}, false, true, false},
    {"palette 8 opaque", {3, 8, false, false, 0}, false, true, false},
    {"palette 8 transparent entries", {3, 8, false, false, 0}, true, true, true},
    {"palette 8 transparent, detection off", {3, 8, false, false, 0}, true, false, false},
    {"palette 8 interlaced transparent", {3, 8, true, false, 0}, true, true, true},
    {"grey+alpha 8", {4, 8, false, false, 0}, true, true, true},
    {"grey+alpha 16 interlaced", {4, 16, true, false, 0}, true, true, true},
    {"grey+alpha all opaque", {4, 8, false, false, 0}, false, true, false},
    {"RGBA 8", {6, 8, false, false, 0}, true, true, true},
    {"RGBA 16 interlaced", {6, 16, true, false, 0}, true, true, true},
    {"RGBA all opaque: flag cleared", {6, 8, false, false, 0}, false, true, false},
    {"RGBA, detection off", {6, 8, false, false, 0}, true, false, false},
};

TEST(PictureReadPNG, EveryColourTypeGivesItsPixelsAndAlphaFlag)
{
    for (const PngCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Palettes hold 256 entries at most: their pattern uses depth 4's values.
        const Pixels src = pattern(c.options.colourType == 3 ? 4 : c.options.bitDepth, c.translucent);
        const Pixels want = expected(src, c.options);
        // Without this check a pattern change that loses the key colour would let the keyed cases
        // pass with no transparent pixel in them.
        if (c.options.keyed) {
            ASSERT_EQ(want.at(3, 0) >> 24, 0u) << "the key colour is in the picture";
        }
        const Bytes file = writePNG(src, c.options);
        Picture picture;
        // Starting from the opposite of the wanted flag makes a reader that never writes it fail.
        picture.setAlphaChannel(!c.alphaFlag);
        ASSERT_TRUE(readBytes(picture, &Picture::readPNG, file, c.detectAlpha));
        EXPECT_EQ(pixelsOf(picture), want);
        EXPECT_EQ(picture.m_bAlphaChannel, c.alphaFlag);
        EXPECT_FALSE(picture.isClipping());
        EXPECT_EQ(picture.getClipRect(), (Orvo::Vosk::Rect{0, 0, 13, 9}));
    }
}

TEST(PictureReadPNG, FilesThatEndEarlyAreRefused)
{
    // Interlaced RGBA is cut at every length from 0 to one byte less than the whole, so even a
    // loss at the very end, after the pixel data, must be noticed.
    const Bytes file = writePNG(pattern(8, true), {6, 8, true, false, 0});
    for (size_t length = 0; length < file.size(); ++length) {
        Picture picture;
        ASSERT_FALSE(
            readBytes(picture, &Picture::readPNG, Bytes(file.begin(), file.begin() + long(length)), true))
            << length << " of " << file.size() << " bytes";
    }
}

// A storage that fills every request but reports the last one short by a byte, as a storage
// reports a read it could not finish.
class ShortCountStorage : public Orvo::Vosk::MemoryStorage {
public:
    size_t read(void* dst, size_t n) override
    {
        // The bytes are already in dst and correct; only the returned count is lowered. Testing
        // got for 0 first keeps the unsigned subtraction from wrapping.
        const size_t got = MemoryStorage::read(dst, n);
        return got != 0 && getState() == eStateEndOfFile ? got - 1 : got;
    }
};

TEST(PictureReadPNG, AShortReadFailsTheDecodeWhateverTheBufferHolds)
{
    // The decoder's buffer ends up complete, so the returned count is the one sign of trouble: a
    // reader that ignores it would decode this picture without complaint.
    Bytes file = writePNG(pattern(8, true), {6, 8, false, false, 0});
    ShortCountStorage storage;
    storage.init(Orvo::Vosk::IStorage::eAccessRead, file.data(), file.size());
    Orvo::Vosk::Stream stream(&storage);
    Picture picture;
    EXPECT_FALSE(picture.readPNG(stream, Picture::eOrientationVertical, true));
}

TEST(PictureReadPNG, OtherDataIsRefused)
{
    Picture picture;
    EXPECT_FALSE(readBytes(picture, &Picture::readPNG, Bytes(100, 'x'), true));
    // A stream with no storage attached must give false, not a crash.
    Orvo::Vosk::Stream noStorage;
    EXPECT_FALSE(picture.readPNG(noStorage, Picture::eOrientationVertical, true));
}

// A 1 x 1 file whose header claims another size (its CRC mended).
Bytes withSize(uint32_t width, uint32_t height)
{
    // Only the header is changed; the pixel data remains that of the 13 x 9 pattern.
    Bytes file = writePNG(pattern(8, false), {6, 8, false, false, 0});
    // PNG stores its numbers high byte first: 16385 is 0x4001 and becomes 00 00 40 01.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // Must come after both sizes are in place. The CRC covers 17 bytes from offset 12, the four of
    // the chunk type and the 13 of its data; with a stale one the file could fail for that reason
    // and the size check would go untested.
    put(29, uint32_t(crc32(0, file.data() + 12, 17)));
    return file;
}

TEST(PictureReadPNG, SizesBeyondTheLimitAreRefusedBeforeAllocating)
{
    // The first two pass the limit by one on a single side. The last two hold 2^30 pixels each,
    // and at four bytes a pixel that is 2^32, which wraps to 0 in 32 bits.
    const struct {
        uint32_t width, height;
    } kTooLarge[] = {{16385, 1}, {1, 16385}, {32768, 32768}, {65536, 16384}};
    for (const auto& size : kTooLarge) {
        Picture picture;
        // The 3 x 2 picture owns 3 * 2 * 4 = 24 bytes; finding both size and block unchanged
        // afterwards shows that the refusal came before any resizing.
        ASSERT_TRUE(picture.setSize(3, 2, true));
        EXPECT_FALSE(readBytes(picture, &Picture::readPNG, withSize(size.width, size.height), true));
        EXPECT_EQ(picture.getWidth(), 3) << size.width << " x " << size.height;
        EXPECT_EQ(picture.getAllocatedSize(), 24u);
    }
    // At the limit the size is taken; the file then lacks its pixels.
    Picture picture;
    // One row of 16384 RGBA pixels needs 65537 bytes with its filter byte, while the data unpacks
    // to 9 * 53 = 477. The read fails, yet the width shows that the size had been accepted.
    EXPECT_FALSE(readBytes(picture, &Picture::readPNG, withSize(16384, 1), true));
    EXPECT_EQ(picture.getWidth(), 16384);
}

} // namespace
