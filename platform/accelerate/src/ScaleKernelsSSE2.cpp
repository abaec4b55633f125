// SSE2 kernels of the picture scaler: one pixel (four lanes) per horizontal tap, sixteen channels
// per vertical step. The products and sums are those of the scalar kernels, in the same order.
#include "OrvoPlatform/ScaleKernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvo::platform::scale {

#if defined(__SSE2__)

namespace {

inline __m128 loadPixel(const uint8_t* p)
{
    int32_t bytes;
    std::memcpy(&bytes, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
}

void horizontalSSE2(const uint8_t* src, float* dst, const Taps& taps)
{
    for (size_t i = 0; i < taps.size(); ++i) {
        const uint8_t* p = src + size_t(taps.first[i]) * 4;
        const float* w = taps.weights.data() + taps.offset[i];
        __m128 acc = _mm_setzero_ps();
        for (int32_t k = 0; k < taps.count[i]; ++k, p += 4)
            acc = _mm_add_ps(acc, _mm_mul_ps(loadPixel(p), _mm_set1_ps(w[k])));
        _mm_storeu_ps(dst + i * 4, acc);
    }
}

void verticalSSE2(const float* const* rows, const float* weights, int32_t count, size_t n, uint8_t* dst)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
        for (int32_t k = 0; k < count; ++k) {
            const float* row = rows[k] + i;
            const __m128 w = _mm_set1_ps(weights[k]);
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(row), w));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(row + 4), w));
            a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(row + 8), w));
            a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(row + 12), w));
        }
        // Rounds to nearest even; the two packs saturate to 0…255.
        const __m128i lo = _mm_packs_epi32(_mm_cvtps_epi32(a0), _mm_cvtps_epi32(a1));
        const __m128i hi = _mm_packs_epi32(_mm_cvtps_epi32(a2), _mm_cvtps_epi32(a3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) {
        float acc = 0.0f;
        for (int32_t k = 0; k < count; ++k)
            acc = acc + rows[k][i] * weights[k];
        dst[i] = roundToByte(acc);
    }
}

} // namespace

Kernels sse2Kernels()
{
    return Kernels{horizontalSSE2, verticalSSE2};
}

#else

Kernels sse2Kernels()
{
    return scalarKernels();
}

#endif

} // namespace orvo::platform::scale
