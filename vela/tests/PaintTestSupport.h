#pragma once
// Pixel helpers of the paint tests: reading a picture's pixels, the pictures' straight-alpha
// "over" of one pixel, and a font of synthetic glyphs.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <Mirra/Picture.h>

#include "SyntheticFont.h"

namespace paint_test {

inline uint32_t pixelAt(const Orvo::Mirra::Picture& p, int x, int y)
{
    return p.getData()[x + y * p.getWidth()];
}

// The straight-alpha over of a colour onto a pixel, computed from its definition: alpha
// a = sa + (255 - sa) * da / 255 and each channel (S * sa + D * (255 - sa) * da / 255) / a, each
// division rounded to the nearest; a transparent result is 0.
inline uint32_t over(uint32_t src, uint32_t dst)
{
    const uint32_t sa = src >> 24, da = dst >> 24;
    if (sa == 255)
        return src;
    const uint32_t f = (255 - sa) * da;
    const uint32_t a = sa + (f + 127) / 255;
    if (!a)
        return 0;
    uint32_t out = std::min<uint32_t>(a, 255) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= std::min<uint32_t>(255, (s * sa + (d * f + 127) / 255 + a / 2) / a) << shift;
    }
    return out;
}

// An opaque glyph pixel of full coverage in `colour` over `dst`: the font's glyph blend.
inline uint32_t glyphOver(uint32_t colour, uint32_t dst)
{
    uint32_t out = std::min<uint32_t>(255, (dst >> 24) + 255) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((d * 1 + c * 255) >> 8) << shift;
    }
    return out;
}

// A picture of w x h pixels of one colour.
inline std::shared_ptr<Orvo::Mirra::Picture> solidPicture(int w, int h, uint32_t colour, bool alpha = true)
{
    auto p = std::make_shared<Orvo::Mirra::Picture>();
    p->setSize(w, h, true);
    p->clear(colour);
    p->setAlphaChannel(alpha);
    return p;
}

// A font named `name` whose glyph 'X' is an advance-`advance` box of full coverage, w x h, standing
// on the baseline; line height `height`, ascent `ascent`. The glyphs are put into the render cache
// of every listed scale.
inline std::unique_ptr<mirra_test::SyntheticFont> boxFont(const std::string& name, int w, int h, int height,
                                                          int ascent,
                                                          std::initializer_list<float> scales = {1.0f})
{
    auto font = std::make_unique<mirra_test::SyntheticFont>(name, 12);
    for (float scale : scales) {
        font->font.setBackingScaleFactor(scale);
        font->cache = font->font.getRenderCache();
        const int s = int(scale);
        font->with(U'X', mirra_test::glyph(w * s * 64, w * s, h * s, h * s, 0))
            .metrics(height * s, ascent * s);
    }
    font->font.setBackingScaleFactor(1.0f);
    return font;
}

} // namespace paint_test

#include <map>

#include <Vela/LazyPicture.h>
#include <Vela/StyleSheetSource.h>
#include <Vela/Widget.h>
#include <Vosk/MemoryStream.h>

namespace paint_test {

// A style-sheet source for paint tests: sheets from memory, pictures by name (the name with "@2x"
// before the extension stands for the high-density variant), and one font for every request.
class PaintSource : public Orvo::Vela::StyleSheetSource {
public:
    class SheetStream : public Orvo::Vosk::MemoryStream {
    public:
        explicit SheetStream(std::string bytes) : m_bytes(std::move(bytes))
        {
            getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, m_bytes.data(), m_bytes.size());
        }

    private:
        std::string m_bytes;
    };

    std::unique_ptr<Orvo::Vosk::Stream> openStyleSheet(const std::string& name) override
    {
        auto found = sheets.find(name);
        return found == sheets.end() ? nullptr : std::make_unique<SheetStream>(found->second);
    }
    // The picture takes the properties the sheet declared for it.
    Orvo::Vela::LazyPicture getImage(const std::string& url, const Orvo::Mirra::PictureProperties& p) override
    {
        return Orvo::Vela::LazyPicture(url,
                                       [this, url, p](float scale) -> Orvo::Vela::LazyPicture::tPicturePtr {
                                           ++lookups;
                                           auto found = pictures.find(scale == 1.0f ? url : url + "@2x");
                                           if (found == pictures.end())
                                               return nullptr;
                                           Orvo::Mirra::Picture& picture = *found->second;
                                           picture.setNumAnimations(p.m_uNumAnimations);
                                           picture.setVertResizable(p.isVertResizable());
                                           picture.setHorzResizable(p.isHorzResizable());
                                           picture.setFixedTop(p.m_iFixedTop);
                                           picture.setFixedBottom(p.m_iFixedBottom);
                                           picture.setFixedLeft(p.m_iFixedLeft);
                                           picture.setFixedRight(p.m_iFixedRight);
                                           return found->second;
                                       });
    }
    const Orvo::Mirra::Font* getFont(const Orvo::Mirra::Font::CreateData&) override { return font; }
    Orvo::Mirra::Font::CreateData getDefaultFontData() const override { return {}; }

    std::map<std::string, std::string> sheets;
    std::map<std::string, std::shared_ptr<Orvo::Mirra::Picture>> pictures;
    const Orvo::Mirra::Font* font = nullptr;
    int lookups = 0;
};

// A widget of any class name that paints through a callable.
class PaintWidget : public Orvo::Vela::Widget {
public:
    explicit PaintWidget(const std::string& className) : m_class(className) {}
    orvo::symbol getClass() const override { return m_class; }
    void onPaint(Orvo::Vela::PaintContext& context) override
    {
        if (fnPaint)
            fnPaint(*this, context);
    }

    std::function<void(PaintWidget&, Orvo::Vela::PaintContext&)> fnPaint;

private:
    orvo::symbol m_class;
};

// The dye mix of one pixel: w = mask alpha x dye alpha / 255, each channel mixed from the pixel
// toward the dye by w (divisions rounded down), alpha kept.
inline uint32_t dyed(uint32_t pixel, uint32_t dye, uint32_t maskAlpha)
{
    const uint32_t w = maskAlpha * (dye >> 24) / 255;
    uint32_t out = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t d = (pixel >> shift) & 0xFF, k = (dye >> shift) & 0xFF;
        out |= ((d * (255 - w) + k * w) / 255) << shift;
    }
    return out;
}

} // namespace paint_test
