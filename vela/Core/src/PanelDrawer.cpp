/*
 * Draws a widget's background, dye mask and text from the DrawingCache that StyleEngine returns
 * for it. The drawing code looks the cache up through fetchCache and draws nothing if there is
 * none. fetchCache also stores the pointer in m_pCache, which pictureArea reads, so a successful
 * fetch for the same widget has to come first. Text passes through the rect overloads, which work
 * out the available length, crop the string and only then draw it.
 */
#include "Vela/PanelDrawer.h"

#include <cmath>

#include <Mirra/Font.h>

#include "Vela/PaintContext.h"
#include "Vela/StyleEngine.h"
#include "Vela/Widget.h"

namespace Orvo::Vela {

using Vosk::Rect;

// Stores the result even when it is null, so m_pCache always reflects the latest widget asked for.
const DrawingCache* PanelDrawer::fetchCache(const Widget& widget) const
{
    m_pCache = StyleEngine::get().getDrawingCache(widget);
    return m_pCache;
}

// Needs a non-null m_pCache. A rect of 0, 0, 100, 40 with margins of 4 becomes 4, 4, 96, 36, and a
// displacement of (2, 0) moves it to 6, 4, 98, 36. The margin stays in if the picture already
// covers it.
Rect PanelDrawer::pictureArea(const Widget& widget, const Rect& rect) const
{
    Rect area = rect;
    if (!m_pCache->getPictureIncludesMargin()) {
        const Margin& m = widget.getMargin();
        area = Rect{rect.left + m.left, rect.top + m.top, rect.right - m.right, rect.bottom - m.bottom};
    }
    const Vosk::Point& d = m_pCache->getPictureDisplacement();
    return area.movedBy(d.x, d.y);
}

int PanelDrawer::animationFrame(int frame) const
{
    if (m_fnAnimationHook)
        m_fnAnimationHook(frame);
    return frame;
}

void PanelDrawer::drawPanelItem(const Widget& widget, PaintContext& context) const
{
    const Rect rect{0, 0, widget.getSize().x, widget.getSize().y};
    drawPanelRect(widget, rect, RoleBackground, context);
    drawDyeMask(widget, rect, context);
}

void PanelDrawer::drawPanelRect(const Widget& widget, const Rect& rect, eRole role,
                                PaintContext& context) const
{
    const DrawingCache* pCache = fetchCache(widget);
    if (!pCache)
        return;
    const DrawingCache& cache = *pCache;
    const unsigned fill = cache.getColor(role, false, m_uPaletteColorIndex);
    const unsigned border = cache.getColor(role, true, m_uPaletteColorIndex);
    // Colour 0 means none; one nonzero colour is enough to draw.
    if (fill || border)
        context.drawFillRect(rect, fill, border);
    // Only the background role has a picture; other roles end with the fill and border.
    if (role != RoleBackground)
        return;
    const Mirra::Picture* picture = cache.getPanelPicture().resolve(context.getScale());
    if (!picture)
        return;
    const Rect area = pictureArea(widget, rect);
    const int frame = animationFrame(cache.getAnimationIndex());
    context.drawPictureImpl(area, picture, unsigned(frame), CombineCopy);
}

void PanelDrawer::drawDyeMask(const Widget& widget, const Rect& rect, PaintContext& context) const
{
    const DrawingCache* pCache = fetchCache(widget);
    if (!pCache)
        return;
    const DrawingCache& cache = *pCache;
    const LazyPicture& mask = cache.getDyeMaskPicture();
    if (mask.empty())
        return;
    const Rect area = pictureArea(widget, rect);
    const int frame = animationFrame(cache.getDyeMaskAnimationIndex());
    const unsigned dye = cache.getColor(RoleDye, false, m_uPaletteColorIndex);
    // The mask is handed over unresolved, unlike the panel picture, which is resolved for the
    // context's scale beforehand.
    context.dyeUsingStretchedAlphaMask(area, dye, mask, unsigned(frame));
}

void PanelDrawer::drawTextItem(const Widget& widget, const std::string& text, PaintContext& context,
                               eTextRotation rotation) const
{
    const Margin& m = widget.getMargin();
    const Rect rect{m.left, m.top, widget.getSize().x - m.right, widget.getSize().y - m.bottom};
    drawTextItemInRect(widget, text, rect, context, rotation);
}

void PanelDrawer::drawTextItemInRect(const Widget& widget, const std::string& text, const Rect& rect,
                                     PaintContext& context, eTextRotation rotation) const
{
    const DrawingCache* pCache = fetchCache(widget);
    if (!pCache)
        return;
    const DrawingCache& cache = *pCache;
    // Horizontal and vertical alignment are separate bits, combined into one value for the
    // overload below.
    const auto alignment =
        eTextAlignment(cache.getHorizontalTextAlignment() | cache.getVerticalTextAlignment());
    drawTextItemInRect(widget, text, rect, context, alignment, rotation);
}

void PanelDrawer::drawTextItemInRect(const Widget& widget, const std::string& text, const Rect& rect,
                                     PaintContext& context, eTextAlignment alignment,
                                     eTextRotation rotation) const
{
    const DrawingCache* pCache = fetchCache(widget);
    if (!pCache)
        return;
    const DrawingCache& cache = *pCache;
    const unsigned colour = cache.getColor(RoleForeground, false, m_uPaletteColorIndex);
    if (!colour)
        return;
    const Mirra::Font* font = cache.getTextFont();
    if (!font)
        return;
    const float scale = widget.getBackingScaleFactor();
    font->setBackingScaleFactor(scale);
    // Measured on the undisplaced rect, because getMaxTextLength subtracts the displacement
    // itself.
    const int maximum = getMaxTextLength(widget, rect, rotation);
    const std::string shown = getCroppedString(widget, scale, text, maximum);
    const Vosk::Point& d = cache.getTextDisplacement();
    context.drawText(shown, rect.movedBy(d.x, d.y), *font, colour, alignment, rotation);
}

// Gives the room along the text's direction in unscaled units: a width of 80 with a displacement
// of 3 leaves 77. The result is negative if the displacement exceeds the rect.
int PanelDrawer::getMaxTextLength(const Widget& widget, const Rect& rect, eTextRotation rotation) const
{
    const DrawingCache* cache = fetchCache(widget);
    if (!cache)
        return 0;
    const Vosk::Point& d = cache->getTextDisplacement();
    switch (rotation) {
    case RotationNone:
        return rect.width() - d.x;
    case Rotation90:
        return rect.height() - d.y;
    default:
        return 0;
    }
}

// Returns the text uncut when there is no font to measure with. A cropping hook replaces the
// built-in cropper entirely.
std::string PanelDrawer::getCroppedString(const Widget& widget, float scale, const std::string& text,
                                          int maximum) const
{
    const DrawingCache* cache = fetchCache(widget);
    const Mirra::Font* font = cache ? cache->getTextFont() : nullptr;
    if (!font)
        return text;
    // The font must be at the widget's scale before it measures, as the width below is in scaled
    // units too.
    font->setBackingScaleFactor(widget.getBackingScaleFactor());
    // Rounds half away from zero: 77 at scale 1.5 is 115.5 and becomes 116.
    const int width = int(std::lroundf(float(maximum) * scale));
    if (m_fnCroppingHook)
        return m_fnCroppingHook(Vosk::CharSequence(text), *font, width);
    return m_cropper.cropString(Vosk::CharSequence(text), *font, width);
}

} // namespace Orvo::Vela
