#include "Vela/BackgroundDrawingCanvas.h"

#include <cmath>

namespace Orvo::Vela {

using Vosk::Point;
using Vosk::Rect;

BackgroundDrawingCanvas::BackgroundDrawingCanvas() : m_pBuffer(std::make_unique<BGDrawBuffer>()) {}

BackgroundDrawingCanvas::~BackgroundDrawingCanvas() = default;

int BackgroundDrawingCanvas::toBuffer(int v) const
{
    return static_cast<int>(std::lroundf(static_cast<float>(v) * m_fScale));
}

Rect BackgroundDrawingCanvas::toBuffer(const Rect& r) const
{
    return Rect{toBuffer(r.left), toBuffer(r.top), toBuffer(r.right), toBuffer(r.bottom)};
}

void BackgroundDrawingCanvas::resizeBuffer()
{
    if (m_pBuffer->setSize(toBuffer(m_ptSize.x), toBuffer(m_ptSize.y), true))
        m_pBuffer->clear(0);
}

void BackgroundDrawingCanvas::onSize(const Point& size)
{
    if (size == m_ptSize)
        return;
    m_ptSize = size;
    resizeBuffer();
}

void BackgroundDrawingCanvas::setBackingScaleFactor(float scale)
{
    if (scale == m_fScale)
        return;
    m_fScale = scale;
    resizeBuffer();
}

void BackgroundDrawingCanvas::resetClip()
{
    m_pBuffer->resetClipRect();
}

void BackgroundDrawingCanvas::setClip(const Rect& rect)
{
    m_pBuffer->setClipRect(toBuffer(rect));
}

void BackgroundDrawingCanvas::resetOrigin()
{
    m_ptOrigin = Point{};
    m_pBuffer->setOrigin(m_ptOrigin);
}

void BackgroundDrawingCanvas::setOrigin(const Point& origin)
{
    m_ptOrigin = Point{toBuffer(origin.x), toBuffer(origin.y)};
    m_pBuffer->setOrigin(m_ptOrigin);
}

Point BackgroundDrawingCanvas::getOrigin() const
{
    const float inverse = 1.0f / m_fScale;
    return Point{static_cast<int>(std::lroundf(static_cast<float>(m_ptOrigin.x) * inverse)),
                 static_cast<int>(std::lroundf(static_cast<float>(m_ptOrigin.y) * inverse))};
}

void BackgroundDrawingCanvas::clear(unsigned colour)
{
    m_pBuffer->clear(colour);
}

void BackgroundDrawingCanvas::fillRect(const Rect& rect, unsigned colour)
{
    const Rect r = toBuffer(rect);
    m_pBuffer->fillArea(r.left, r.top, r.width(), r.height(), colour);
}

void BackgroundDrawingCanvas::setAreaColor(const Rect& rect, unsigned colour)
{
    // Cut to the buffer, in origin coordinates: the picture's store does not test its bounds.
    const Point& o = m_ptOrigin;
    const Rect buffer{-o.x, -o.y, m_pBuffer->getWidth() - o.x, m_pBuffer->getHeight() - o.y};
    const Rect r = toBuffer(rect).intersected(buffer);
    if (!r.isEmpty())
        m_pBuffer->setAreaColor(r, colour);
}

} // namespace Orvo::Vela
