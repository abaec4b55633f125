#pragma once
// Fonts with glyphs of known advances and coverage, for tests whose results must not depend on the
// FreeType version: a real face (the default font's file) loaded under a name of the test's own,
// whose render cache then gets the test's glyphs and metrics through the cache's test hooks.
#include <Mirra/Font.h>

#include <Vosk/MemoryStream.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Text/FTRenderCache.h"

namespace mirra_test {

using Orvo::Mirra::Font;
using Orvo::Mirra::DETAIL::FTCharBitmap;
using Orvo::Mirra::DETAIL::FTRenderCache;

// The default font's bytes, read once.
inline const std::vector<uint8_t>& defaultFontBytes()
{
    static const std::vector<uint8_t> s_bytes = [] {
        std::ifstream in(ORVO_DEFAULT_FONT, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return s_bytes;
}

// Creates `font` from the bytes under `name` (its identity in the engine).
inline bool createFromBytes(Font& font, const std::vector<uint8_t>& bytes, const std::string& name, int size,
                            uint32_t flags = 0)
{
    Orvo::Vosk::MemoryStream stream;
    stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, const_cast<uint8_t*>(bytes.data()),
                                   bytes.size());
    Font::CreateData data;
    data.name = name;
    data.size = size;
    data.flags = flags;
    data.engine = Orvo::Mirra::getSystemFontEngine().handle();
    return font.create(stream, data);
}

// A glyph of `advance` (26.6) whose bitmap is `rows` rows of `width` coverage bytes, placed with
// its top `top` rows above the baseline and `left` columns from the pen.
inline FTCharBitmap glyph(int advance, int width = 0, int rows = 0, int top = 0, int left = 0,
                          std::vector<uint8_t> coverage = {})
{
    FTCharBitmap g;
    g.advance = advance;
    g.width = width;
    g.rows = rows;
    g.pitch = width;
    g.top = top;
    g.left = left;
    g.coverage = coverage.empty() ? std::vector<uint8_t>(static_cast<size_t>(width * rows), 255) : coverage;
    return g;
}

// A font named `name` whose cache answers the given glyphs and metrics. Each test uses names of its
// own: fonts of one name, size and hinting share their cache.
struct SyntheticFont {
    Font font;
    FTRenderCache* cache = nullptr;

    explicit SyntheticFont(const std::string& name, int size = 12, uint32_t flags = 0)
    {
        if (createFromBytes(font, defaultFontBytes(), name, size, flags))
            cache = font.getRenderCache();
    }

    SyntheticFont& with(char32_t codePoint, FTCharBitmap g)
    {
        cache->testPutGlyph(codePoint, std::move(g));
        return *this;
    }
    SyntheticFont& metrics(int height, int ascent, int underlinePosition = -2, int underlineThickness = 1)
    {
        cache->testSetMetrics(height, ascent, underlinePosition, underlineThickness);
        return *this;
    }
};

} // namespace mirra_test
