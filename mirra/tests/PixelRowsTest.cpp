// The vector blend and dye rows against the scalar ones, and q(x) as an exact division.
#include "../src/Graphics/PixelRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace Orvo::Mirra::PixelRows;

TEST(PixelRows, DivisionIsExactFloorBy255)
{
    for (uint32_t x = 0; x <= 65534; ++x)
        ASSERT_EQ(div255(x), x / 255) << x;
}

// Runs `kernel` over the rows in pieces of growing length, so every tail length is met.
template <class Kernel>
std::vector<uint32_t> inPieces(const std::vector<uint32_t>& src, std::vector<uint32_t> dst, Kernel kernel)
{
    for (size_t at = 0, length = 0; at < dst.size(); at += length, length = (length + 1) % 27)
        kernel(src.data() + at, dst.data() + at, std::min(length, dst.size() - at));
    return dst;
}

void expectSame(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                const std::vector<uint32_t>& src, const std::vector<uint32_t>& dst)
{
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << i << std::hex << " src " << src[i] << " dst " << dst[i];
}

// Every (sa, da) with sampled colours, then with da = 255 (weight sa) every (sa, S, D): that
// covers each channel's arithmetic completely.
TEST(PixelRows, BlendVectorMatchesScalar)
{
    std::mt19937 rng(4);
    std::vector<uint32_t> src, dst;
    for (uint32_t sa = 0; sa < 256; ++sa)
        for (uint32_t da = 0; da < 256; ++da) {
            src.push_back(sa << 24 | (rng() & 0xFFFFFF));
            dst.push_back(da << 24 | (rng() & 0xFFFFFF));
        }
    for (uint32_t sa = 0; sa < 256; ++sa)
        for (uint32_t S = 0; S < 256; ++S)
            for (uint32_t D = 0; D < 256; ++D) {
                src.push_back(sa << 24 | S << 16 | (255 - S) << 8 | S);
                dst.push_back(0xFF000000u | D << 16 | D << 8 | (255 - D));
            }
    std::vector<uint32_t> want = dst;
    blendRowScalar(src.data(), want.data(), want.size());
    expectSame(inPieces(src, dst, blendRowSSE2), want, src, dst);
    if (machineHasAVX2())
        expectSame(inPieces(src, dst, blendRowAVX2), want, src, dst);
}

// Every dye kernel of this processor against the scalar one.
void expectDyeKernelsMatchScalar(const std::vector<uint32_t>& mask, const std::vector<uint32_t>& dst,
                                 uint32_t colour)
{
    std::vector<uint32_t> want = dst;
    dyeRowScalar(mask.data(), want.data(), want.size(), colour);
    std::vector<void (*)(const uint32_t*, uint32_t*, size_t, uint32_t)> kernels = {dyeRowSSE2};
    if (machineHasAVX2())
        kernels.push_back(dyeRowAVX2);
    for (const auto kernel : kernels) {
        const auto got = inPieces(mask, dst, [colour, kernel](const uint32_t* m, uint32_t* d, size_t n) {
            kernel(m, d, n, colour);
        });
        expectSame(got, want, mask, dst);
    }
}

TEST(PixelRows, DyeVectorMatchesScalar)
{
    std::mt19937 rng(5);
    // Every (mask alpha, dye alpha) with sampled colours.
    std::vector<uint32_t> mask(256), dst(256);
    for (uint32_t ka = 0; ka < 256; ++ka) {
        const uint32_t colour = ka << 24 | (rng() & 0xFFFFFF);
        for (uint32_t ma = 0; ma < 256; ++ma) {
            mask[ma] = ma << 24 | (rng() & 0xFFFFFF);
            dst[ma] = (rng() & 0xFFFFFFFF);
        }
        expectDyeKernelsMatchScalar(mask, dst, colour);
    }
    // An opaque dye of every channel value, through every mask alpha over every destination value.
    mask.clear();
    dst.clear();
    for (uint32_t ma = 0; ma < 256; ++ma)
        for (uint32_t D = 0; D < 256; ++D) {
            mask.push_back(ma << 24);
            dst.push_back(D << 24 | D << 16 | (255 - D) << 8 | D);
        }
    for (uint32_t K = 0; K < 256; ++K) {
        const uint32_t colour = 0xFF000000u | K << 16 | K << 8 | (255 - K);
        expectDyeKernelsMatchScalar(mask, dst, colour);
    }
}

} // namespace
