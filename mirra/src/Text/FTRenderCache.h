#pragma once
// FTRenderCache: one FreeType face at one pixel size with its line metrics, its HarfBuzz font and
// the glyphs rendered so far (kept as long as the cache lives; no size limit).
//
// The cache holds the FreeType library and the font bytes its face reads from, so it may outlive
// the engine that made it. Main thread only.
#include <Mirra/Font.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct hb_font_t;

namespace Orvo::Mirra::DETAIL {

// (pixel size, hinting)
using FTSizeKey = std::pair<int, bool>;
using FTLibraryPtr = std::shared_ptr<FT_LibraryRec_>;
// The bytes a face reads from, which stay while `data` is held: a copy in memory, or the mapping
// of the font's file.
struct FTFontBytes {
    std::shared_ptr<const uint8_t> data; // the first byte, sharing the owner of all of them
    size_t size = 0;
};

class FTRenderCache {
public:
    using FacePtr = std::unique_ptr<FT_FaceRec_, void (*)(FT_FaceRec_*)>;

    // Computes the metrics from the face's design values and makes the HarfBuzz font. The face
    // has a Unicode charmap selected, its pixel size set and units per EM above 0.
    FTRenderCache(FTLibraryPtr library, FTFontBytes bytes, FacePtr face, const FTSizeKey& size);
    FTRenderCache(const FTRenderCache&) = delete;
    FTRenderCache& operator=(const FTRenderCache&) = delete;
    ~FTRenderCache();

    // The glyph of the code point, rendered on first use. When loading fails the glyph of '?' is
    // answered (and cached under '?' only); null when '?' fails too.
    const FTCharBitmap* getCharBitmap(char32_t codePoint);

    int getPixelSize() const { return m_size.first; }
    bool getHinting() const { return m_size.second; }
    int getHeight() const { return m_iHeight; }
    int getAscent() const { return m_iAscent; }
    int getUnderlinePosition() const { return m_iUnderlinePosition; }
    int getUnderlineThickness() const { return m_iUnderlineThickness; }
    size_t getGlyphCount() const { return m_mapGlyphs.size(); }
    FT_FaceRec_* getFace() const { return m_pFace.get(); }
    hb_font_t* getHarfBuzzFont() const { return m_pHarfBuzzFont; }

    // Test hooks: glyph output depends on the FreeType version, so layout and blending tests put
    // glyphs and metrics of their own into a cache, and make loading fail for chosen code points.
    void testPutGlyph(char32_t codePoint, FTCharBitmap glyph);
    void testSetMetrics(int height, int ascent, int underlinePosition, int underlineThickness);
    void testFailLoading(std::function<bool(char32_t)> fails);

private:
    // Member order is release order in reverse: the HarfBuzz font, the face, the bytes, the library.
    FTLibraryPtr m_pLibrary;
    FTFontBytes m_bytes;
    FacePtr m_pFace;
    hb_font_t* m_pHarfBuzzFont = nullptr;
    FTSizeKey m_size;
    int m_iHeight = 0;
    int m_iAscent = 0;
    int m_iUnderlinePosition = 0;
    int m_iUnderlineThickness = 0;
    std::unordered_map<char32_t, FTCharBitmap> m_mapGlyphs;
    std::function<bool(char32_t)> m_fnTestLoadFails;
};

} // namespace Orvo::Mirra::DETAIL
