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
// where every intermediate is at most 65152; the divisions by 255 are multiplies (see below).
// The alpha lane runs through the same formula with S = D = 255, which gives exactly the alpha
// above.
//
// Two shortcuts, both exact. Opaque source pixels are stored as they are. A transparent source
// pixel gives alpha da and colour (da * D + 127) / 255, so it leaves the destination pixel
// unchanged only when da is 255 or the colour is 0: a group is skipped when every pixel is such a
// pair. (Skipping every transparent source pixel would be wrong on translucent destinations.)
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

// x / 255 rounded down is (x * 0x8081) >> 23 for x <= 66298, and (x + 127) / 255 rounded down is
// ((x + 128) * 257) >> 16 for x <= 65662; every value here stays at or below 65025.

// ---- SSE2: two pixels per register, one 16-bit lane per channel -----------------------------------

inline __m128i div255(__m128i x)
{
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7);
}

inline __m128i divRound255(__m128i x)
{
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

inline __m128i broadcastAlpha(__m128i px16)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// The over of two pixels: S and D with 255 in their alpha lanes, sa and da in every lane.
inline __m128i over2(__m128i S, __m128i D, __m128i sa, __m128i da)
{
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i isa = _mm_sub_epi16(c255, sa);
    const __m128i p = _mm_mullo_epi16(D, da);
    const __m128i p1 = div255(p);
    const __m128i p0 = _mm_sub_epi16(p, _mm_mullo_epi16(p1, c255));
    const __m128i share = _mm_add_epi16(_mm_mullo_epi16(isa, p1), divRound255(_mm_mullo_epi16(isa, p0)));
    return divRound255(_mm_add_epi16(_mm_mullo_epi16(sa, S), share));
}

inline __m128i over4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i S = _mm_or_si128(s, alpha), D = _mm_or_si128(d, alpha);
    const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
    const __m128i lo = over2(_mm_unpacklo_epi8(S, zero), _mm_unpacklo_epi8(D, zero), broadcastAlpha(slo),
                             broadcastAlpha(dlo));
    const __m128i hi = over2(_mm_unpackhi_epi8(S, zero), _mm_unpackhi_epi8(D, zero), broadcastAlpha(shi),
                             broadcastAlpha(dhi));
    return _mm_packus_epi16(lo, hi);
}

inline bool allOpaque(__m128i s)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alpha), alpha)) == 0xFFFF;
}

// Every source pixel transparent over a destination pixel that is opaque or has colour 0.
inline bool leavesDestination(__m128i s, __m128i d)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alpha), zero)) != 0xFFFF)
        return false;
    const __m128i opaque = _mm_cmpeq_epi32(_mm_and_si128(d, alpha), alpha);
    const __m128i black = _mm_cmpeq_epi32(_mm_andnot_si128(alpha, d), zero);
    return _mm_movemask_epi8(_mm_or_si128(opaque, black)) == 0xFFFF;
}

// ---- AVX2: four pixels per register; unpack, shuffle and pack all work within 128-bit halves ------

#define ORVO_AVX2 __attribute__((target("avx2")))

ORVO_AVX2 inline __m256i div255x(__m256i x)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}

ORVO_AVX2 inline __m256i divRound255x(__m256i x)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

ORVO_AVX2 inline __m256i over4x(__m256i S, __m256i D, __m256i sa, __m256i da)
{
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i isa = _mm256_sub_epi16(c255, sa);
    const __m256i p = _mm256_mullo_epi16(D, da);
    const __m256i p1 = div255x(p);
    const __m256i p0 = _mm256_sub_epi16(p, _mm256_mullo_epi16(p1, c255));
    const __m256i share =
        _mm256_add_epi16(_mm256_mullo_epi16(isa, p1), divRound255x(_mm256_mullo_epi16(isa, p0)));
    return divRound255x(_mm256_add_epi16(_mm256_mullo_epi16(sa, S), share));
}

// The alpha byte of pixels 0 and 1 (lo) or 2 and 3 (hi) of each half, in every 16-bit lane of the
// pixel, as unpacklo/unpackhi lay the pixels out.
ORVO_AVX2 inline __m256i alphaLanes(__m256i px, bool high)
{
    const char z = char(0x80), a = high ? 11 : 3, b = high ? 15 : 7;
    const __m256i pick = _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z, a, z, a, z, a, z, a,
                                          z, b, z, b, z, b, z, b, z);
    return _mm256_shuffle_epi8(px, pick);
}

ORVO_AVX2 inline __m256i over8(__m256i s, __m256i d)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i S = _mm256_or_si256(s, alpha), D = _mm256_or_si256(d, alpha);
    const __m256i lo = over4x(_mm256_unpacklo_epi8(S, zero), _mm256_unpacklo_epi8(D, zero),
                              alphaLanes(s, false), alphaLanes(d, false));
    const __m256i hi = over4x(_mm256_unpackhi_epi8(S, zero), _mm256_unpackhi_epi8(D, zero),
                              alphaLanes(s, true), alphaLanes(d, true));
    return _mm256_packus_epi16(lo, hi);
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
        if (leavesDestination(s, d))
            continue;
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

ORVO_AVX2 void alphaOverRowAVX2(const uint32_t* src, uint32_t* dst, size_t n)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_testc_si256(s, alpha)) { // every source pixel opaque
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        if (_mm256_testz_si256(s, alpha)) { // every source pixel transparent: see leavesDestination
            const __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(d, alpha), alpha);
            const __m256i black = _mm256_cmpeq_epi32(_mm256_andnot_si256(alpha, d), _mm256_setzero_si256());
            if (_mm256_movemask_epi8(_mm256_or_si256(opaque, black)) == -1)
                continue;
        }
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
