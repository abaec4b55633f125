/*
 * Mixes one row of 32-bit pixels into another, weighting the colour channels by alpha and leaving
 * the destination's alpha byte as it was. blendRow and dyeRow choose a kernel for the processor on
 * their first call. The AVX2 kernels hand what is left after groups of eight to the SSE2 ones,
 * which take groups of four and then a padded copy. All forms must agree bit for bit, so a change
 * to a formula has to be made in the scalar, SSE2 and AVX2 code alike.
 */
#include "Graphics/PixelRows.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>

namespace Orvo::Mirra::PixelRows {

namespace {

// The two weights add up to 255, so a sum is at most 255 * 255 = 65025 and its quotient fits the
// byte it is shifted into. With D = 100, S = 200 and w = 128 the sum is 12700 + 25600 = 38300,
// which gives 150.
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

// q(x) in 16-bit lanes as (x * 0x8081) >> 23, which is the same value for every x <= 66298.
inline __m128i div255x(__m128i x)
{
    // The high half of the product is already shifted by 16, so 7 more make 23. Both steps are
    // unsigned, which matters because sums above 32767 set the lane's top bit.
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7);
}

inline __m128i broadcastAlpha(__m128i px16)
{
    // Lane 3 of each 64-bit half is a pixel's alpha, and the selector 0xFF picks lane 3 four
    // times.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// D * (255 - w) + S * w, divided, for two pixels in 16-bit lanes.
inline __m128i mix2(__m128i d16, __m128i s16, __m128i w)
{
    const __m128i iw = _mm_sub_epi16(_mm_set1_epi16(255), w);
    // Keeping the low 16 bits of the products loses nothing: with w at most 255 even their sum
    // stays within 65025.
    return div255x(_mm_add_epi16(_mm_mullo_epi16(d16, iw), _mm_mullo_epi16(s16, w)));
}

inline __m128i keepDestinationAlpha(__m128i mixed, __m128i d)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    // The mix runs over the alpha lane too, so its result there is dropped for the byte from d.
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
    // The quotients are 0 to 255, so the saturating pack changes none of them.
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
template <class Group> void inGroupsOfFour(const uint32_t* src, uint32_t* dst, size_t n, Group group)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // One pixel with alpha above 0 sends the whole group through; neighbours with alpha 0 come
        // out unchanged.
        if (allZeroAlpha(s))
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), group(s, d));
    }
    if (i < n) {
        // Loading four pixels directly could reach past the end of the row. With n = 7 the loop
        // handles four and rest is 3; the zeroed fourth pixel is computed too, but not copied
        // back.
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

// ---- AVX2: eight pixels per step; unpack, shuffle and pack work within 128-bit halves ------------

#define ORVO_AVX2 __attribute__((target("avx2")))

ORVO_AVX2 inline __m256i div255y(__m256i x)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}

// The alpha byte of pixels 0 and 1 (lo) or 2 and 3 (hi) of each half in every 16-bit lane of the
// pixel, laid out as unpacklo/unpackhi lay out the pixels.
ORVO_AVX2 inline __m256i alphaLanes(__m256i px, bool high)
{
    // A control byte with its top bit set writes 0, so every lane gets alpha in its low byte and 0
    // above. The indices are given twice because the shuffle counts from the start of each half.
    const char z = char(0x80), a = high ? 11 : 3, b = high ? 15 : 7;
    return _mm256_shuffle_epi8(px, _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z, a, z, a,
                                                    z, a, z, a, z, b, z, b, z, b, z, b, z));
}

ORVO_AVX2 inline __m256i mix4y(__m256i d16, __m256i s16, __m256i w)
{
    const __m256i iw = _mm256_sub_epi16(_mm256_set1_epi16(255), w);
    return div255y(_mm256_add_epi16(_mm256_mullo_epi16(d16, iw), _mm256_mullo_epi16(s16, w)));
}

ORVO_AVX2 inline __m256i keepDestinationAlphaY(__m256i mixed, __m256i d)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    return _mm256_or_si256(_mm256_andnot_si256(alpha, mixed), _mm256_and_si256(alpha, d));
}

