// Text with the default font: cached glyph look-ups, a cold first render, a three-line label and
// string widths. Baselines in the same run: decoding the label's UTF-8 alone, and clearing the
// label's picture.
#include <Mirra/Font.h>
#include <Mirra/Picture.h>

#include <Vosk/MemoryStream.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Text/FTRenderCache.h"
#include "Text/Utf8Step.h"

namespace {

using Orvo::Mirra::Font;
using Orvo::Mirra::Picture;

const char* const kLabel = "Eingangsempfindlichkeit Kanal A: Phono ✓"; // 40 characters
const char* const kThreeLines = "Channel A\nPhono · Direct Thru\nMulticore Cable";

const std::vector<uint8_t>& fontBytes()
{
    static const std::vector<uint8_t> s_bytes = [] {
        std::ifstream in(ORVO_DEFAULT_FONT, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return s_bytes;
}

bool createFont(Font& font, int size)
{
    Orvo::Vosk::MemoryStream stream;
    stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead,
                                   const_cast<uint8_t*>(fontBytes().data()), fontBytes().size());
    Font::CreateData data;
    data.name = "TextBench";
    data.size = size;
    data.engine = Orvo::Mirra::getSystemFontEngine().handle();
    return font.create(stream, data);
}

std::vector<char32_t> codePoints(const char* text)
{
    std::vector<char32_t> points;
    const char* end = text + std::strlen(text);
    for (const char* p = text; p < end;)
        points.push_back(Orvo::Mirra::DETAIL::nextCodePoint(p, end));
    return points;
}

void BM_TextBaselineDecodeLabel(benchmark::State& state)
{
    const char* end = kLabel + std::strlen(kLabel);
    for (auto _ : state) {
        char32_t sum = 0;
        for (const char* p = kLabel; p < end;)
            sum += Orvo::Mirra::DETAIL::nextCodePoint(p, end);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TextBaselineDecodeLabel);

void BM_TextGlyphLookupCached(benchmark::State& state)
{
    Font font;
    createFont(font, 12);
    Orvo::Mirra::DETAIL::FTRenderCache* cache = font.getRenderCache();
    const std::vector<char32_t> points = codePoints(kLabel);
    for (char32_t c : points)
        cache->getCharBitmap(c);
    for (auto _ : state) {
        for (char32_t c : points)
            benchmark::DoNotOptimize(cache->getCharBitmap(c));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_TextGlyphLookupCached);

void BM_TextStringWidth(benchmark::State& state)
{
    Font font;
    createFont(font, 12);
    font.getStringWidth(kLabel, -1);
    for (auto _ : state)
        benchmark::DoNotOptimize(font.getStringWidth(kLabel, -1));
}
BENCHMARK(BM_TextStringWidth);

Picture& labelPicture()
{
    static Picture s_picture;
    if (!s_picture.getData())
        s_picture.setSize(300, 60, false);
    return s_picture;
}

void BM_TextBaselineClearPicture(benchmark::State& state)
{
    Picture& picture = labelPicture();
    for (auto _ : state) {
        std::fill(picture.getData(), picture.getData() + 300 * 60, 0u);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextBaselineClearPicture);

void BM_TextRenderThreeLines(benchmark::State& state)
{
    Font font;
    createFont(font, 12);
    Picture& picture = labelPicture();
    font.renderTextMultiline(picture, {0, 0, 300, 60}, kThreeLines, 0xFFFFFFFF, 0, 0);
    for (auto _ : state) {
        font.renderTextMultiline(picture, {0, 0, 300, 60}, kThreeLines, 0xFFFFFFFF, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextRenderThreeLines);

// A new face and glyph cache each time: the first render of a label after the font is made.
void BM_TextColdFirstRender(benchmark::State& state)
{
    Picture& picture = labelPicture();
    for (auto _ : state) {
        Font font;
        createFont(font, 12);
        font.renderTextMultiline(picture, {0, 0, 300, 60}, kLabel, 0xFFFFFFFF, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextColdFirstRender);

} // namespace
