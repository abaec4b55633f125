#pragma once
// Raster: the drawing surface of the skin-art tool. An RGBA image in premultiplied floats, shapes
// given as signed distance functions (negative inside, in pixels) and filled with one pixel of
// anti-aliasing, so edges that lie on the pixel grid stay crisp and curves are smooth. Text comes
// from FreeType; the result is written as an 8-bit, non-premultiplied RGBA PNG.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace skinart {

// A colour with straight (non-premultiplied) components 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};
// 0xAARRGGBB, with its alpha multiplied by `opacity`.
Color argb(uint32_t value, float opacity = 1.0f);
Color mix(Color a, Color b, float t);

// Signed distance of a point to a shape: negative inside.
using Shape = std::function<float(float x, float y)>;

// A box from (x0, y0) to (x1, y1) with corners of radius r.
Shape roundRect(float x0, float y0, float x1, float y1, float r);
Shape circle(float cx, float cy, float r);
// A stroke of width w from (x0, y0) to (x1, y1) with round ends.
Shape capsule(float x0, float y0, float x1, float y1, float w);
// The outline of width w centred on the shape's edge.
Shape outline(Shape s, float w);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape intersect(Shape a, Shape b);

class Image {
public:
    Image() = default;
    Image(int width, int height);

    int width() const { return m_iWidth; }
    int height() const { return m_iHeight; }

    // Paints the colour over the image where the shape covers it.
    void fill(const Shape& shape, Color color);
    // Paints a vertical gradient from `top` at y0 to `bottom` at y1 where the shape covers it.
    void fillVertical(const Shape& shape, Color top, Color bottom, float y0, float y1);
    // Paints the other image over this one at (x, y), its alpha multiplied by `opacity`.
    void draw(const Image& other, int x, int y, float opacity = 1.0f);
    // Gaussian blur of every channel.
    void blur(float sigma);
    // Multiplies every pixel's alpha (and its premultiplied colour) by `opacity`.
    void fade(float opacity);

    bool writePng(const std::string& path) const;
    // Paints the colour over one pixel with the given coverage 0..1.
    void blend(int x, int y, Color color, float coverage);

    // Premultiplied RGBA.
    float* at(int x, int y) { return &m_collPixels[(static_cast<size_t>(y) * m_iWidth + x) * 4]; }
    const float* at(int x, int y) const { return &m_collPixels[(static_cast<size_t>(y) * m_iWidth + x) * 4]; }

private:
    int m_iWidth = 0;
    int m_iHeight = 0;
    std::vector<float> m_collPixels;
};

// The frames stacked top to bottom, each as wide as the widest.
Image stackFrames(const std::vector<Image>& frames);

// A TrueType font at one pixel size.
class Font {
public:
    Font(const std::string& path, int pixelSize);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool ok() const { return m_pFace != nullptr; }
    // Advance width of the text in pixels, with `tracking` extra pixels after each glyph but the last.
    float measure(const std::string& text, float tracking = 0) const;
    // Height above the baseline of capital letters.
    float capHeight() const;
    // Draws the ASCII text with its baseline at y.
    void draw(Image& image, const std::string& text, float x, float y, Color color, float tracking = 0) const;

private:
    void* m_pLibrary = nullptr;
    void* m_pFace = nullptr;
};

} // namespace skinart
