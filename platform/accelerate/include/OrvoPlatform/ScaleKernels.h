#pragma once
// The separable resampler behind vImageScale_ARGB8888, open to the tests and the benchmarks.
//
// A picture is scaled in two passes: each source row is filtered horizontally into a row of
// floats (four per pixel), and each destination row is a weighted sum of such rows, rounded to
// the nearest integer (halves to even) and clamped to 0…255. The weights come from a Lanczos
// filter of three lobes, normalised over the taps that lie inside the source.
//
// Each pass has a scalar kernel and an SSE2 kernel. Both add the same products in the same order
// in single precision, so they give the same bytes; the scalar one is the reference.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::platform::scale {

// The taps of one axis: destination position i reads the `count[i]` source positions from
// `first[i]` on, with the weights from `weights[offset[i]]` on.
struct Taps {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<size_t> offset;
    std::vector<float> weights;

    size_t size() const { return first.size(); }
    int32_t maxCount() const;
};

// The taps that map `srcLength` positions onto `dstLength` positions (both above 0).
Taps makeTaps(size_t srcLength, size_t dstLength);

struct Kernels {
    // One source row of four-byte pixels into taps.size() pixels of four floats.
    void (*horizontal)(const uint8_t* src, float* dst, const Taps& taps);
    // `count` rows of `n` floats, weighted, into `n` bytes.
    void (*vertical)(const float* const* rows, const float* weights, int32_t count, size_t n, uint8_t* dst);
};

// A filtered value as a byte: nearest, halves to even, clamped to 0…255.
uint8_t roundToByte(float value);

Kernels scalarKernels();
// The SSE2 kernels; the scalar ones where the processor has no SSE2.
Kernels sse2Kernels();

// Scales `src` (srcWidth × srcHeight pixels, srcRowBytes apart) into `dst` with the given
// kernels. Sizes above 0. Throws std::bad_alloc when the work rows cannot be allocated.
void scalePixels(const uint8_t* src, size_t srcWidth, size_t srcHeight, size_t srcRowBytes, uint8_t* dst,
                 size_t dstWidth, size_t dstHeight, size_t dstRowBytes, const Kernels& kernels);

} // namespace orvo::platform::scale
