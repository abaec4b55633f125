/*
 * Turns a compositing functor into a kind of row operation and runs that operation on rows of
 * pixels. The `of` overloads decide once, from the functor and the two pictures' flags; the call
 * operator then switches on the stored kind for each row. The dye colour travels in the object,
 * and the other kinds ignore it.
 */
#include "Graphics/RowCombine.h"

#include "Graphics/PixelRows.h"

#include <ipp.h>

#include <cstring>

namespace Orvo::Mirra {

using namespace PictureCombinerFunctors;

RowCombine RowCombine::of(const CopySource&, const Picture& destination, const Picture& source)
{
    if (!source.m_bAlphaChannel)
        return eCopy;
    if (destination.getUseLegacyAlphaCompositing() || source.getUseLegacyAlphaCompositing())
        return eLegacyOver;
    return eOver;
}

RowCombine RowCombine::of(const BlendUsingAlpha&, const Picture&, const Picture&)
{
    return eBlend;
}

RowCombine RowCombine::of(const DyeUsingAlphaMask& dye, const Picture&, const Picture&)
{
    return RowCombine(eDye, dye.m_uColour);
}

void RowCombine::operator()(uint32_t* dst, const uint32_t* src, int n) const
{
    if (n <= 0)
        return;
    switch (m_eKind) {
    case eCopy:
        // Copies the alpha byte as well, so the two rows must not overlap.
        std::memcpy(dst, src, size_t(n) * 4);
        break;
    case eOver:
        // Works in place on the destination, passed as an image one row high; the steps are in
        // bytes, hence n * 4.
        ippiAlphaComp_8u_AC4IR(reinterpret_cast<const Ipp8u*>(src), n * 4, reinterpret_cast<Ipp8u*>(dst),
                               n * 4, {n, 1}, ippAlphaOver);
        break;
    case eLegacyOver:
        for (int i = 0; i < n; ++i)
            dst[i] = legacyOverPixel(src[i], dst[i]);
        break;
    case eBlend:
        PixelRows::blendRow(src, dst, size_t(n));
        break;
    case eDye:
        PixelRows::dyeRow(src, dst, size_t(n), m_uColour);
        break;
    }
}

uint32_t legacyOverPixel(uint32_t s, uint32_t d)
{
    const uint32_t sa = s >> 24;
    // The two ends need their own returns because the mix divides by 256: with sa = 0 and D = 200
    // it would give 51000 >> 8 = 199 and clear the alpha.
    if (sa == 255)
        return s;
    if (sa == 0)
        return d;
    uint32_t out = sa << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t S = (s >> shift) & 0xFF, D = (d >> shift) & 0xFF;
        out |= ((D * (255 - sa) + S * sa) >> 8) << shift;
    }
    return out;
}

} // namespace Orvo::Mirra
