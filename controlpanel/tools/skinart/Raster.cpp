/*
 * Renders anti-aliased shapes, blurred layers and text into premultiplied float pixels and encodes
 * them as PNG. A Shape is a closure over its own copies of its parameters, so shapes nest freely;
 * the fills sample it at pixel centres, turn distance into coverage and hand that to blend, which
 * Font::draw feeds with FreeType's glyph bitmaps instead. Premultiplication lets draw, blur and
 * fade treat colour and alpha alike, and writePng divides the alpha back out at the end. Paint
 * goes over what is already there, so the order of calls decides the picture.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

namespace skinart {

Color argb(uint32_t value, float opacity)
{
    // Color is straight, so opacity scales the alpha alone: 0xFFFFFFFF at 0.45 stays pure white
    // with a = 0.45.
    return Color{((value >> 16) & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f, (value & 0xFF) / 255.0f,
                 ((value >> 24) & 0xFF) / 255.0f * opacity};
}

Color mix(Color a, Color b, float t)
{
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Shape roundRect(float x0, float y0, float x1, float y1, float r)
{
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    return [=](float x, float y) {
        // The absolute values fold the four corners into one, and q is measured from that corner's
        // arc centre. For a 34 by 18 box with r = 9, the point (17, 0) gives q = (-8, 9) and a
        // distance of 9 + 0 - 9 = 0, on the edge.
        const float qx = std::fabs(x - cx) - hx + r, qy = std::fabs(y - cy) - hy + r;
        const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        // Inside the arc centres the root is zero, and the larger negative q supplies the distance
        // to the nearest side.
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

Shape circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Shape capsule(float x0, float y0, float x1, float y1, float w)
{
    return [=](float x, float y) {
        const float px = x - x0, py = y - y0, dx = x1 - x0, dy = y1 - y0;
        const float len2 = dx * dx + dy * dy;
        // Clamping to the segment's ends makes them round; a zero-length segment becomes a dot of
        // diameter w instead of dividing by zero.
        const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
        return std::hypot(px - dx * t, py - dy * t) - w / 2;
    };
}

Shape outline(Shape s, float w)
{
    // A 1-pixel outline of an edge at x = 0.5 fills exactly column 0: its centre gives -0.5, the
    // next column's gives 0.5.
    return [=](float x, float y) { return std::fabs(s(x, y)) - w / 2; };
}

Shape unite(Shape a, Shape b)
{
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Shape subtract(Shape a, Shape b)
{
    // Negating b swaps its inside and outside, so this is a intersected with everything that is
    // not b.
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Shape intersect(Shape a, Shape b)
{
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Image::Image(int width, int height)
    : m_iWidth(width), m_iHeight(height), m_collPixels(static_cast<size_t>(width) * height * 4, 0.0f)
{
}

void Image::blend(int x, int y, Color c, float coverage)
{
    // The straight colour is premultiplied here. Neither x nor y is checked, so callers must keep
    // them inside the image.
    const float a = c.a * coverage;
    if (a <= 0)
        return;
    float* p = at(x, y);
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

// Coverage of the pixel centred at (x, y): a linear ramp one pixel wide across the edge.
static float coverage(const Shape& shape, float x, float y)
{
    // An edge on the pixel grid lies 0.5 from the nearest centres, giving coverage 1 on one side
    // and 0 on the other; a centre right on the edge gets 0.5.
    return std::clamp(0.5f - shape(x, y), 0.0f, 1.0f);
}

void Image::fill(const Shape& shape, Color color)
{
    for (int y = 0; y < m_iHeight; ++y)
        for (int x = 0; x < m_iWidth; ++x)
            blend(x, y, color, coverage(shape, x + 0.5f, y + 0.5f));
}

void Image::fillVertical(const Shape& shape, Color top, Color bottom, float y0, float y1)
{
    for (int y = 0; y < m_iHeight; ++y) {
        // Rows outside y0..y1 take the end colours, and an empty range paints `top` throughout.
        const float t = y1 > y0 ? std::clamp((y + 0.5f - y0) / (y1 - y0), 0.0f, 1.0f) : 0.0f;
        const Color c = mix(top, bottom, t);
        for (int x = 0; x < m_iWidth; ++x)
            blend(x, y, c, coverage(shape, x + 0.5f, y + 0.5f));
    }
}

void Image::draw(const Image& other, int ox, int oy, float opacity)
{
    for (int y = 0; y < other.m_iHeight; ++y) {
        for (int x = 0; x < other.m_iWidth; ++x) {
            const int tx = x + ox, ty = y + oy;
            if (tx < 0 || ty < 0 || tx >= m_iWidth || ty >= m_iHeight)
                continue;
            const float* s = other.at(x, y);
            float* d = at(tx, ty);
            // The source colour already contains its alpha, so it is scaled by opacity only;
            // multiplying by `a` would darken soft edges.
            const float a = s[3] * opacity;
            for (int i = 0; i < 3; ++i)
                d[i] = s[i] * opacity + d[i] * (1 - a);
            d[3] = a + d[3] * (1 - a);
        }
    }
}

void Image::blur(float sigma)
{
    // Three sigmas hold nearly all of the bell: sigma 5 gives radius 15 and 31 weights. Sigma must
    // be above zero, as the exponent divides by it.
    const int radius = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
    // Weights summing to 1 keep flat areas at their original strength.
    for (float& k : kernel)
        k /= sum;
    std::vector<float> pass(m_collPixels.size(), 0.0f);
    auto run = [&](const std::vector<float>& from, std::vector<float>& to, int dx, int dy) {
        for (int y = 0; y < m_iHeight; ++y)
            for (int x = 0; x < m_iWidth; ++x)
                for (int c = 0; c < 4; ++c) {
                    float v = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        const int sx = x + i * dx, sy = y + i * dy;
                        // Samples beyond the border count as transparent, so content touching the
                        // border fades there.
                        if (sx >= 0 && sy >= 0 && sx < m_iWidth && sy < m_iHeight)
                            v += from[(static_cast<size_t>(sy) * m_iWidth + sx) * 4 + c] * kernel[i + radius];
                    }
                    to[(static_cast<size_t>(y) * m_iWidth + x) * 4 + c] = v;
                }
    };
    // A Gaussian is separable: a row pass then a column pass equal the full square, with 62 reads
    // instead of 961 per value at sigma 5. Each pass needs a separate target because it reads
    // neighbours' old values.
    run(m_collPixels, pass, 1, 0);
    run(pass, m_collPixels, 0, 1);
}

void Image::fade(float opacity)
{
    for (float& v : m_collPixels)
        v *= opacity;
}

bool Image::writePng(const std::string& path) const
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, so a failure in a later png call also ends in
    // this cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, m_iWidth, m_iHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(m_iWidth) * 4);
    for (int y = 0; y < m_iHeight; ++y) {
        for (int x = 0; x < m_iWidth; ++x) {
            const float* p = at(x, y);
            const float a = std::clamp(p[3], 0.0f, 1.0f);
            // Undoes the premultiplication: white at half alpha is stored as 0.5 and written as
            // 255 with alpha 128. Fully transparent pixels become black, avoiding a division by
            // zero.
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] =
                    static_cast<png_byte>(a > 0 ? std::lround(std::clamp(p[c] / a, 0.0f, 1.0f) * 255.0f) : 0);
            row[x * 4 + 3] = static_cast<png_byte>(std::lround(a * 255.0f));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a late write error still returns false.
    return std::fclose(file) == 0;
}

Image stackFrames(const std::vector<Image>& frames)
{
    int width = 0, height = 0;
    for (const Image& f : frames) {
        width = std::max(width, f.width());
        height += f.height();
    }
    // Starts transparent, so narrower frames keep an empty margin on their right.
    Image strip(width, height);
    int y = 0;
    for (const Image& f : frames) {
        strip.draw(f, 0, y);
        y += f.height();
    }
    return strip;
}

Font::Font(const std::string& path, int pixelSize)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    // Stored before the face is opened, so the destructor releases the library even when loading
    // fails and ok() is false.
    m_pLibrary = library;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0)
        return;
    m_pFace = face;
}

Font::~Font()
{
    // The face goes first, since closing the library destroys its faces too.
    if (m_pFace)
        FT_Done_Face(static_cast<FT_Face>(m_pFace));
    if (m_pLibrary)
        FT_Done_FreeType(static_cast<FT_Library>(m_pLibrary));
}

float Font::measure(const std::string& text, float tracking) const
{
    FT_Face face = static_cast<FT_Face>(m_pFace);
    float width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Advances are in 1/64 pixel. The hinting target matches the one in draw, so measured and
        // drawn widths agree.
        if (FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_TARGET_LIGHT) == 0)
            width += face->glyph->advance.x / 64.0f;
        if (i + 1 < text.size())
            width += tracking;
    }
    return width;
}

float Font::capHeight() const
{
    FT_Face face = static_cast<FT_Face>(m_pFace);
    if (FT_Load_Char(face, 'H', FT_LOAD_TARGET_LIGHT) != 0)
        return 0;
    return face->glyph->metrics.horiBearingY / 64.0f;
}

void Font::draw(Image& image, const std::string& text, float x, float y, Color color, float tracking) const
{
    FT_Face face = static_cast<FT_Face>(m_pFace);
    const int baseline = static_cast<int>(std::lround(y));
    for (char ch : text) {
        if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        // bitmap_top counts upwards from the baseline while image rows grow downwards. Rounding
        // happens per glyph and x keeps its fraction, so errors do not add up.
        const int left = static_cast<int>(std::lround(x)) + g->bitmap_left, top = baseline - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
                // Clips text that overhangs the image, which blend does not do.
                if (px >= 0 && py >= 0 && px < image.width() && py < image.height())
                    image.blend(px, py, color, g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f);
            }
        x += g->advance.x / 64.0f + tracking;
    }
}

} // namespace skinart
