// libFuzzer harness of skin fonts through the render cache: the input is a font file, loaded as a
// skin font is, at a few sizes with and without hinting; every glyph the cache answers must hold
// rows x pitch coverage bytes of at least its width, and a label is drawn with it into a small
// picture. Each input gets a font engine of its own, so nothing is kept between inputs. Build with
// clang and -DORVO_FUZZ=ON, best with AddressSanitizer, then run:
//   orvo_font_fuzz -max_len=65536 <corpus folder>
// (seed the corpus with small TrueType and OpenType files, such as the skin's fonts and
// mirra/tests/fonts/mono-strike.ttf).
#include <Mirra/Font.h>
#include <Mirra/Picture.h>

#include <Vosk/MemoryStream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Text/FTRenderCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Orvo::Mirra::Font;
    Orvo::Mirra::FontEngine engine;
    static const char32_t codePoints[] = {U'H', U'g', U' ', U'?', U'\u00e9', U'\u20ac', U'\U0010FFFD', 0};
    for (const int pixels : {1, 10, 13, 40}) {
        for (const uint32_t flags : {0u, uint32_t(Font::kFlagHinting)}) {
            Orvo::Vosk::MemoryStream stream;
            stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, const_cast<uint8_t*>(data),
                                           size);
            Font::CreateData create;
            create.name = "fuzz";
            create.size = pixels;
            create.flags = flags;
            create.engine = engine.handle();
            Font font;
            if (!font.create(stream, create))
                return 0;
            Orvo::Mirra::DETAIL::FTRenderCache* cache = font.getRenderCache();
            if (!cache)
                return 0;
            volatile unsigned sum = 0;
            for (const char32_t c : codePoints) {
                const Orvo::Mirra::DETAIL::FTCharBitmap* glyph = cache->getCharBitmap(c);
                if (!glyph)
                    continue;
                if (glyph->width < 0 || glyph->rows < 0 || glyph->pitch < glyph->width ||
                    glyph->coverage.size() !=
                        static_cast<size_t>(glyph->rows) * static_cast<size_t>(glyph->pitch))
                    std::abort(); // the cache holds 8-bit coverage, rows x pitch bytes
                for (const uint8_t value : glyph->coverage)
                    sum = sum + value; // every byte is read, so a short buffer shows
            }
            Orvo::Mirra::Picture picture;
            picture.setSize(64, 32, false);
            font.renderTextMultiline(picture, {0, 0, 64, 32}, "Hg \u00e9\u20ac?", 0xFFFFFFFF, 0, 0);
            (void)font.getStringWidth("Hg", -1);
        }
    }
    return 0;
}