ORVO_AVX2 inline __m256i blend8(__m256i s, __m256i d)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wlo = div255y(_mm256_mullo_epi16(alphaLanes(s, false), alphaLanes(d, false)));
    const __m256i whi = div255y(_mm256_mullo_epi16(alphaLanes(s, true), alphaLanes(d, true)));
    // lo holds pixels 0, 1, 4 and 5, hi holds 2, 3, 6 and 7. The pack also works per half, so it
    // restores the order 0 to 7 without a permute.
    const __m256i lo = mix4y(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), wlo);
    const __m256i hi = mix4y(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), whi);
    return keepDestinationAlphaY(_mm256_packus_epi16(lo, hi), d);
}

ORVO_AVX2 inline __m256i dye8(__m256i m, __m256i d, __m256i k16, __m256i ka16)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wlo = div255y(_mm256_mullo_epi16(alphaLanes(m, false), ka16));
    const __m256i whi = div255y(_mm256_mullo_epi16(alphaLanes(m, true), ka16));
    const __m256i lo = mix4y(_mm256_unpacklo_epi8(d, zero), k16, wlo);
    const __m256i hi = mix4y(_mm256_unpackhi_epi8(d, zero), k16, whi);
    return keepDestinationAlphaY(_mm256_packus_epi16(lo, hi), d);
}

// Groups of eight pixels whose weights are all 0 are left alone.
ORVO_AVX2 inline bool noWeight(__m256i px)
{
    return _mm256_testz_si256(px, _mm256_set1_epi32(int(0xFF000000u)));
}

} // namespace

void blendRowScalar(const uint32_t* src, uint32_t* dst, size_t n)
{
    // Both alphas scale the weight: 128 over 128 gives w = 16384 / 255 = 64, and a destination
    // pixel with alpha 0 stays as it is.
    for (size_t i = 0; i < n; ++i)
        dst[i] = mixChannels(dst[i], src[i], div255((src[i] >> 24) * (dst[i] >> 24)));
}

void dyeRowScalar(const uint32_t* mask, uint32_t* dst, size_t n, uint32_t colour)
{
    // The destination's alpha has no part in this weight, so the colour of a fully transparent
    // pixel is dyed too.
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

namespace Orvo::Mirra::PixelRows {

// The target attribute allows AVX2 instructions here whatever the build's baseline, so the caller
// must make sure that the processor has them.
ORVO_AVX2 void blendRowAVX2(const uint32_t* src, uint32_t* dst, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (noWeight(s))
            continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), blend8(s, d));
    }
    // At most seven pixels are left. For n = 15 the loop takes 8, the SSE2 kernel a group of 4 and
    // then 3 through its copy.
    blendRowSSE2(src + i, dst + i, n - i);
}

ORVO_AVX2 void dyeRowAVX2(const uint32_t* mask, uint32_t* dst, size_t n, uint32_t colour)
{
    const __m256i k16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(colour)), _mm256_setzero_si256());
    const __m256i ka16 = _mm256_set1_epi16(short(colour >> 24));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i));
        if (noWeight(m))
            continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), dye8(m, d, k16, ka16));
    }
    dyeRowSSE2(mask + i, dst + i, n - i, colour);
}

bool machineHasAVX2()
{
    return __builtin_cpu_supports("avx2");
}

void blendRow(const uint32_t* src, uint32_t* dst, size_t n)
{
    // A local static is initialised once, so the processor is queried on the first call and later
    // calls go straight through the pointer.
    static const auto row = machineHasAVX2() ? blendRowAVX2 : blendRowSSE2;
    row(src, dst, n);
}

void dyeRow(const uint32_t* mask, uint32_t* dst, size_t n, uint32_t colour)
{
    static const auto row = machineHasAVX2() ? dyeRowAVX2 : dyeRowSSE2;
    row(mask, dst, n, colour);
}

} // namespace Orvo::Mirra::PixelRows
