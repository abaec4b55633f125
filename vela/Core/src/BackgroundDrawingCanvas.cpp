/*
 * Draws into a picture buffer that holds the canvas's logical area multiplied by the backing
 * scale. Callers pass unscaled coordinates, and the drawing methods scale them before they touch
 * the shared m_pBuffer. A change of size or scale goes through resizeBuffer, so the content has to
 * be drawn again afterwards. The clip and the origin are converted with the scale in force when
 * they are set. Lines use the picture's own routines at scale 1 and drawAggLine at other scales,
 * while turned text takes a detour through m_rotationScratch.
 */
#include "Vela/BackgroundDrawingCanvas.h"

#include <algorithm>
#include <cmath>

#include <Mirra/Font.h>
#include <Mirra/PictureCombiner.h>

#include "AggLine.h"
#include "Vela/LazyPicture.h"
#include "Vela/Lib.h"

namespace Orvo::Vela {

using Mirra::Picture;
using Mirra::PictureCombiner;
using Vosk::Point;
using Vosk::Rect;
namespace Functors = Mirra::PictureCombinerFunctors;

namespace {

// The part of the picture that drawing may touch, in origin coordinates: the clip rectangle while
// clipping is on, cut to the pixels.
Rect drawableArea(const Picture& picture)
{
    const Point& o = picture.getOrigin();
    // Origin coordinates count from the origin, so the pixel bounds shift by its negative: a 100
    // by 50 picture with origin (10, 5) spans (-10, -5) to (90, 45).
    const Rect pixels{-o.x, -o.y, picture.getWidth() - o.x, picture.getHeight() - o.y};
    return picture.isClipping() ? pixels.intersected(picture.getClipRect()) : pixels;
}

// Alignment bits for text turned a quarter counter-clockwise: the horizontal result comes from
// the vertical bits, the vertical result from the horizontal bits.
int rotatedAlignment(int alignment)
{
    // Left with bottom becomes top with left. If both bits of one axis are set, bottom wins over
    // top and left over right; if neither is set, the matching result axis stays without a bit.
    int result = 0;
    if (alignment & TextAlignBottom)
        result |= TextAlignLeft;
    else if (alignment & TextAlignTop)
        result |= TextAlignRight;
    if (alignment & TextAlignLeft)
        result |= TextAlignTop;
    else if (alignment & TextAlignRight)
        result |= TextAlignBottom;
    return result;
}

} // namespace

BackgroundDrawingCanvas::BackgroundDrawingCanvas() : m_pBuffer(std::make_unique<BGDrawBuffer>())
{
    m_pBuffer->setUseLegacyAlphaCompositing(Lib::s_useLegacyAlphaCompositing);
}

BackgroundDrawingCanvas::~BackgroundDrawingCanvas() = default;

int BackgroundDrawingCanvas::toBuffer(int v) const
{
    // Halves round away from zero: at scale 1.5, 3 becomes 5 and -3 becomes -5.
    return static_cast<int>(std::lroundf(static_cast<float>(v) * m_fScale));
}

Point BackgroundDrawingCanvas::toBuffer(const Point& p) const
{
    return Point{toBuffer(p.x), toBuffer(p.y)};
}

Rect BackgroundDrawingCanvas::toBuffer(const Rect& r) const
{
    // The edges are rounded, not the width, so rectangles that share an edge still share it after
    // scaling. At scale 1.5 the spans 1 to 2 and 2 to 3 become 2 to 3 and 3 to 5, without a gap or
    // an overlap, though their widths now differ.
    return Rect{toBuffer(r.left), toBuffer(r.top), toBuffer(r.right), toBuffer(r.bottom)};
}

// A null rectangle stays null, so "no source given" survives the conversion. Otherwise the result
// points at `storage`, which the caller must keep alive as long as it uses the pointer.
const Rect* BackgroundDrawingCanvas::toBuffer(const Rect* r, Rect& storage) const
{
    if (!r)
        return nullptr;
    storage = toBuffer(*r);
    return &storage;
}

void BackgroundDrawingCanvas::resizeBuffer()
{
    // The pixels are reset to 0 only when setSize returns true.
    if (m_pBuffer->setSize(toBuffer(m_ptSize.x), toBuffer(m_ptSize.y), true))
        m_pBuffer->clear(0);
}

void BackgroundDrawingCanvas::onSize(const Point& size)
{
    // Setting the same size again must not reach resizeBuffer, which could wipe what has been
    // drawn.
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

void BackgroundDrawingCanvas::setAlphaChannel(bool alpha)
{
    m_pBuffer->setAlphaChannel(alpha);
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
    // m_ptOrigin is kept in buffer pixels, so setAreaColor can use it as it is and getOrigin has
    // to divide the scale out again.
    m_ptOrigin = toBuffer(origin);
    m_pBuffer->setOrigin(m_ptOrigin);
}

Point BackgroundDrawingCanvas::getOrigin() const
{
    // Rounding hides the error of the first conversion at scales of 1 and above: at 1.5 an origin
    // of 3 is stored as 5 and reads back as 3.33, rounded to 3. Below 1 it may not return exactly:
    // at 0.5, 3 is stored as 2 and reads back as 4.
    const float inverse = 1.0f / m_fScale;
    return Point{static_cast<int>(std::lroundf(static_cast<float>(m_ptOrigin.x) * inverse)),
                 static_cast<int>(std::lroundf(static_cast<float>(m_ptOrigin.y) * inverse))};
}

void BackgroundDrawingCanvas::clear(unsigned colour)
{
    m_pBuffer->clear(colour);
}

void BackgroundDrawingCanvas::setPixel(const Point& point, unsigned colour)
{
    const Point p = toBuffer(point);
    // Points outside the pixels or the active clip rectangle are dropped here, before the write.
    if (drawableArea(*m_pBuffer).contains(p))
        m_pBuffer->setPixelUC(p.x, p.y, colour);
}

void BackgroundDrawingCanvas::drawLine(const Point& from, const Point& to, unsigned colour, bool)
{
    // At other scales the stroke is m_fScale pixels wide, so a line keeps the thickness of one
    // logical unit. The last parameter has no effect on either path.
    if (m_fScale == 1.0f)
        m_pBuffer->drawLine(from.x, from.y, to.x, to.y, colour);
    else
        drawAggLine(*m_pBuffer, drawableArea(*m_pBuffer), toBuffer(from), toBuffer(to), colour, m_fScale);
}

void BackgroundDrawingCanvas::drawLineV(const Point& start, int length, unsigned colour)
{
    if (m_fScale == 1.0f) {
        m_pBuffer->drawLineV(start.x, start.y, length, colour);
        return;
    }
    // The length goes by the integer part of the scale: lines of fractional scales come out short.
    const Point from = toBuffer(start);
    drawAggLine(*m_pBuffer, drawableArea(*m_pBuffer), from, Point{from.x, from.y + length * int(m_fScale)},
                colour, m_fScale);
}

void BackgroundDrawingCanvas::drawLineH(const Point& start, int length, unsigned colour)
{
    if (m_fScale == 1.0f) {
        m_pBuffer->drawLineH(start.x, start.y, length, colour);
        return;
    }
    const Point from = toBuffer(start);
    // The length is multiplied by the whole part of the scale, as in drawLineV: 10 units at scale
    // 2.5 give 20 pixels.
    drawAggLine(*m_pBuffer, drawableArea(*m_pBuffer), from, Point{from.x + length * int(m_fScale), from.y},
                colour, m_fScale);
}

void BackgroundDrawingCanvas::drawLineAA(float x1, float y1, float x2, float y2, unsigned colour)
{
    if (m_fScale == 1.0f) {
        m_pBuffer->drawLineAA(x1, y1, x2, y2, colour);
        return;
    }
    // The end points are scaled before they are cut to whole pixels, so fractions of a unit still
    // count: 2.5 at scale 2 becomes 5. The cut is towards zero, unlike the rounding in toBuffer.
    drawAggLine(*m_pBuffer, drawableArea(*m_pBuffer), Point{int(x1 * m_fScale), int(y1 * m_fScale)},
                Point{int(x2 * m_fScale), int(y2 * m_fScale)}, colour, m_fScale);
}

void BackgroundDrawingCanvas::drawRect(const Rect& rect, unsigned colour)
{
    const Rect r = toBuffer(rect);
    // Width and height come from the rounded edges, so an outline and a fill of the same rectangle
    // cover the same bounds.
    m_pBuffer->drawRectangle(r.left, r.top, r.width(), r.height(), colour);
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
    // This cut is to the pixels alone; the clip rectangle takes no part in it, unlike in
    // drawableArea.
    const Rect buffer{-o.x, -o.y, m_pBuffer->getWidth() - o.x, m_pBuffer->getHeight() - o.y};
    const Rect r = toBuffer(rect).intersected(buffer);
    if (!r.isEmpty())
        m_pBuffer->setAreaColor(r, colour);
}

void BackgroundDrawingCanvas::invertArea(const Rect& rect)
{
    const Rect r = toBuffer(rect);
    m_pBuffer->invertArea(r.left, r.top, r.width(), r.height());
}

void BackgroundDrawingCanvas::drawPicture(const Point& position, const LazyPicture& picture, unsigned frame,
                                          const Rect* source, PictureCombineMode mode)
{
    // The lazy picture is resolved for the current scale at each draw, so a changed scale takes
    // effect on the next call. If nothing can be resolved, nothing is drawn.
    const Picture* resolved = picture.resolve(m_fScale);
    if (!resolved)
        return;
    putPicture(toBuffer(position), *resolved, frame, source, mode);
}

void BackgroundDrawingCanvas::drawPicture(const Point& position, const Picture& picture, unsigned frame,
                                          const Rect* source, PictureCombineMode mode)
{
    // Has to outlive the putPicture call, because the scaled source pointer refers to it.
    Rect storage;
    putPicture(toBuffer(position), picture, frame, toBuffer(source, storage), mode);
}

void BackgroundDrawingCanvas::putPicture(const Point& p, const Picture& picture, unsigned frame,
                                         const Rect* source, PictureCombineMode mode)
{
    // The functor is a template argument, so the mode is tested once per picture and not per
    // pixel. Modes other than CombineCopy are blended by alpha.
    if (mode == CombineCopy)
        m_pBuffer->putPicture<Functors::CopySource>(p.x, p.y, picture, frame, source);
    else
        m_pBuffer->putPicture<Functors::BlendUsingAlpha>(p.x, p.y, picture, frame, source);
}

void BackgroundDrawingCanvas::drawPictureStretched(const Rect& target, const LazyPicture& picture,
                                                   unsigned frame, const Rect* source,
                                                   PictureCombineMode mode)
{
    if (const Picture* resolved = picture.resolve(m_fScale))
        drawPictureStretched(target, *resolved, frame, source, mode);
}

void BackgroundDrawingCanvas::drawPictureStretched(const Rect& target, const Picture& picture, unsigned frame,
                                                   const Rect* source, PictureCombineMode mode)
{
    const Rect t = toBuffer(target);
    Rect storage;
    const Rect* s = toBuffer(source, storage);
    if (mode == CombineCopy)
        m_pBuffer->putStretched<Functors::CopySource>(t, picture, frame, s);
    else
        m_pBuffer->putStretched<Functors::BlendUsingAlpha>(t, picture, frame, s);
}

void BackgroundDrawingCanvas::dyeUsingStretchedAlphaMask(const Rect& target, unsigned dye,
                                                         const LazyPicture& mask, unsigned frame,
                                                         const Rect* source)
{
    const Picture* resolved = mask.resolve(m_fScale);
    if (!resolved)
        return;
    // Declared before the combiner, so it is destroyed after it and stays valid for the whole
    // operation.
    Functors::DyeUsingAlphaMask functor(dye);
    PictureCombiner<Functors::DyeUsingAlphaMask> combiner(*m_pBuffer, functor);
    combiner.combineStretchedApplySourceAnimation(toBuffer(target), *resolved, frame, source);
}

void BackgroundDrawingCanvas::dyeUsingStretchedAlphaMask(const Rect& target, unsigned dye,
                                                         const Picture& mask, unsigned frame,
                                                         const Rect* source)
{
    Functors::DyeUsingAlphaMask functor(dye);
    PictureCombiner<Functors::DyeUsingAlphaMask> combiner(*m_pBuffer, functor);
    Rect storage;
    combiner.combineStretchedApplySourceAnimation(toBuffer(target), mask, frame, toBuffer(source, storage));
}

void BackgroundDrawingCanvas::drawText(const std::string& text, const Rect& rect, const Mirra::Font& font,
                                       unsigned colour, eTextAlignment alignment, eTextRotation rotation)
{
    // The font belongs to the caller and may have been used at another scale, so the scale is set
    // before each rendering. It remains set on the font afterwards.
    font.setBackingScaleFactor(m_fScale);
    const Rect r = toBuffer(rect);
    if (rotation == RotationNone) {
        // Text ends at the first zero character even if the string goes on: a five-character
        // string with a zero in third place draws two characters.
        const std::size_t length = std::min(text.size(), std::char_traits<char>::length(text.c_str()));
        font.renderTextMultiline(*m_pBuffer, r, Vosk::CharSequence(text.data(), length), colour, alignment,
                                 0);
    } else {
        drawText90Degree(r, font, text, colour, alignment);
    }
}

// Draws text that reads from bottom to top. The background under r is turned into the scratch
// picture, the text is rendered there horizontally, and the result is turned back. The background
// goes along so that the text is composed over what the canvas already shows.
void BackgroundDrawingCanvas::drawText90Degree(const Rect& r, const Mirra::Font& font,
                                               const std::string& text, unsigned colour,
                                               eTextAlignment alignment)
{
    Picture& buffer = *m_pBuffer;
    const Point& o = buffer.getOrigin();
    // The visible part of r on the pixels, in origin coordinates; a rectangle that starts left of
    // or above the buffer starts at its edge.
    const Rect visible{std::max(r.left, -o.x), std::max(r.top, -o.y),
                       std::min(r.right, buffer.getWidth() - o.x),
                       std::min(r.bottom, buffer.getHeight() - o.y)};
    if (r.isEmpty() || visible.isEmpty())
        return;
    // Width and height are swapped: an r of 100 by 20 needs a scratch picture of 20 by 100. With r
    // from (10, 20) to (110, 40), canvas pixel (10, 39) lands at scratch (0, 0) and (10, 20) at
    // (19, 0). If the size cannot be set, the canvas is left untouched.
    if (!m_rotationScratch.setSize(r.height(), r.width(), false))
        return;
    // The scratch picture holds r turned a quarter clockwise: canvas (x, y) is scratch
    // (bottom - 1 - y, x - left).
    for (int y = visible.top; y < visible.bottom; ++y)
        for (int x = visible.left; x < visible.right; ++x)
            *m_rotationScratch.pixelAt(r.bottom - 1 - y, x - r.left) = *buffer.pixelAt(x, y);
    const std::size_t length = std::min(text.size(), std::char_traits<char>::length(text.c_str()));
    // The layout rectangle is the whole of r, not just its visible part, so the text keeps its
    // position when r is partly outside the buffer.
    font.renderTextMultiline(m_rotationScratch, Rect{0, 0, r.height(), r.width()},
                             Vosk::CharSequence(text.data(), length), colour, rotatedAlignment(alignment), 0);
    // This stays within `visible`, so only scratch pixels that were filled from the buffer are
    // copied back. Cutting to the drawable area applies the canvas's clip, which the rendering
    // into the scratch picture did not use.
    const Rect back = visible.intersected(drawableArea(buffer));
    for (int y = back.top; y < back.bottom; ++y)
        for (int x = back.left; x < back.right; ++x)
            buffer.setPixelUC(x, y, *m_rotationScratch.pixelAt(r.bottom - 1 - y, x - r.left));
}

} // namespace Orvo::Vela
