// The over of straight-alpha pixels without division by the resulting alpha. Per colour channel,
// with t = (255 - sa) * da:
//
//   N = sa * S + (t * D + 127) / 255        colour = (N + 127) / 255
//   alpha = sa + (t + 127) / 255
//
// Each division by 255 rounds to nearest, once for the destination's share and once for the sum,
// so the result is fixed to the last bit. N <= 65025 for every input.
//
// The vector forms stay in 16-bit lanes although t * D reaches 24 bits: with p = da * D split as
// p = 255 * p1 + p0 (p1 = p / 255, p0 < 255),
//
//   (t * D + 127) / 255 = (255 - sa) * p1 + ((255 - sa) * p0 + 127) / 255
//
// where every intermediate is at most 65152, and x / 255 for x <= 65534 is (x + (x >> 8) + 1) >> 8.
// The alpha lane runs through the same formula with S = D = 255, which gives exactly the alpha
// above. The only shortcut is the exact one: four opaque source pixels are stored as they are.
#include "AlphaOverRow.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>

namespace orvo::platform::ipp {

void alphaOverRowScalar(const uint32_t* src, uint32_t* dst, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const uint32_t s = src[i];
        const uint32_t d = dst[i];
        const uint32_t sa = s >> 24;
        const uint32_t da = d >> 24;
        const uint32_t t = (255 - sa) * da;
        uint32_t out = (sa + (t + 127) / 255) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t S = (s >> shift) & 0xFF;
            const uint32_t D = (d >> shift) & 0xFF;
            const uint32_t N = sa * S + (t * D + 127) / 255;
            out |= ((N + 127) / 255) << shift;
        }
        dst[i] = out;
    }
}

namespace {

// ---- SSE2: two pixels per register, one 16-bit lane per channel -----------------------------------

inline __m128i div255(__m128i x) // x / 255 for x <= 65534
{
    const __m128i one = _mm_set1_epi16(1);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), one), 8);
}

inline __m128i broadcastAlpha(__m128i px16)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// Two pixels of source and destination in 16-bit lanes.
inline __m128i over2(__m128i s16, __m128i d16)
{
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i c127 = _mm_set1_epi16(127);
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i sa = broadcastAlpha(s16);
    const __m128i da = broadcastAlpha(d16);
    const __m128i S = _mm_or_si128(s16, alphaLanes);
    const __m128i D = _mm_or_si128(d16, alphaLanes);
    const __m128i isa = _mm_sub_epi16(c255, sa);
    const __m128i p = _mm_mullo_epi16(D, da);
    const __m128i p1 = div255(p);
    const __m128i p0 = _mm_sub_epi16(p, _mm_mullo_epi16(p1, c255));
    const __m128i share = _mm_add_epi16(_mm_mullo_epi16(isa, p1),
                                        div255(_mm_add_epi16(_mm_mullo_epi16(isa, p0), c127)));
    const __m128i N = _mm_add_epi16(_mm_mullo_epi16(sa, S), share);
    return div255(_mm_add_epi16(N, c127));
}

inline __m128i over4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = over2(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = over2(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    return _mm_packus_epi16(lo, hi);
}

inline bool allOpaque(__m128i s)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alpha), alpha)) == 0xFFFF;
}

// ---- AVX2: four pixels per register ---------------------------------------------------------------

__attribute__((target("avx2"))) inline __m256i div255x(__m256i x)
{
    const __m256i one = _mm256_set1_epi16(1);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), one), 8);
}

__attribute__((target("avx2"))) inline __m256i over4x(__m256i s16, __m256i d16)
{
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i c127 = _mm256_set1_epi16(127);
    const __m256i alphaLanes = _mm256_set1_epi64x(int64_t(0x00FF000000000000));
    const __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
    const __m256i da = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(d16, 0xFF), 0xFF);
    const __m256i S = _mm256_or_si256(s16, alphaLanes);
    const __m256i D = _mm256_or_si256(d16, alphaLanes);
    const __m256i isa = _mm256_sub_epi16(c255, sa);
    const __m256i p = _mm256_mullo_epi16(D, da);
    const __m256i p1 = div255x(p);
    const __m256i p0 = _mm256_sub_epi16(p, _mm256_mullo_epi16(p1, c255));
    const __m256i share = _mm256_add_epi16(_mm256_mullo_epi16(isa, p1),
                                           div255x(_mm256_add_epi16(_mm256_mullo_epi16(isa, p0), c127)));
    const __m256i N = _mm256_add_epi16(_mm256_mullo_epi16(sa, S), share);
    return div255x(_mm256_add_epi16(N, c127));
}

__attribute__((target("avx2"))) inline __m256i over8(__m256i s, __m256i d)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = over4x(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
    const __m256i hi = over4x(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
    return _mm256_packus_epi16(lo, hi); // unpack and pack both work within 128-bit halves
}

} // namespace

void alphaOverRowSSE2(const uint32_t* src, uint32_t* dst, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (allOpaque(s)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(s, d));
    }
    if (i < n) {
        // The last one to three pixels through the same vector code.
        uint32_t s[4] = {}, d[4] = {};
        const size_t rest = n - i;
        std::memcpy(s, src + i, rest * 4);
        std::memcpy(d, dst + i, rest * 4);
        const __m128i r = over4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), r);
        std::memcpy(dst + i, d, rest * 4);
    }
}

__attribute__((target("avx2"))) void alphaOverRowAVX2(const uint32_t* src, uint32_t* dst, size_t n)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alpha), alpha)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), over8(s, d));
    }
    if (i < n)
        alphaOverRowSSE2(src + i, dst + i, n - i);
}

bool machineHasAVX2()
{
    return __builtin_cpu_supports("avx2");
}

AlphaOverRow alphaOverRow()
{
    static const AlphaOverRow row = machineHasAVX2() ? alphaOverRowAVX2 : alphaOverRowSSE2;
    return row;
}

} // namespace orvo::platform::ipp
