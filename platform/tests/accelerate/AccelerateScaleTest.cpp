// Tests the picture scaler: its SSE2 kernels against the scalar ones, filtering and reduction.
#include <vImage/vImage.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "OrvoPlatform/ScaleKernels.h"

namespace {

namespace scale = orvo::platform::scale;

struct Image {
    size_t width, height, rowBytes;
    std::vector<uint8_t> bytes;

    Image(size_t w, size_t h, size_t padding = 0)
        : width(w), height(h), rowBytes(w * 4 + padding), bytes(rowBytes * h)
    {
    }
    uint8_t* pixel(size_t x, size_t y) { return bytes.data() + y * rowBytes + x * 4; }
    vImage_Buffer buffer() { return vImage_Buffer{bytes.data(), height, width, rowBytes}; }
};

Image randomImage(size_t w, size_t h, unsigned seed, size_t padding = 0)
{
    Image image(w, h, padding);
    std::mt19937 engine(seed);
    for (uint8_t& b : image.bytes)
        b = uint8_t(engine());
    return image;
}

Image scaled(Image& src, size_t w, size_t h, const scale::Kernels& kernels, size_t padding = 0)
{
    Image dst(w, h, padding);
    scale::scalePixels(src.bytes.data(), src.width, src.height, src.rowBytes, dst.bytes.data(), dst.width,
                       dst.height, dst.rowBytes, kernels);
    return dst;
}

struct SizeCase {
    size_t sw, sh, dw, dh;
};

const SizeCase kSizes[] = {
    {1, 1, 1, 1},   {1, 1, 9, 4},    {7, 5, 13, 11},   {64, 48, 17, 9}, {5, 3, 40, 2},
    {300, 1, 7, 1}, {3, 200, 3, 11}, {33, 17, 33, 17}, {16, 16, 8, 8},  {1000, 2, 1, 1},
};

TEST(AccelerateScale, SSE2KernelsGiveTheScalarBytes)
{
    unsigned seed = 1;
    for (const SizeCase& c : kSizes) {
        for (size_t padding : {0, 12}) {
            Image src = randomImage(c.sw, c.sh, seed++, padding);
            const Image ref = scaled(src, c.dw, c.dh, scale::scalarKernels(), padding);
            const Image fast = scaled(src, c.dw, c.dh, scale::sse2Kernels(), padding);
            EXPECT_EQ(ref.bytes, fast.bytes) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
        }
    }
}

TEST(AccelerateScale, SameSizeCopiesAndFlatStaysFlat)
{
    Image src = randomImage(23, 19, 7);
    Image same(23, 19);
    vImage_Buffer s = src.buffer(), d = same.buffer();
    ASSERT_EQ(kvImageNoError, vImageScale_ARGB8888(&s, &d, nullptr, kvImageNoFlags));
    EXPECT_EQ(src.bytes, same.bytes);

    for (const SizeCase& c : kSizes) {
        Image flat(c.sw, c.sh);
        for (size_t i = 0; i < flat.bytes.size(); i += 4) {
            flat.bytes[i] = 0;
            flat.bytes[i + 1] = 77;
            flat.bytes[i + 2] = 200;
            flat.bytes[i + 3] = 255;
        }
        const Image out = scaled(flat, c.dw, c.dh, scale::sse2Kernels());
        for (size_t i = 0; i < out.bytes.size(); i += 4) {
            ASSERT_EQ(0, out.bytes[i]);
            ASSERT_EQ(77, out.bytes[i + 1]);
            ASSERT_EQ(200, out.bytes[i + 2]);
            ASSERT_EQ(255, out.bytes[i + 3]);
        }
    }
}

TEST(AccelerateScale, ChannelsAreFilteredAlike)
{
    // Every pixel holds one value in all four channels: so must every scaled pixel.
    Image src(31, 12);
    std::mt19937 engine(3);
    for (size_t i = 0; i < src.bytes.size(); i += 4)
        src.bytes[i] = src.bytes[i + 1] = src.bytes[i + 2] = src.bytes[i + 3] = uint8_t(engine());
    const Image out = scaled(src, 50, 5, scale::sse2Kernels());
    for (size_t i = 0; i < out.bytes.size(); i += 4) {
        ASSERT_EQ(out.bytes[i], out.bytes[i + 1]);
        ASSERT_EQ(out.bytes[i], out.bytes[i + 2]);
        ASSERT_EQ(out.bytes[i], out.bytes[i + 3]);
    }
}

TEST(AccelerateScale, ReductionAveragesInsteadOfPicking)
{
    // A one-pixel checkerboard halved is even grey, not one of its two colours.
    Image board(32, 32);
    for (size_t y = 0; y < 32; ++y)
        for (size_t x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c)
                board.pixel(x, y)[c] = (x + y) % 2 ? 255 : 0;
    Image half = scaled(board, 16, 16, scale::sse2Kernels());
    for (size_t y = 2; y < 14; ++y)
        for (size_t x = 2; x < 14; ++x)
            EXPECT_NEAR(128, half.pixel(x, y)[0], 2) << x << "," << y;
}

TEST(AccelerateScale, EnlargedRampStaysARamp)
{
    Image ramp(16, 1);
    for (size_t x = 0; x < 16; ++x)
        for (int c = 0; c < 4; ++c)
            ramp.pixel(x, 0)[c] = uint8_t(x * 16);
    Image wide = scaled(ramp, 64, 1, scale::sse2Kernels());
    // Away from the edges, output x samples the source at (x + 0.5) / 4 - 0.5.
    for (size_t x = 12; x < 52; ++x) {
        const double ideal = ((double(x) + 0.5) / 4.0 - 0.5) * 16.0;
        EXPECT_NEAR(ideal, wide.pixel(x, 0)[0], 1.0) << x;
        EXPECT_LE(wide.pixel(x - 1, 0)[0], wide.pixel(x, 0)[0]);
    }
}

TEST(AccelerateScale, Results)
{
    Image src(4, 4), dst(2, 2);
    vImage_Buffer s = src.buffer(), d = dst.buffer();
    EXPECT_EQ(kvImageNullPointerArgument, vImageScale_ARGB8888(nullptr, &d, nullptr, kvImageNoFlags));
    EXPECT_EQ(kvImageUnknownFlagsBit, vImageScale_ARGB8888(&s, &d, nullptr, 8));
    vImage_Buffer empty{nullptr, 0, 0, 0};
    EXPECT_EQ(kvImageNoError, vImageScale_ARGB8888(&s, &empty, nullptr, kvImageNoFlags));
    EXPECT_EQ(kvImageInvalidParameter, vImageScale_ARGB8888(&empty, &d, nullptr, kvImageNoFlags));
    vImage_Buffer narrow = s;
    narrow.rowBytes = 15;
    EXPECT_EQ(kvImageInvalidParameter, vImageScale_ARGB8888(&narrow, &d, nullptr, kvImageNoFlags));
    vImage_Buffer noData = s;
    noData.data = nullptr;
    EXPECT_EQ(kvImageNullPointerArgument, vImageScale_ARGB8888(&noData, &d, nullptr, kvImageNoFlags));
}

} // namespace
