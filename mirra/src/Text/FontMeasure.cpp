// Text measurement: widths, character positions and the line height.
#include <Mirra/Font.h>

#include <algorithm>
#include <cstring>

#include "Text/FTRenderCache.h"
#include "Text/Utf8Step.h"

namespace Orvo::Mirra {

namespace {

constexpr int kHeightWithoutCache = 10;

} // namespace

// A negative length means that the text ends at its NUL. Each advance is rounded before it is
// added, as in drawing, so the width matches the steps of the pen. A character without a glyph
// adds nothing.
int Font::getStringWidth(const char* text, int length) const
{
    if (length == 0 || !text)
        return 0;
    const char* end = length < 0 ? text + std::strlen(text) : text + length;
    DETAIL::FTRenderCache* cache = getRenderCache();
    int width = 0;
    for (const char* p = text; p < end;) {
        const char32_t codePoint = DETAIL::nextCodePoint(p, end);
        if (codePoint == 0 || codePoint == U'\n')
            break;
        if (const DETAIL::FTCharBitmap* glyph = glyphOf(cache, codePoint))
            width += DETAIL::roundAdvance(glyph->advance);
    }
    return width;
}

// An empty line passes length 0, not a negative one, and so measures 0; this also covers the part
// after a final newline.
int Font::getStringWidthMultiline(const std::string& text) const
{
    int widest = 0;
    size_t start = 0;
    for (;;) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string::npos ? text.size() : newline;
        // Each line is measured up to its newline, or to the end or a NUL for the last one.
        widest = std::max(widest, getStringWidth(text.data() + start, static_cast<int>(end - start)));
        if (newline == std::string::npos)
            return widest;
        start = newline + 1;
    }
}

// Returns a byte offset, not a count of characters. At the top of the loop left <= x holds. With
// two advances of 10, x = 14 lies in the second character: RoundNearest compares 6 with 4 and
// stays before it, while x = 16 goes past it and the tie at 15 stays before.
int Font::getCharPos(const char* text, int x, eRounding rounding) const
{
    if (x <= 0 || !text)
        return 0;
    const char* end = text + std::strlen(text);
    DETAIL::FTRenderCache* cache = getRenderCache();
    int left = 0;
    const char* p = text;
    while (p < end) {
        const char* next = p;
        const char32_t codePoint = DETAIL::nextCodePoint(next, end);
        // A position beyond the first line's end is the one just before its newline.
        if (codePoint == U'\n')
            break;
        const DETAIL::FTCharBitmap* glyph = glyphOf(cache, codePoint);
        const int right = left + (glyph ? DETAIL::roundAdvance(glyph->advance) : 0);
        if (right <= x) {
            p = next;
            left = right;
            continue;
        }
        // x at the character's left edge is the boundary before it, in every rounding.
        if ((rounding == RoundUp && x > left) || (rounding == RoundNearest && right - x < x - left))
            p = next;
        break;
    }
    return static_cast<int>(p - text);
}

int Font::getCharHeight() const
{
    DETAIL::FTRenderCache* cache = getRenderCache();
    // There is no cache before the font is created, or when none could be made for the current
    // scale.
    return cache ? cache->getHeight() : kHeightWithoutCache;
}

} // namespace Orvo::Mirra
