#pragma once
// PictureCombiner: puts a source picture onto a destination picture at a point, tiled over a
// rectangle, or laid out over a rectangle in nine parts (corners at their size, edges and centre
// repeated), selecting one animation frame of the source on the way. A functor supplies how a
// source and a destination rectangle of the same size combine:
//
//   CopySource         a source without the alpha flag replaces the pixels; one with it is put
//                      over them (ippiAlphaComp_8u_AC4IR), or mixed in legacy mode
//   BlendUsingAlpha    w = sa * da / 255, colour mixed from D toward S by w, alpha kept
//   DyeUsingAlphaMask  w = mask alpha * dye alpha / 255, colour mixed toward the dye, alpha kept
//
// Destination positions are in the destination's origin coordinates, source positions in the
// source's. Clipped operations clip the destination to its clip rectangle while clipping is on,
// and clamp the source rectangle to the source picture; widths and heights of 0 or less draw
// nothing. The unclipped ones (combineArea, combineAndRepeatSourceUnclipped) test nothing.
//
// A combiner is made for one operation; the nine-part layout changes the destination's clip for
// its duration and restores clip and origin before it returns, also when an exception passes.
#include <Mirra/Picture.h>

#include <Vosk/Point.h>
#include <Vosk/Rect.h>

#include <cstdint>

namespace Orvo::Mirra {

namespace PictureCombinerFunctors {

struct CopySource {
    // destination.copyAreaUC for `area`.
    void combineArea(Picture& destination, Vosk::Rect area, const Picture& source,
                     Vosk::Point sourcePosition) const;
};

struct BlendUsingAlpha {
    void combineArea(Picture& destination, Vosk::Rect area, const Picture& source,
                     Vosk::Point sourcePosition) const;
};

// Reads only the source's alpha.
struct DyeUsingAlphaMask {
    explicit DyeUsingAlphaMask(uint32_t colour = 0) : m_uColour(colour) {}
    void combineArea(Picture& destination, Vosk::Rect area, const Picture& source,
                     Vosk::Point sourcePosition) const;

    uint32_t m_uColour; // 0xAARRGGBB
};

} // namespace PictureCombinerFunctors

// Instantiated for the three functors above.
template <class F> class PictureCombiner {
public:
    PictureCombiner(Picture& destination, F& functor) : m_destination(destination), m_functor(functor) {}
    virtual ~PictureCombiner() = default;

    // Source rectangle (sx, sy, w, h) onto destination rectangle (x, y, w, h), clipped.
    void combine(int x, int y, int w, int h, const Picture& source, int sx, int sy);

    // One frame of the source at (x, y): frame min(frame, count - 1), offset by whole frames
    // along the source's orientation. Without sourceRect the whole frame; with it, a rectangle
    // relative to the frame (its size not limited to the frame). Clipped.
    void combineApplySourceAnimations(int x, int y, const Picture& source, unsigned frame,
                                      const Vosk::Rect* sourceRect);

    // Tiles the source rectangle (sx, sy, sw, sh) over (x, y, w, h), tiles anchored at (x, y)
    // whatever the clip cuts away. Clipped.
    void combineAndRepeatSource(int x, int y, int w, int h, const Picture& source, int sx, int sy, int sw,
                                int sh);
    // The same, unclipped, starting at (px, py) inside the tile. Walks the destination row by
    // row, so a narrow tile costs no call per tile.
    void combineAndRepeatSourceUnclipped(int x, int y, int w, int h, const Picture& source, int sx, int sy,
                                         int sw, int sh, int px, int py);

    // Nine-part layout of one frame over `destination`, limited to `clip` (the destination
    // rectangle when null) and the destination's own clip. The fixed borders of the resizable
    // axes keep their size; edges and centre are tiled; regions the source's empty-area mask marks
    // are skipped. A source resizable on neither axis, or a destination of exactly the frame's
    // size, gets one plain combine of the frame at the destination's top-left corner.
    void combineStretchedApplySourceAnimation(const Vosk::Rect& destination, const Picture& source,
                                              unsigned frame, const Vosk::Rect* clip);

private:
    Picture& m_destination;
    F& m_functor;
};

} // namespace Orvo::Mirra
