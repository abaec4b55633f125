#pragma once
// Font: a font face at a pixel size that measures UTF-8 text and draws it into pictures.
//
// The bytes of a font come from the resource map (kind "TTFd", by resource number) or from any
// stream; a font file (a resource of the bundle's map, a stream over a file) is mapped rather than
// copied. Glyphs are rendered into 8-bit coverage bitmaps once and kept in a render cache. A font
// keeps one render cache per backing scale factor (at scale 2 it renders at twice its size), and
// render caches are shared: the font engine hands out one per (font source, pixel size, hinting)
// while some font holds it. The font source is the resource number, or the name for fonts with
// resource number 0.
//
// Layout uses glyph advances alone (no kerning, no shaping): an advance counts as its 26.6 value
// divided by 64, rounded to the nearest integer with halves to even, in measuring and in drawing.
// Positions and widths are device pixels at the current backing scale; select the scale with
// setBackingScaleFactor before measuring or drawing at another one.
//
// A font that failed to load has no render cache: it measures every glyph as missing, draws
// nothing and reports a line height of 10. Bold and italic travel in the creation record but are
// not acted on. Failures are silent.
//
// Fonts, the engine and the render caches belong to the main thread. The operations are const but
// fill the caches. A render cache keeps the engine's library and the font bytes it reads alive, so
// fonts may outlive the engine (statics destroyed at exit in any order).
#include <Vosk/CharSequence.h>
#include <Vosk/Rect.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Orvo::Vosk {
class Stream;
} // namespace Orvo::Vosk

namespace Orvo::Mirra {

class Picture;

namespace DETAIL {

class FreeType;
class FTRenderCache;
struct FTFontBytes;

// One rendered glyph.
struct FTCharBitmap {
    int advance = 0; // horizontal advance, 26.6 fixed point
    int top = 0;     // rows above the baseline
    int left = 0;    // offset of the first column from the pen position
    int width = 0;   // pixels per row
    int rows = 0;
    int pitch = 0;                 // bytes per row in coverage
    std::vector<uint8_t> coverage; // rows x pitch bytes, top row first, 0..255 per pixel
};

} // namespace DETAIL

// The process-wide font engine that serves fonts: a FreeType library and the table of every font
// source seen, whose bytes stay until the engine goes.
class FontEngine {
public:
    FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;
    ~FontEngine();

    DETAIL::FreeType* handle() const { return m_pFreeType.get(); }

private:
    std::unique_ptr<DETAIL::FreeType> m_pFreeType;
};

// The system engine, made on the first call (thread-safe) and destroyed at exit.
FontEngine& getSystemFontEngine();

class Font {
public:
    enum eFlags : uint32_t {
        kFlagBold = 0x1,      // carried, not acted on
        kFlagItalic = 0x2,    // carried, not acted on
        kFlagUnderline = 0x4, // a bar under every glyph
        kFlagHinting = 0x10,  // hinted rendering (the font's own hints, never the auto-hinter)
    };

    // Alignment bits of renderTextMultiline. Without a horizontal bit a line is centred, without a
    // vertical bit the block is; AlignLeft wins over AlignRight and AlignBottom over AlignTop.
    enum eAlignment : int {
        AlignRight = 0x1,
        AlignBottom = 0x10,
        AlignTop = 0x100,
        AlignLeft = 0x1000,
    };

    // How getCharPos treats a position inside a character; other values act as RoundDown.
    enum eRounding : int { RoundNearest = 0, RoundDown = 1, RoundUp = 2 };

    struct CreateData {
        std::string name;                   // file name; the font's identity when resourceNumber is 0
        uint32_t resourceNumber = 0;        // non-zero: resource "TTFd" with this number, its identity
        int size = 0;                       // pixel size at backing scale 1
        uint32_t flags = 0;                 // eFlags
        DETAIL::FreeType* engine = nullptr; // FontEngine::handle() of the serving engine
    };

    // An empty font: no cache, scale 1.0.
    Font();
    // An empty font, then create(data); the result is not reported.
    explicit Font(const CreateData& data);
    // An empty font, then create(stream, data).
    Font(Vosk::Stream& stream, const CreateData& data);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    // Loads resource "TTFd" number data.resourceNumber. False when the font already has a cache,
    // for resource number 0 (a font by name comes only from a stream), without an engine, when the
    // resource is missing or cannot be read whole, or when the face cannot be made.
    bool create(const CreateData& data);
    // The most a font file may hold (the fonts in use hold well under 1 MiB).
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;

    // Loads the whole content of the stream's storage (the caller keeps the stream). When the
    // font's source is already known to the engine, its first bytes are used and the stream's are
    // not. False when the font already has a cache, without an engine, when the stream cannot be
    // read whole or the face cannot be made, or when it holds more than kMaxFileBytes, which is
    // said in one line on standard error naming data.name.
    bool create(Vosk::Stream& stream, const CreateData& data);

    // Selects the render cache of `scale`, making it at lroundf(size x scale) pixels on first use;
    // on failure the font has no cache at that scale.
    void setBackingScaleFactor(float scale) const;
    float getBackingScaleFactor() const { return m_fScale; }

    // Width of the text up to `length` bytes, the first NUL or the first newline, whichever comes
    // first; a negative length measures up to the first NUL or newline. Never reads at or past
    // text + length.
    int getStringWidth(const char* text, int length) const;
    // Width of the widest '\n'-separated line; 0 for the empty string.
    int getStringWidthMultiline(const std::string& text) const;
    // Byte offset of the character boundary at pixel position x in the NUL-terminated text (which
    // ends at its first newline too): the boundary before a character that x falls into, or after
    // it with RoundUp, or with RoundNearest when x is nearer to its right edge (a tie stays before).
    int getCharPos(const char* text, int x, eRounding rounding) const;
    // Line height in pixels; 10 without a cache.
    int getCharHeight() const;

    // Draws one glyph with its pen at x and its baseline at y: the underline bar first when the
    // font underlines, then the coverage blended with the colour (0xAARRGGBB) inside the picture's
    // clip (or its whole area while clipping is off).
    void renderChar(Picture& picture, int x, int y, const DETAIL::FTCharBitmap& glyph, uint32_t colour) const;
    // Draws the lines of the text (split at '\n', no wrapping) inside rect with the alignment
    // (eAlignment bits) and `spacing` extra pixels between lines, clipped to rect and the picture's
    // clip; the picture's origin and clip are restored afterwards. Bytes behind text.size() are
    // not read.
    void renderTextMultiline(Picture& picture, const Vosk::Rect& rect, const Vosk::CharSequence& text,
                             uint32_t colour, int alignment, int spacing) const;

    bool isUnderline() const { return m_bUnderline; }
    bool isHinting() const { return m_bHinting; }
    int getSize() const { return m_iSize; }
    // The render cache of the current scale; null when there is none.
    DETAIL::FTRenderCache* getRenderCache() const;

private:
    bool allocateFont(const CreateData& data, DETAIL::FTFontBytes bytes);
    // The glyph of a code point in the current cache; null without one.
    const DETAIL::FTCharBitmap* glyphOf(DETAIL::FTRenderCache* cache, char32_t codePoint) const;

    DETAIL::FreeType* m_pEngine = nullptr;
    mutable std::map<float, std::shared_ptr<DETAIL::FTRenderCache>> m_mapCaches;
    uint32_t m_uResourceNumber = 0;
    std::string m_strName;
    int m_iSize = 0;
    mutable float m_fScale = 1.0f;
    bool m_bUnderline = false;
    bool m_bHinting = false;
};

} // namespace Orvo::Mirra
