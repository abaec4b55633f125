// Drawing text: the glyph blend and multi-line layout in a rectangle.
#include <Mirra/Font.h>
#include <Mirra/Picture.h>

#include <algorithm>

#include "Graphics/ClipScope.h"
#include "Text/FTRenderCache.h"
#include "Text/Utf8Step.h"

namespace Orvo::Mirra {

namespace {

uint32_t channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFFu;
}

} // namespace

// x is the pen position and y the baseline. The underline comes first, so the glyph is drawn over
// it and a space, which has no bitmap, is underlined too. It spans the rounded advance, so the
// lines of neighbouring characters join.
void Font::renderChar(Picture& picture, int x, int y, const DETAIL::FTCharBitmap& glyph,
                      uint32_t colour) const
{
    if (m_bUnderline) {
        if (const DETAIL::FTRenderCache* cache = getRenderCache()) {
            // The position is negative below the baseline.
            picture.fillArea(x, y - cache->getUnderlinePosition(), DETAIL::roundAdvance(glyph.advance),
                             cache->getUnderlineThickness(), colour);
        }
    }
    if (glyph.rows <= 0 || glyph.width <= 0)
        return;
    const Vosk::Point& origin = picture.getOrigin();
    // Both forms are relative to the picture's origin: without clipping, a width of 100 and
    // origin.x = 10 give columns -10 to 90.
    const Vosk::Rect bounds =
        picture.isClipping()
            ? picture.getClipRect()
            : Vosk::Rect{-origin.x, -origin.y, picture.getWidth() - origin.x, picture.getHeight() - origin.y};
    if (bounds.isEmpty() || !picture.getData())
        return;
    const int left = x + glyph.left;
    const int top = y - glyph.top;
    // The bitmap's rows and columns that fall inside the bounds.
    const int firstColumn = std::max(0, bounds.left - left);
    // With left = -3, a bound at 0 and width 8, columns 3 to 7 are drawn. For a glyph wholly
    // outside, the end does not exceed the first index and the loops do not run.
    const int endColumn = std::min(glyph.width, bounds.right - left);
    const int firstRow = std::max(0, bounds.top - top);
    const int endRow = std::min(glyph.rows, bounds.bottom - top);
    const uint32_t ca = colour >> 24;
    const uint32_t cr = channel(colour, 16);
    const uint32_t cg = channel(colour, 8);
    const uint32_t cb = channel(colour, 0);
    uint32_t* pixels = picture.getData();
    const int stride = picture.getWidth();
    for (int r = firstRow; r < endRow; ++r) {
        const uint8_t* coverage = glyph.coverage.data() + static_cast<ptrdiff_t>(r) * glyph.pitch;
        // Adding the origin turns drawing coordinates back into an index from the first pixel.
        uint32_t* row = pixels + static_cast<ptrdiff_t>(top + r + origin.y) * stride + (left + origin.x);
        for (int i = firstColumn; i < endColumn; ++i) {
            const uint32_t a = coverage[i] * ca;
            // Below 255 the weight would be 0, which leaves the pixel unchanged.
            if (a <= 254)
                continue;
            const uint32_t w = a / 255;
            const uint32_t d = row[i];
            // The weights add up to 256, so a pixel that already has the text colour keeps it.
            // With d = 100, cr = 200 and w = 128 the result is 38400 >> 8 = 150.
            const uint32_t red = (channel(d, 16) * (256 - w) + cr * w) >> 8;
            const uint32_t green = (channel(d, 8) * (256 - w) + cg * w) >> 8;
            const uint32_t blue = (channel(d, 0) * (256 - w) + cb * w) >> 8;
            // Alpha grows by the weight and stops at 255, so text also shows on a transparent
            // picture.
            const uint32_t alpha = std::min<uint32_t>(255, channel(d, 24) + w);
            row[i] = alpha << 24 | red << 16 | green << 8 | blue;
        }
    }
}

void Font::renderTextMultiline(Picture& picture, const Vosk::Rect& rect, const Vosk::CharSequence& text,
                               uint32_t colour, int alignment, int spacing) const
{
    DETAIL::FTRenderCache* cache = getRenderCache();
    if (!cache || text.empty() || text.data()[0] == '\0' || rect.isEmpty())
        return;

    const DETAIL::ClipScope clip(picture, rect);

    const char* p = text.data();
    const char* const end = p + text.size();
    const int lines = 1 + static_cast<int>(std::count(p, end, '\n'));
    const int lineHeight = cache->getHeight();
    const int ascent = cache->getAscent();
    const int total = lines * lineHeight + (lines - 1) * spacing;
    // y is the first line's baseline. For a rectangle from 0 to 50, two lines of 19, spacing 2 and
    // ascent 15, the total is 40: top gives 15, centre 20 and bottom 25. Bottom wins if both flags
    // are set.
    int y;
    if (alignment & AlignBottom)
        y = rect.bottom - total + ascent;
    else if (alignment & AlignTop)
        y = rect.top + ascent;
    else
        y = rect.top + ascent + (rect.bottom - rect.top - total) / 2;
    if (y > rect.bottom)
        return;

    const int available = rect.right - rect.left;
    for (;;) {
        // A line too far above the rectangle is still decoded, to find its newline, but not drawn.
        const bool drawn = y + lineHeight >= rect.top;
        int x = rect.left;
        if (drawn && !(alignment & AlignLeft)) {
            int sum = 0;
            // Measures with its own pointer, so p stays at the start of the line. It stops once
            // the line fills the width; such a line starts at the left edge.
            for (const char* q = p; q < end && sum < available;) {
                const char32_t codePoint = DETAIL::nextCodePoint(q, end);
                if (codePoint == U'\n')
                    break;
                if (const DETAIL::FTCharBitmap* glyph = cache->getCharBitmap(codePoint))
                    sum += DETAIL::roundAdvance(glyph->advance);
            }
            if (sum < available) {
                const int spare = available - sum;
                // When centring, an odd spare pixel goes to the left: 5 spare pixels shift the
                // line by 3.
                x += (alignment & AlignRight) ? spare : (spare + 1) / 2;
            }
        }
        bool newline = false;
        while (p < end) {
            const char32_t codePoint = DETAIL::nextCodePoint(p, end);
            if (codePoint == U'\n') {
                newline = true;
                break;
            }
            // Goes on rather than leaving the loop, because p must still reach the newline for the
            // next line to start in the right place.
            if (!drawn || x >= rect.right)
                continue;
            if (const DETAIL::FTCharBitmap* glyph = cache->getCharBitmap(codePoint)) {
                renderChar(picture, x, y, *glyph, colour);
                x += DETAIL::roundAdvance(glyph->advance);
            }
        }
        if (!newline)
            return;
        y += lineHeight + spacing;
        // After a final newline nothing is left to draw, though the empty line was counted in the
        // total height.
        if (p >= end || y > rect.bottom)
            return;
    }
}

} // namespace Orvo::Mirra
