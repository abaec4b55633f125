// Nearest-neighbour resizing through the four-call sequence.
#include <ipp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Runs the whole sequence as a caller does; answers the destination pixels.
std::vector<uint32_t> resize(const std::vector<uint32_t>& src, IppiSize from, IppiSize to)
{
    int specSize = 0, initSize = 0, bufferSize = 0;
    EXPECT_EQ(ippiResizeGetSize_8u(from, to, ippNearest, 0, &specSize, &initSize), ippStsNoErr);
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes would become 128.
    auto* spec = static_cast<IppiResizeSpec_32f*>(std::aligned_alloc(64, (size_t(specSize) + 63) / 64 * 64));
    EXPECT_EQ(ippiResizeNearestInit_8u(from, to, spec), ippStsNoErr);
    EXPECT_EQ(ippiResizeGetBufferSize_8u(spec, to, 4, &bufferSize), ippStsNoErr);
    std::vector<Ipp8u> buffer(static_cast<size_t>(bufferSize));
    std::vector<uint32_t> dst(size_t(to.width) * size_t(to.height));
    // Draws the whole destination as one tile at offset {0, 0}. The steps are in bytes, four for
    // each pixel.
    EXPECT_EQ(ippiResizeNearest_8u_C4R(reinterpret_cast<const Ipp8u*>(src.data()), from.width * 4,
                                       reinterpret_cast<Ipp8u*>(dst.data()), to.width * 4, {0, 0}, to, spec,
                                       buffer.data()),
              ippStsNoErr);
    std::free(spec);
    return dst;
}

// Pixels that name their own position: 0xFF00yyxx.
std::vector<uint32_t> positions(int w, int h)
{
    // Each coordinate has eight bits, so widths and heights must stay within 256 for the names to
    // be unique.
    std::vector<uint32_t> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.push_back(0xFF000000u | uint32_t(y) << 8 | uint32_t(x));
    return p;
}

uint32_t at(int x, int y)
{
    return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
}

TEST(IppResizeNearest, DoublingRepeatsEachPixelInATwoByTwoBlock)
{
    // Column 3 has its centre at 3.5, which maps to 1.75 and so to source column 1, the same as 3
    // / 2.
    const auto dst = resize(positions(3, 2), {3, 2}, {6, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(dst[size_t(y * 6 + x)], at(x / 2, y / 2)) << x << "," << y;
}

TEST(IppResizeNearest, EachPixelTakesTheSourcePixelUnderItsCentre)
{
    // 5 -> 3 columns: centres 0.5, 1.5, 2.5 map to 0.83, 2.5 (on an edge), 4.17; 4 -> 6 rows:
    // centres map to 0.33, 1.0 (edge), 1.67, 2.33, 3.0 (edge), 3.67.
    const auto dst = resize(positions(5, 4), {5, 4}, {3, 6});
    // The mapped centres are rounded down: 0.83, 2.5 and 4.17 give 0, 2 and 4. A row centre
    // exactly on 1.0 or 3.0 takes the pixel that starts there.
    const int columns[] = {0, 2, 4};
    const int rows[] = {0, 1, 1, 2, 3, 3};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst[size_t(y * 3 + x)], at(columns[x], rows[y])) << x << "," << y;
    // The only centre maps to 3.5, the middle of source pixel 3.
    EXPECT_EQ(resize(positions(7, 1), {7, 1}, {1, 1}), std::vector<uint32_t>{at(3, 0)});
}

TEST(IppResizeNearest, RefusesBadArguments)
{
    int specSize = 0, initSize = 0;
    // An empty source and a negative destination height are both size errors, found before any
    // spec is allocated.
    EXPECT_EQ(ippiResizeGetSize_8u({0, 4}, {2, 2}, ippNearest, 0, &specSize, &initSize), ippStsSizeErr);
    EXPECT_EQ(ippiResizeGetSize_8u({4, 4}, {2, -1}, ippNearest, 0, &specSize, &initSize), ippStsSizeErr);
    EXPECT_EQ(ippiResizeGetSize_8u({4, 4}, {2, 2}, ippNearest, 0, nullptr, &initSize), ippStsNullPtrErr);
}

} // namespace
