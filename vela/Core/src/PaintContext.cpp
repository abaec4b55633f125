/*
 * Draws fills, text, pictures and dyes so that only the part inside the paint region and clip is
 * touched. Each draw method hands its rectangle to forEachPiece, which walks the pieces supplied
 * by intersectBegin and calls the drawing code once per piece. That code mostly draws the whole
 * item with the canvas clip set to the piece, so the clip must be reset before the next one.
 */
#include "Vela/PaintContext.h"

#include <Mirra/Picture.h>

#include "Vela/Canvas.h"
#include "Vela/LazyPicture.h"

namespace Orvo::Vela {

using Vosk::Point;
using Vosk::Rect;
using Vosk::Region;

// Widget coordinates are moved by the canvas origin before they are compared with the clip: with
// origin (100, 50), the rectangle 0, 0, 10, 10 becomes 100, 50, 110, 60. No overlap gives an empty
// rectangle.
Region::const_intersector PaintContext::intersectBegin(const Rect& rect) const
{
    const Point origin = m_pCanvas->getOrigin();
    Rect w = rect.movedBy(origin.x, origin.y);
    w = (!w.isEmpty() && w.overlaps(*m_pClip)) ? w.intersected(*m_pClip) : Rect();
    return Region::const_intersector(m_pRegion, w, origin);
}

template <class F> void PaintContext::forEachPiece(const Rect& rect, F&& draw) const
{
    for (Region::const_intersector it = intersectBegin(rect); !it.isFinished(); it.advance()) {
        const Rect piece = it.getRect();
        if (!piece.isEmpty())
            draw(piece);
    }
}

void PaintContext::drawFillRect(const Rect& rect, unsigned fill, unsigned border)
{
    forEachPiece(rect, [&](const Rect& piece) {
        // A top byte of 0 means nothing to draw, which also covers the colour 0 that DrawingCache
        // returns when no rule applies.
        if (fill >> 24)
            m_pCanvas->fillRect(piece, fill);
        if (border >> 24) {
            m_pCanvas->setClip(piece);
            // Outlines the whole rectangle, as outlining the piece would draw lines along the
            // inner cuts.
            m_pCanvas->drawRect(rect, border);
            m_pCanvas->resetClip();
        }
    });
}

void PaintContext::drawText(const std::string& text, const Rect& rect, const Mirra::Font& font,
                            unsigned colour, eTextAlignment alignment, eTextRotation rotation)
{
    forEachPiece(rect, [&](const Rect& piece) {
        m_pCanvas->setClip(piece);
        m_pCanvas->drawText(text, rect, font, colour, alignment, rotation);
        m_pCanvas->resetClip();
    });
}

void PaintContext::drawPictureImpl(const Rect& rect, const Mirra::Picture* picture, unsigned frame,
                                   PictureCombineMode mode)
{
    if (!picture)
        return;
    // A picture that can't be resized keeps its own size and sits at the top left corner.
    const bool resizable = picture->isVertResizable() || picture->isHorzResizable();
    forEachPiece(rect, [&](const Rect& piece) {
        m_pCanvas->setClip(piece);
        if (resizable)
            m_pCanvas->drawPictureStretched(rect, *picture, frame, nullptr, mode);
        else
            m_pCanvas->drawPicture(Point{rect.left, rect.top}, *picture, frame, nullptr, mode);
        m_pCanvas->resetClip();
    });
}

void PaintContext::dyeUsingStretchedAlphaMask(const Rect& rect, unsigned dye, const LazyPicture& mask,
                                              unsigned frame)
{
    const Mirra::Picture* resolved = mask.resolve(m_fScale);
    if (!resolved)
        return;
    forEachPiece(rect, [&](const Rect& piece) {
        m_pCanvas->setClip(piece);
        m_pCanvas->dyeUsingStretchedAlphaMask(rect, dye, *resolved, frame, nullptr);
        m_pCanvas->resetClip();
    });
}

} // namespace Orvo::Vela
