#include "Vela/PaintContext.h"

#include "Vela/Canvas.h"

namespace Orvo::Vela {

using Vosk::Point;
using Vosk::Rect;
using Vosk::Region;

Region::const_intersector PaintContext::intersectBegin(const Rect& rect) const
{
    const Point origin = m_pCanvas->getOrigin();
    Rect w = rect.movedBy(origin.x, origin.y);
    w = (!w.isEmpty() && w.overlaps(*m_pClip)) ? w.intersected(*m_pClip) : Rect();
    return Region::const_intersector(m_pRegion, w, origin);
}

void PaintContext::drawFillRect(const Rect& rect, unsigned fill, unsigned border)
{
    const Point origin = m_pCanvas->getOrigin();
    Rect w = rect.movedBy(origin.x, origin.y);
    w = (!w.isEmpty() && w.overlaps(*m_pClip)) ? w.intersected(*m_pClip) : Rect();
    for (Region::const_intersector it(m_pRegion, w, origin); !it.isFinished(); it.advance()) {
        const Rect piece = it.getRect(); // already cut to w, widget-local
        if (piece.isEmpty())
            continue;
        m_pCanvas->setClip(piece);
        if (fill >> 24)
            m_pCanvas->fillRect(rect, fill);
        if (border >> 24) {
            m_pCanvas->fillRect(Rect{rect.left, rect.top, rect.right, rect.top + 1}, border);
            m_pCanvas->fillRect(Rect{rect.left, rect.bottom - 1, rect.right, rect.bottom}, border);
            m_pCanvas->fillRect(Rect{rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1}, border);
            m_pCanvas->fillRect(Rect{rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1}, border);
        }
    }
    m_pCanvas->resetClip();
}

} // namespace Orvo::Vela
