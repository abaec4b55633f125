/*
 * Scales a face's line metrics to pixels and renders its glyphs on demand into a map from code
 * point to grey coverage. Lookups try the map first, then FreeType, then the same two steps for
 * '?'. The test hooks write the same map and metrics that normal calls read, so what they set is
 * answered like rendered data.
 */
#include "Text/FTRenderCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <cstring>

namespace Orvo::Mirra::DETAIL {

FTRenderCache::FTRenderCache(FTLibraryPtr library, FTFontBytes bytes, FacePtr face, const FTSizeKey& size)
    : m_pLibrary(std::move(library)), m_bytes(std::move(bytes)), m_pFace(std::move(face)), m_size(size)
{
    const FT_Face f = m_pFace.get();
    const double s = size.first;
    const double u = f->units_per_EM;
    // Design units become pixels as value * s / u. With s = 16, u = 2048, yMax = 1900 and yMin =
    // -500 the height is 18.75, rounded to 19, and the ascent 14.84, rounded to 15.
    m_iHeight = static_cast<int>(std::lround((f->bbox.yMax - f->bbox.yMin) * s / u));
    m_iAscent = static_cast<int>(std::lround(f->bbox.yMax * s / u));
    m_iUnderlinePosition = static_cast<int>(std::lround(f->underline_position * s / u));
    // Rounded up so that a thin line still shows: 50 units at that size are 0.39 pixels and become
    // 1.
    m_iUnderlineThickness = static_cast<int>(std::ceil(f->underline_thickness * s / u));
    // The underline starts ascent - position rows below the top of the line. With height 19,
    // ascent 15 and position -4 that is row 19, just outside, so the line grows by a row.
    if (m_iAscent - m_iUnderlinePosition >= m_iHeight)
        ++m_iHeight;
    m_pHarfBuzzFont = hb_ft_font_create_referenced(f);
}

FTRenderCache::~FTRenderCache()
{
    // Runs before the members are released, so the font gives back its reference to the face
    // first.
    if (m_pHarfBuzzFont)
        hb_font_destroy(m_pHarfBuzzFont);
}

const FTCharBitmap* FTRenderCache::getCharBitmap(char32_t codePoint)
{
    // Runs at most twice, the second time for '?'. A code point that failed gets no entry, so the
    // next request for it tries to load it again.
    for (;;) {
        auto found = m_mapGlyphs.find(codePoint);
        if (found != m_mapGlyphs.end())
            return &found->second;

        // Outlines only: an embedded strike may be 1-bit (or colour), not the 8-bit grey coverage
        // the cache holds.
        const FT_Int32 flags =
            FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | (m_size.second ? FT_LOAD_NO_AUTOHINT : FT_LOAD_NO_HINTING);
        const bool failed = (m_fnTestLoadFails && m_fnTestLoadFails(codePoint)) ||
                            FT_Load_Char(m_pFace.get(), codePoint, flags) != 0;
        if (!failed) {
            const FT_GlyphSlot slot = m_pFace->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            FTCharBitmap glyph;
            // Stays in FreeType's 26.6 fixed point, 64 units to the pixel.
            glyph.advance = static_cast<int>(slot->advance.x);
            glyph.top = slot->bitmap_top;
            glyph.left = slot->bitmap_left;
            // Anything but 8-bit grey keeps its advance and draws nothing. The rows are copied
            // top row first, `width` bytes each, whatever FreeType's pitch and its sign.
            const size_t rowBytes = static_cast<size_t>(std::abs(bitmap.pitch));
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256 && bitmap.buffer &&
                bitmap.width > 0 && bitmap.rows > 0 && bitmap.width <= rowBytes) {
                glyph.width = static_cast<int>(bitmap.width);
                glyph.rows = static_cast<int>(bitmap.rows);
                glyph.pitch = glyph.width;
                glyph.coverage.resize(static_cast<size_t>(glyph.width) * bitmap.rows);
                for (unsigned row = 0; row < bitmap.rows; ++row) {
                    // With a negative pitch the bottom row is stored first, so of three rows the
                    // top one comes from stored row 2.
                    const unsigned from = bitmap.pitch < 0 ? bitmap.rows - 1 - row : row;
                    std::memcpy(glyph.coverage.data() + static_cast<size_t>(row) * bitmap.width,
                                bitmap.buffer + static_cast<size_t>(from) * rowBytes, bitmap.width);
                }
            }
            // The pointer survives later insertions, since an unordered_map does not move its
            // elements when it grows.
            return &m_mapGlyphs.emplace(codePoint, std::move(glyph)).first->second;
        }
        if (codePoint == U'?')
            return nullptr;
        codePoint = U'?';
    }
}

void FTRenderCache::testPutGlyph(char32_t codePoint, FTCharBitmap glyph)
{
    m_mapGlyphs[codePoint] = std::move(glyph);
}

void FTRenderCache::testSetMetrics(int height, int ascent, int underlinePosition, int underlineThickness)
{
    m_iHeight = height;
    m_iAscent = ascent;
    m_iUnderlinePosition = underlinePosition;
    m_iUnderlineThickness = underlineThickness;
}

void FTRenderCache::testFailLoading(std::function<bool(char32_t)> fails)
{
    m_fnTestLoadFails = std::move(fails);
}

} // namespace Orvo::Mirra::DETAIL
