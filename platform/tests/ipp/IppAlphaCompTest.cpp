// The in-place over of ippiAlphaComp_8u_AC4IR: its rounding, its region walk, and the vector row
// kernels against the scalar one.
#include <ipp.h>

#include "../ipp/src/AlphaOverRow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace orvo::platform::ipp;

uint32_t overOne(uint32_t s, uint32_t d)
{
    alphaOverRowScalar(&s, &d, 1);
    return d;
}

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

TEST(IppAlphaComp, OverResults)
{
    const struct {
        uint32_t src, dst, expected;
    } cases[] = {
        // No division by the resulting alpha: colours land weighted by their alpha.
        {argb(128, 255, 255, 255), argb(0, 0, 0, 0), argb(128, 128, 128, 128)},
        {argb(0, 200, 200, 200), argb(128, 100, 100, 100), argb(128, 50, 50, 50)},
        // A transparent source leaves an opaque destination, and clears a transparent one.
        {argb(0, 9, 9, 9), argb(255, 1, 2, 3), argb(255, 1, 2, 3)},
        {argb(0, 9, 9, 9), argb(0, 1, 2, 3), 0},
        {argb(0, 9, 9, 9), argb(128, 255, 0, 0), argb(128, 128, 0, 0)},
        {argb(255, 1, 2, 3), argb(77, 200, 100, 50), argb(255, 1, 2, 3)},
        {argb(128, 255, 0, 0), argb(255, 0, 0, 0), argb(255, 128, 0, 0)},
        {argb(1, 255, 255, 255), argb(255, 0, 0, 0), argb(255, 1, 1, 1)},
        {argb(254, 0, 0, 0), argb(255, 255, 255, 255), argb(255, 1, 1, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overOne(c.src, c.dst), c.expected) << std::hex << c.src << " over " << c.dst;
}

// Over an opaque destination the result must be (sa * S + (255 - sa) * D) / 255 rounded to the
// nearest integer, for every source alpha and every pair of channel values.
TEST(IppAlphaComp, OverAnOpaqueDestinationRoundsToNearest)
{
    std::vector<uint32_t> src(256 * 256), dst(256 * 256);
    for (uint32_t sa = 0; sa < 256; ++sa) {
        for (uint32_t S = 0; S < 256; ++S) {
            for (uint32_t D = 0; D < 256; ++D) {
                src[S * 256 + D] = argb(sa, S, 255 - S, S);
                dst[S * 256 + D] = argb(255, D, D, 255 - D);
            }
        }
        alphaOverRowScalar(src.data(), dst.data(), dst.size());
        for (uint32_t S = 0; S < 256; ++S) {
            for (uint32_t D = 0; D < 256; ++D) {
                const auto expected = [sa](uint32_t s, uint32_t d) {
                    return uint32_t(std::lround((sa * s + (255 - sa) * d) / 255.0));
                };
                const uint32_t want = argb(255, expected(S, D), expected(255 - S, D), expected(S, 255 - D));
                ASSERT_EQ(dst[S * 256 + D], want) << "sa " << sa << " S " << S << " D " << D;
            }
        }
    }
}

// Every (sa, da) with sampled colours, in rows of varied length so that every tail is met, and
// with runs of opaque source pixels for the shortcut.
TEST(IppAlphaComp, VectorKernelsMatchTheScalarOne)
{
    std::mt19937 rng(15);
    std::vector<uint32_t> src, dst;
    for (uint32_t sa = 0; sa < 256; ++sa) {
        for (uint32_t da = 0; da < 256; ++da) {
            for (int k = 0; k < 3; ++k) {
                const uint32_t extremes[] = {0x000000, 0xFFFFFF, 0xFF00FF, uint32_t(rng()) & 0xFFFFFF};
                src.push_back(sa << 24 | extremes[(k + sa) % 4]);
                dst.push_back(da << 24 | (uint32_t(rng()) & 0xFFFFFF));
            }
        }
    }
    for (size_t i = 0; i < 4096; ++i)
        src[(i * 7919) % src.size()] |= 0xFF000000; // scattered opaque pixels, some in whole groups
    for (size_t i = 0; i < 64; ++i)
        src[1000 + i] |= 0xFF000000;
    // Transparent source over opaque destinations, over destinations of colour 0, and over
    // opaque ones with a translucent coloured pixel among them, which must change.
    for (size_t i = 0; i < 96; ++i) {
        src[2000 + i] &= 0x00FFFFFF;
        uint32_t& d = dst[2000 + i];
        d = i < 32 ? d | 0xFF000000 : i < 64 ? d & 0xFF000000 : i % 8 == 5 ? 0x80FFFFFF : 0xFF123456;
    }

    std::vector<uint32_t> expected = dst;
    alphaOverRowScalar(src.data(), expected.data(), expected.size());

    std::vector<std::pair<const char*, AlphaOverRow>> kernels = {{"SSE2", alphaOverRowSSE2}};
    if (machineHasAVX2())
        kernels.push_back({"AVX2", alphaOverRowAVX2});
    for (const auto& [name, kernel] : kernels) {
        std::vector<uint32_t> out = dst;
        for (size_t at = 0, length = 0; at < out.size(); at += length, length = (length + 1) % 21)
            kernel(src.data() + at, out.data() + at, std::min(length, out.size() - at));
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], expected[i])
                << name << " at " << i << std::hex << " src " << src[i] << " dst " << dst[i];
    }
}

TEST(IppAlphaComp, RegionWalksBothStrides)
{
    // A 3 x 2 region: source rows 4 pixels apart, destination rows 5 apart; pixels outside stay.
    std::vector<uint32_t> src(8, argb(128, 255, 255, 255));
    std::vector<uint32_t> dst(10, argb(0, 0, 0, 0));
    ASSERT_EQ(ippiAlphaComp_8u_AC4IR(reinterpret_cast<const Ipp8u*>(src.data()), 16,
                                     reinterpret_cast<Ipp8u*>(dst.data()), 20, {3, 2}, ippAlphaOver),
              ippStsNoErr);
    const uint32_t o = argb(128, 128, 128, 128);
    EXPECT_EQ(dst, (std::vector<uint32_t>{o, o, o, 0, 0, o, o, o, 0, 0}));

    // A column: the source advances one pixel per row.
    const std::vector<uint32_t> run = {argb(255, 1, 1, 1), argb(255, 2, 2, 2), argb(255, 3, 3, 3)};
    std::vector<uint32_t> picture(6, 0);
    ippiAlphaComp_8u_AC4IR(reinterpret_cast<const Ipp8u*>(run.data()), 4,
                           reinterpret_cast<Ipp8u*>(picture.data()), 8, {1, 3}, ippAlphaOver);
    EXPECT_EQ(picture, (std::vector<uint32_t>{run[0], 0, run[1], 0, run[2], 0}));

    EXPECT_EQ(ippiAlphaComp_8u_AC4IR(nullptr, 0, nullptr, 0, {0, 5}, ippAlphaOver), ippStsNoErr);
    EXPECT_EQ(
        ippiAlphaComp_8u_AC4IR(nullptr, 4, reinterpret_cast<Ipp8u*>(picture.data()), 4, {1, 1}, ippAlphaOver),
        ippStsNullPtrErr);
}

} // namespace
