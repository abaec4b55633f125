#include "Graphics/PixelRows.h"

#include <emmintrin.h>

#include <cstring>

namespace Orvo::Mirra::PixelRows {

namespace {

uint32_t mixChannels(uint32_t d, uint32_t s, uint32_t w)
{
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t D = (d >> shift) & 0xFF;
        const uint32_t S = (s >> shift) & 0xFF;
        out |= div255(D * (255 - w) + S * w) << shift;
    }
    return out;
}

inline __m128i div255x(__m128i x)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), _mm_set1_epi16(1)), 8);
}

inline __m128i broadcastAlpha(__m128i px16)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// D * (255 - w) + S * w, divided, for two pixels in 16-bit lanes.
inline __m128i mix2(__m128i d16, __m128i s16, __m128i w)
{
    const __m128i iw = _mm_sub_epi16(_mm_set1_epi16(255), w);
    return div255x(_mm_add_epi16(_mm_mullo_epi16(d16, iw), _mm_mullo_epi16(s16, w)));
}

inline __m128i keepDestinationAlpha(__m128i mixed, __m128i d)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(alpha, mixed), _mm_and_si128(alpha, d));
}

inline bool allZeroAlpha(__m128i px)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, alpha), _mm_setzero_si128())) == 0xFFFF;
}

inline __m128i blend4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
    const __m128i wlo = div255x(_mm_mullo_epi16(broadcastAlpha(slo), broadcastAlpha(dlo)));
    const __m128i whi = div255x(_mm_mullo_epi16(broadcastAlpha(shi), broadcastAlpha(dhi)));
    return keepDestinationAlpha(_mm_packus_epi16(mix2(dlo, slo, wlo), mix2(dhi, shi, whi)), d);
}

// k16: the dye colour in the lanes of two pixels; ka16: its alpha in every lane.
inline __m128i dye4(__m128i m, __m128i d, __m128i k16, __m128i ka16)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i mlo = _mm_unpacklo_epi8(m, zero), mhi = _mm_unpackhi_epi8(m, zero);
    const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
    const __m128i wlo = div255x(_mm_mullo_epi16(broadcastAlpha(mlo), ka16));
    const __m128i whi = div255x(_mm_mullo_epi16(broadcastAlpha(mhi), ka16));
    return keepDestinationAlpha(_mm_packus_epi16(mix2(dlo, k16, wlo), mix2(dhi, k16, whi)), d);
}

// Runs `group` over n pixels four at a time; the last one to three go through it from a copy.
template <class Group>
void inGroupsOfFour(const uint32_t* src, uint32_t* dst, size_t n, Group group)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (allZeroAlpha(s))
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), group(s, d));
    }
    if (i < n) {
        uint32_t s[4] = {}, d[4] = {};
        const size_t rest = n - i;
        std::memcpy(s, src + i, rest * 4);
        std::memcpy(d, dst + i, rest * 4);
        const __m128i r = group(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), r);
        std::memcpy(dst + i, d, rest * 4);
    }
}

} // namespace

void blendRowScalar(const uint32_t* src, uint32_t* dst, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = mixChannels(dst[i], src[i], div255((src[i] >> 24) * (dst[i] >> 24)));
}

void dyeRowScalar(const uint32_t* mask, uint32_t* dst, size_t n, uint32_t colour)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = mixChannels(dst[i], colour, div255((mask[i] >> 24) * (colour >> 24)));
}

void blendRowSSE2(const uint32_t* src, uint32_t* dst, size_t n)
{
    inGroupsOfFour(src, dst, n, blend4);
}

void dyeRowSSE2(const uint32_t* mask, uint32_t* dst, size_t n, uint32_t colour)
{
    const __m128i k16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), _mm_setzero_si128());
    const __m128i ka16 = _mm_set1_epi16(short(colour >> 24));
    inGroupsOfFour(mask, dst, n, [&](__m128i m, __m128i d) { return dye4(m, d, k16, ka16); });
}

} // namespace Orvo::Mirra::PixelRows
