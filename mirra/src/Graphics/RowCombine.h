#pragma once
// RowCombine: one row of a compositing functor's operation, so that copies, tiles and the
// functors' rectangles share one set of row kernels.
#include <Mirra/Picture.h>
#include <Mirra/PictureCombiner.h>

#include <cstdint>

namespace Orvo::Mirra {

class RowCombine {
public:
    enum eKind { eCopy, eOver, eLegacyOver, eBlend, eDye };

    RowCombine(eKind kind, uint32_t colour = 0) : m_eKind(kind), m_uColour(colour) {}

    // CopySource: copy for a source without the alpha flag, else over (legacy mix when either
    // picture is in legacy mode).
    static RowCombine of(const PictureCombinerFunctors::CopySource&, const Picture& destination,
                         const Picture& source);
    static RowCombine of(const PictureCombinerFunctors::BlendUsingAlpha&, const Picture&, const Picture&);
    static RowCombine of(const PictureCombinerFunctors::DyeUsingAlphaMask& dye, const Picture&,
                         const Picture&);

    // dst[i] combined with src[i] for n pixels.
    void operator()(uint32_t* dst, const uint32_t* src, int n) const;
    eKind kind() const { return m_eKind; }

private:
    eKind m_eKind;
    uint32_t m_uColour;
};

// The legacy mix of one pixel: sa 255 stores, sa 0 keeps, else colour (D (255 - sa) + S sa) / 256
// and alpha sa.
uint32_t legacyOverPixel(uint32_t s, uint32_t d);

} // namespace Orvo::Mirra
