#pragma once
// Row kernels of the blend and dye operations, n pixels at a time. With q(x) = (x + (x >> 8) + 1)
// >> 8, which is exactly x / 255 rounded down for every x these formulas reach, per colour channel:
//
//   blend: w = q(sa * da),  colour = q(D * (255 - w) + S * w)
//   dye:   w = q(ma * ka),  colour = q(D * (255 - w) + K * w)   (ma: mask alpha, K: dye colour)
//
// and the destination keeps its alpha. The scalar forms are the reference; the SSE2 and AVX2 forms
// work four and eight pixels at a time in 16-bit lanes and give the same pixels for every input. A group
// whose weights are all 0 is left alone, which is exact (q(255 * D) = D).
#include <cstddef>
#include <cstdint>

namespace Orvo::Mirra::PixelRows {

inline uint32_t div255(uint32_t x)
{
    return (x + (x >> 8) + 1) >> 8;
}

void blendRowScalar(const uint32_t* src, uint32_t* dst, size_t n);
void blendRowSSE2(const uint32_t* src, uint32_t* dst, size_t n);
void blendRowAVX2(const uint32_t* src, uint32_t* dst, size_t n); // only with AVX2
void dyeRowScalar(const uint32_t* mask, uint32_t* dst, size_t n, uint32_t colour);
void dyeRowSSE2(const uint32_t* mask, uint32_t* dst, size_t n, uint32_t colour);
void dyeRowAVX2(const uint32_t* mask, uint32_t* dst, size_t n, uint32_t colour); // only with AVX2

bool machineHasAVX2();

// The kernels the framework uses: AVX2 where the processor has it, else SSE2.
void blendRow(const uint32_t* src, uint32_t* dst, size_t n);
void dyeRow(const uint32_t* mask, uint32_t* dst, size_t n, uint32_t colour);

} // namespace Orvo::Mirra::PixelRows
