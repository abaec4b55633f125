// Picture::readPNG: PNG files through libpng, reading from the stream in libpng's read callback.
//
// libpng reports errors by a long jump back to the setjmp of the call that started the work. The
// functions that call libpng (startPNG, finishPNG) therefore hold only plain values, and every
// object with a destructor lives in readPNG, which no jump leaves: the libpng structures are
// destroyed there on every path.
#include <Mirra/Picture.h>

#include <Vosk/Stream.h>

#include <png.h>

#include <csetjmp>
#include <vector>

namespace Orvo::Mirra {

namespace {

void PNGErrorHelper(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}

void PNGWarningHelper(png_structp /*png*/, png_const_charp /*message*/) {}

// A short read fails the decode: libpng would otherwise decode the stale bytes of its buffer.
void PNGReadHelper(png_structp png, png_bytep data, png_size_t length)
{
    auto* stream = static_cast<Vosk::Stream*>(png_get_io_ptr(png));
    if (stream->readRaw(data, length) != length)
        png_error(png, "short read");
}

struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngHandles()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colourType = 0;
    png_size_t rowBytes = 0;
};

// Reads the signature and the chunks before the image data and sets the transformations that
// turn every colour type into B, G, R, A bytes.
bool startPNG(png_structp png, png_infop info, Vosk::Stream* stream, PngHeader* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, stream, PNGReadHelper);
    png_read_info(png, info);
    int bitDepth = 0, colourType = 0;
    if (!png_get_IHDR(png, info, &header->width, &header->height, &bitDepth, &colourType, nullptr, nullptr,
                      nullptr))
        return false;
    header->colourType = colourType;
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_gray_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_RGB:
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_palette_to_rgb(png);
        png_set_bgr(png);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_bgr(png);
        break;
    default:
        return false;
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Reads all passes of the image into the rows, then the chunks after it.
bool finishPNG(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool Picture::readPNG(Vosk::Stream& stream, eOrientation /*orientation*/, bool detectAlpha)
{
    PngHandles handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!handles.png)
        return false;
    png_set_error_fn(handles.png, nullptr, PNGErrorHelper, PNGWarningHelper);
    handles.info = png_create_info_struct(handles.png);
    if (!handles.info)
        return false;

    PngHeader header;
    if (!startPNG(handles.png, handles.info, &stream, &header))
        return false;
    if (header.width > png_uint_32(kMaxSide) || header.height > png_uint_32(kMaxSide))
        return false;
    const int width = int(header.width), height = int(header.height);
    // Every transformation above gives four bytes a pixel; anything else would overrun the rows.
    if (header.rowBytes != png_size_t(width) * 4)
        return false;
    if (!setSize(width, height, true))
        return false;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = reinterpret_cast<png_bytep>(getData() + size_t(y) * size_t(width));
    if (!finishPNG(handles.png, rows.data()))
        return false;

    bool alpha = false;
    if (detectAlpha &&
        (header.colourType == PNG_COLOR_TYPE_PALETTE || header.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ||
         header.colourType == PNG_COLOR_TYPE_RGB_ALPHA)) {
        // One AND over all pixels (which the compiler vectorises) rather than a test per pixel.
        uint32_t all = 0xFFFFFFFFu;
        const uint32_t* const pixels = getData();
        for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
            all &= pixels[i];
        alpha = (all >> 24) != 0xFF;
    }
    setAlphaChannel(alpha);
    return true;
}

} // namespace Orvo::Mirra
