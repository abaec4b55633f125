// Picture's own compositing operations and the functors' rectangle operations.
#include <Mirra/Picture.h>
#include <Mirra/PictureCombiner.h>

#include "Graphics/RowCombine.h"

#include <ipp.h>

#include <algorithm>

namespace Orvo::Mirra {

using namespace PictureCombinerFunctors;
using Vosk::Point;
using Vosk::Rect;

namespace {

// Walks both pictures downwards in step, the source row being `from.y` plus the distance from the
// area's top. Nothing is clipped here: the area must lie inside the destination and an equally
// large one inside the source.
void combineRows(const RowCombine& row, Picture& destination, Rect area, const Picture& source, Point from)
{
    const int w = area.width();
    for (int y = area.top; y < area.bottom; ++y)
        row(destination.pixelAt(area.left, y), source.pixelAt(from.x, from.y + (y - area.top)), w);
}

} // namespace

void CopySource::combineArea(Picture& destination, Rect area, const Picture& source,
                             Point sourcePosition) const
{
    // Needs no test for an empty area, unlike the two functors below, because copyAreaUC makes its
    // own.
    destination.copyAreaUC(area.left, area.top, area.width(), area.height(), source, sourcePosition.x,
                           sourcePosition.y);
}

void BlendUsingAlpha::combineArea(Picture& destination, Rect area, const Picture& source,
                                  Point sourcePosition) const
{
    if (!area.isEmpty())
        combineRows(RowCombine::of(*this, destination, source), destination, area, source, sourcePosition);
}

void DyeUsingAlphaMask::combineArea(Picture& destination, Rect area, const Picture& source,
                                    Point sourcePosition) const
{
    if (!area.isEmpty())
        combineRows(RowCombine::of(*this, destination, source), destination, area, source, sourcePosition);
}

void Picture::copyAreaUC(int x, int y, int w, int h, const Picture& source, int sx, int sy)
{
    if (w <= 0 || h <= 0)
        return;
    const RowCombine row = RowCombine::of(CopySource(), *this, source);
    // This kind handles the whole rectangle in one IPP call, in place on the destination, instead
    // of one call per row. The steps are in bytes, so a picture 100 pixels wide has a step of 400.
    if (row.kind() == RowCombine::eOver) {
        ippiAlphaComp_8u_AC4IR(reinterpret_cast<const Ipp8u*>(source.pixelAt(sx, sy)), source.getWidth() * 4,
                               reinterpret_cast<Ipp8u*>(pixelAt(x, y)), m_iWidth * 4, {w, h}, ippAlphaOver);
        return;
    }
    combineRows(row, *this, Rect{x, y, x + w, y + h}, source, Point{sx, sy});
}

void Picture::setPixelUC(int x, int y, uint32_t colour)
{
    uint32_t& pixel = *pixelAt(x, y);
    const uint32_t sa = colour >> 24;
    if (sa == 255) {
        pixel = colour;
        return;
    }
    const uint32_t d = pixel;
    // Weights are sa and 256 - sa, so the division is a shift: colour 200 over 100 with sa 128
    // gives (25600 + 12800) >> 8 = 150. Just the three colour bytes are written, which leaves the
    // stored alpha at 0.
    if (m_bLegacyAlphaCompositing) {
        if (sa == 0)
            return;
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t S = (colour >> shift) & 0xFF, D = (d >> shift) & 0xFF;
            out |= ((S * sa + D * (256 - sa)) >> 8) << shift;
        }
        pixel = out;
        return;
    }
    // The destination's remaining share, scaled by 255; adding 127 before dividing rounds to
    // nearest. With sa 128 over an opaque pixel, f is 32385 and a is 128 + 127 = 255.
    const uint32_t f = (255 - sa) * (d >> 24);
    const uint32_t a = sa + (f + 127) / 255;
    // Happens just when both pixels are fully transparent, and keeps the division by a below from
    // dividing by zero.
    if (a == 0) {
        pixel = 0;
        return;
    }
    uint32_t out = std::min(255u, a) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t S = (colour >> shift) & 0xFF, D = (d >> shift) & 0xFF;
        // Both colours are weighted by their alpha and divided by the resulting one, with a / 2
        // added for rounding. Continuing the example, 200 over 100 gives (25600 + 12700 + 127) /
        // 255 = 150.
        out |= std::min(255u, (S * sa + (D * f + 127) / 255 + a / 2) / a) << shift;
    }
    pixel = out;
}

template <class F>
void Picture::putPicture(int x, int y, const Picture& source, unsigned frame, const Rect* sourceRect)
{
    // The combiner works on this picture as its destination and lives for this one call, as does
    // the functor it is given.
    F functor;
    PictureCombiner<F>(*this, functor).combineApplySourceAnimations(x, y, source, frame, sourceRect);
}

template <class F>
void Picture::putStretched(const Rect& destination, const Picture& source, unsigned frame, const Rect* clip)
{
    F functor;
    PictureCombiner<F>(*this, functor).combineStretchedApplySourceAnimation(destination, source, frame, clip);
}

// The template bodies are in this source file, so other files can link to these instances alone;
// DyeUsingAlphaMask has none here and is reached through PictureCombiner.
template void Picture::putPicture<CopySource>(int, int, const Picture&, unsigned, const Rect*);
template void Picture::putPicture<BlendUsingAlpha>(int, int, const Picture&, unsigned, const Rect*);
template void Picture::putStretched<CopySource>(const Rect&, const Picture&, unsigned, const Rect*);
template void Picture::putStretched<BlendUsingAlpha>(const Rect&, const Picture&, unsigned, const Rect*);

} // namespace Orvo::Mirra
