#include "PictureFiles.h"

#include <Vosk/MemoryStream.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <map>
#include <stdexcept>

namespace PictureFiles {

namespace {

uint8_t red(uint32_t c) { return uint8_t(c >> 16); }
uint8_t green(uint32_t c) { return uint8_t(c >> 8); }
uint8_t blue(uint32_t c) { return uint8_t(c); }
uint8_t alpha(uint32_t c) { return uint8_t(c >> 24); }

// ---- PNG ----

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// Packs samples of `depth` bits (8-bit values scaled down), most significant first.
class RowPacker {
public:
    RowPacker(Bytes& row, int depth) : m_row(row), m_depth(depth) {}
    void put(unsigned value8)
    {
        if (m_depth == 16) {
            const unsigned v = value8 * 257u;
            m_row.push_back(uint8_t(v >> 8));
            m_row.push_back(uint8_t(v));
        } else if (m_depth == 8) {
            m_row.push_back(uint8_t(value8));
        } else {
            putBits(value8 >> (8 - m_depth));
        }
    }
    void putBits(unsigned bits)
    {
        if (m_used == 0)
            m_row.push_back(0);
        m_row.back() = uint8_t(m_row.back() | bits << (8 - m_depth - m_used));
        m_used = (m_used + m_depth) % 8;
    }

private:
    Bytes& m_row;
    int m_depth;
    int m_used = 0;
};

unsigned scaled(unsigned value8, int depth)
{
    return depth == 16 ? value8 * 257u : value8 >> (8 - std::min(depth, 8));
}

// The libpng calls, in a frame without destructors for libpng's long jump.
bool encodePNG(png_structp png, png_infop info, Bytes* out, const Pixels* pixels, const PngOptions* options,
               png_colorp palette, int paletteSize, png_bytep paletteAlpha, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendBytes, noFlush);
    png_set_IHDR(png, info, png_uint_32(pixels->width), png_uint_32(pixels->height), options->bitDepth,
                 options->colourType, options->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (options->colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, paletteSize);
        if (paletteAlpha)
            png_set_tRNS(png, info, paletteAlpha, paletteSize, nullptr);
    }
    if (options->keyed) {
        png_color_16 key{};
        key.gray = png_uint_16(scaled(red(options->keyColour), options->bitDepth));
        key.red = png_uint_16(scaled(red(options->keyColour), options->bitDepth));
        key.green = png_uint_16(scaled(green(options->keyColour), options->bitDepth));
        key.blue = png_uint_16(scaled(blue(options->keyColour), options->bitDepth));
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool readBytes(Orvo::Mirra::Picture& picture, Reader reader, const Bytes& file, bool detectAlpha)
{
    Orvo::Vosk::MemoryStream stream;
    stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, const_cast<uint8_t*>(file.data()), file.size());
    return (picture.*reader)(stream, Orvo::Mirra::PictureProperties::eOrientationVertical, detectAlpha);
}

Pixels pixelsOf(const Orvo::Mirra::Picture& picture)
{
    Pixels p{picture.getWidth(), picture.getHeight(), {}};
    const uint32_t* data = picture.getData();
    p.argb.assign(data, data + size_t(p.width) * size_t(p.height));
    return p;
}

Bytes writePNG(const Pixels& pixels, const PngOptions& options)
{
    // Palette entries in order of first appearance.
    std::map<uint32_t, unsigned> index;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    bool translucent = false;
    if (options.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (uint32_t c : pixels.argb)
            if (index.emplace(c, unsigned(palette.size())).second) {
                palette.push_back(png_color{red(c), green(c), blue(c)});
                paletteAlpha.push_back(alpha(c));
                translucent = translucent || alpha(c) != 0xFF;
            }
    }
    std::vector<Bytes> rowBytes(size_t(pixels.height));
    std::vector<png_bytep> rows;
    for (int y = 0; y < pixels.height; ++y) {
        Bytes& row = rowBytes[size_t(y)];
        RowPacker pack(row, options.bitDepth);
        for (int x = 0; x < pixels.width; ++x) {
            const uint32_t c = pixels.at(x, y);
            switch (options.colourType) {
            case PNG_COLOR_TYPE_GRAY:
                pack.put(red(c));
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                pack.put(red(c));
                pack.put(alpha(c));
                break;
            case PNG_COLOR_TYPE_RGB:
                pack.put(red(c));
                pack.put(green(c));
                pack.put(blue(c));
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                pack.put(red(c));
                pack.put(green(c));
                pack.put(blue(c));
                pack.put(alpha(c));
                break;
            case PNG_COLOR_TYPE_PALETTE:
                if (options.bitDepth == 8)
                    row.push_back(uint8_t(index[c]));
                else
                    pack.putBits(index[c]);
                break;
            }
        }
        rows.push_back(row.data());
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = encodePNG(png, info, &out, &pixels, &options, palette.data(), int(palette.size()),
                              translucent ? paletteAlpha.data() : nullptr, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok)
        throw std::runtime_error("PNG encoding failed");
    return out;
}

} // namespace PictureFiles
