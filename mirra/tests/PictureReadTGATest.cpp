// Reading TGA files: pixel depths, run-length packets, row order, byte order, the alpha flag, and
// files that end early or are refused.
#include <Mirra/Picture.h>

#include <Vosk/MemoryStream.h>

#include <gtest/gtest.h>

#include "PictureFiles.h"

namespace {

using namespace PictureFiles;
using Orvo::Mirra::Picture;

Bytes tga(Bytes header, const Bytes& data)
{
    // The header is taken by value, so the pixel data can be appended to it directly.
    header.insert(header.end(), data.begin(), data.end());
    return header;
}

// One complete file in memory with the pixels and the flag it must give; want lists its rows from
// the top, whatever the order in the file.
struct TgaCase {
    const char* name;
    Bytes file;
    bool detectAlpha;
    Pixels want;
    bool alphaFlag;
};

TEST(PictureReadTGA, DepthsPacketsAndRowOrder)
{
    // Pixels are stored blue first, so 1, 2, 3 reads as 0xFF030201. Sixteen-bit channels are
    // shifted up by three: 0x7FFF gives 0xFFF8F8F8, while the word 0 alone becomes transparent and
    // 0x8000 is opaque black. In the packet case that crosses rows, 0x81 yields two pixels and
    // 0x8F asks for sixteen where four are left. Filling from the bottom, the lower row gets 09,
    // 09, 05 and the upper one 05, 05, 05; the second 0x8F packet is not used.
    const TgaCase cases[] = {
        {"24 bits bottom-up: the first row of the file is the bottom row",
         tga(tgaHeader(2, 2, 2, 24, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         true,
         {2, 2, {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}},
         false},
        {"16 bits: five bits a channel, 0 transparent, bit 15 ignored",
         tga(tgaHeader(2, 4, 1, 16, 0x20), {0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x1F, 0x00}),
         true,
         {4, 1, {0xFFF8F8F8, 0x00000000, 0xFF000000, 0xFF0000F8}},
         true},
        {"16 bits without a zero word",
         tga(tgaHeader(2, 1, 1, 16, 0x20), {0x00, 0x7C}),
         true,
         {1, 1, {0xFFF80000}},
         false},
        {"32 bits top-down with a translucent pixel",
         tga(tgaHeader(2, 2, 1, 32, 0x20), {1, 2, 3, 0xFF, 4, 5, 6, 0x80}),
         true,
         {2, 1, {0xFF030201, 0x80060504}},
         true},
        {"32 bits opaque",
         tga(tgaHeader(2, 1, 1, 32, 0x20), {1, 2, 3, 0xFF}),
         true,
         {1, 1, {0xFF030201}},
         false},
        {"32 bits translucent, detection off",
         tga(tgaHeader(2, 1, 1, 32, 0x20), {1, 2, 3, 4}),
         false,
         {1, 1, {0x04030201}},
         true},
        {"run-length: 0x83 repeats one pixel four times, 0x03 is followed by four",
         tga(tgaHeader(10, 4, 2, 32, 0x20),
             {0x83, 1, 2, 3, 0xFF, 0x03, 1, 0, 0, 0xFF, 2, 0, 0, 0xFF, 3, 0, 0, 0xFF, 4, 0, 0, 0xFF}),
         true,
         {4,
          2,
          {0xFF030201, 0xFF030201, 0xFF030201, 0xFF030201, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}},
         false},
        {"run-length packets cross rows and a last packet is cut at the end of the picture",
         tga(tgaHeader(10, 3, 2, 32, 0), {0x81, 9, 9, 9, 0xFF, 0x8F, 5, 5, 5, 0x10, 0x8F, 7, 7, 7, 7}),
         true,
         {3, 2, {0x10050505, 0x10050505, 0x10050505, 0xFF090909, 0xFF090909, 0x10050505}},
         true},
        {"run-length 24 bits",
         tga(tgaHeader(10, 3, 1, 24, 0x20), {0x81, 1, 2, 3, 0x00, 4, 5, 6}),
         true,
         {3, 1, {0xFF030201, 0xFF030201, 0xFF060504}},
         false},
        {"run-length 16 bits",
         tga(tgaHeader(10, 3, 1, 16, 0x20), {0x82, 0x1F, 0x00}),
         true,
         {3, 1, {0xFF0000F8, 0xFF0000F8, 0xFF0000F8}},
         false},
    };
    for (const TgaCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        // Starting with the flag on shows that detection really clears it for opaque pixels, and
        // that with detection off it stays on.
        picture.setAlphaChannel(true);
        ASSERT_TRUE(readBytes(picture, &Picture::readTGA, c.file, c.detectAlpha));
        EXPECT_EQ(pixelsOf(picture), c.want);
        EXPECT_EQ(picture.m_bAlphaChannel, c.alphaFlag);
    }
}

TEST(PictureReadTGA, BigEndianStreamsSwapHeaderWordsPixelsAndWords)
{
    // Each 32-bit pixel now has its alpha first: FF 03 02 01 is 0xFF030201. Each 16-bit word has
    // its high byte first, so 7F FF is 0x7FFF and 00 1F is pure blue.
    const struct {
        Bytes file;
        Pixels want;
    } cases[] = {
        {tga(tgaHeader(2, 2, 1, 32, 0x20, true), {0xFF, 3, 2, 1, 0x80, 6, 5, 4}),
         {2, 1, {0xFF030201, 0x80060504}}},
        {tga(tgaHeader(2, 2, 1, 16, 0x20, true), {0x7F, 0xFF, 0x00, 0x1F}), {2, 1, {0xFFF8F8F8, 0xFF0000F8}}},
    };
    for (const auto& c : cases) {
        Orvo::Vosk::MemoryStream stream;
        // The stream is built by hand here because its byte order has to be set before the reader
        // takes the first header word.
        stream.setByteOrder(Orvo::Vosk::Endian::eBigEndian);
        // init takes a writable pointer even for read access, hence the cast on the constant test
        // data.
        stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, const_cast<uint8_t*>(c.file.data()),
                                       c.file.size());
        Picture picture;
        ASSERT_TRUE(picture.readTGA(stream, Picture::eOrientationVertical, true));
        EXPECT_EQ(pixelsOf(picture), c.want);
    }
}

TEST(PictureReadTGA, DataThatEndsEarlyIsRefusedAndLeavesAnEmptyPicture)
{
    // For 3 x 2 pixels the plain files carry exactly 24, 18 and 12 bytes. The packed one holds two
    // literal pixels and then a run of four, six in all, so each of these loses something needed
    // as soon as one byte is cut.
    const Bytes files[] = {
        tga(tgaHeader(2, 3, 2, 32, 0x20), Bytes(24, 0x11)),
        tga(tgaHeader(2, 3, 2, 24, 0x20), Bytes(18, 0x11)),
        tga(tgaHeader(2, 3, 2, 16, 0x20), Bytes(12, 0x11)),
        tga(tgaHeader(10, 3, 2, 32, 0x20), {0x01, 1, 1, 1, 1, 1, 1, 1, 1, 0x83, 2, 2, 2, 2}),
        // A header that asks for the largest picture, with three bytes of it.
        tga(tgaHeader(2, 16384, 16384, 32, 0x20), {1, 2, 3}),
    };
    for (const Bytes& file : files) {
        // The full length is left out, so the largest picture is tried with at most two bytes of
        // its data.
        for (size_t length = 0; length < file.size(); ++length) {
            Picture picture;
            // The reader keeps a block of the same size: what it held must not show through.
            ASSERT_TRUE(picture.setSize(3, 2, true));
            // The old size equals that of the small files, so their rows would land in this very
            // block, and a partial read could otherwise pass stale pixels off as its own.
            std::fill(picture.getData(), picture.getData() + 6, 0xABABABABu);
            ASSERT_FALSE(
                readBytes(picture, &Picture::readTGA, Bytes(file.begin(), file.begin() + long(length)), true))
                << length;
            // A header that ends early changes nothing; data that ends early empties the picture.
            if (length >= 18) {
                EXPECT_EQ(picture.getWidth(), 0) << length;
                EXPECT_EQ(picture.getHeight(), 0) << length;
                // An emptied picture may keep a small block of up to 16 bytes, but not the one its
                // header asked for: 16384 x 16384 x 4 is a gigabyte.
                EXPECT_LE(picture.getAllocatedSize(), 16u) << length;
            }
        }
    }
}

TEST(PictureReadTGA, UnsupportedTypesDepthsAndSizesAreRefused)
{
    // The first four have all the bytes their one pixel needs, so they can only fail for their
    // type or depth. The last three have no data at all and must fail on size.
    const Bytes files[] = {
        tga(tgaHeader(1, 1, 1, 32, 0), Bytes(4)),    tga(tgaHeader(3, 1, 1, 8, 0), Bytes(1)),
        tga(tgaHeader(2, 1, 1, 8, 0), Bytes(1)),     tga(tgaHeader(2, 1, 1, 15, 0), Bytes(2)),
        tga(tgaHeader(2, 16385, 1, 32, 0), {}),      tga(tgaHeader(2, 1, 16385, 24, 0), {}),
        tga(tgaHeader(10, 65535, 65535, 32, 0), {}),
    };
    for (const Bytes& file : files) {
        Picture picture;
        ASSERT_TRUE(picture.setSize(3, 2, true));
        EXPECT_FALSE(readBytes(picture, &Picture::readTGA, file, true));
        // A width of 0 would mean that the reader had resized first and then failed on the data,
        // as it does for files that end early.
        EXPECT_EQ(picture.getWidth(), 3) << "refused before resizing";
    }
}

} // namespace
