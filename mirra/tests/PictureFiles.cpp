// Writes the tests' picture files (PNG, JPEG, TGA) from known pictures; see PictureFiles.h.
#include "PictureFiles.h"

#include <Mirra/JPGErrorManager.h>

#include <Vosk/MemoryStream.h>

#include <lcms2.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <map>
#include <stdexcept>

namespace PictureFiles {

namespace {

// Channels come out of a 0xAARRGGBB word by shifting and keeping the low byte: 0xFF336699 >> 16 is
// 0xFF33, and the cast leaves 0x33.
uint8_t red(uint32_t c)
{
    return uint8_t(c >> 16);
}
uint8_t green(uint32_t c)
{
    return uint8_t(c >> 8);
}
uint8_t blue(uint32_t c)
{
    return uint8_t(c);
}
uint8_t alpha(uint32_t c)
{
    return uint8_t(c >> 24);
}

// ---- PNG ----

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    // The io pointer is the Bytes object handed to png_set_write_fn in encodePNG. libpng delivers
    // the file in pieces, so each call appends.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A vector has nothing to flush, but a null flush function would make libpng install its own,
// which treats the io pointer as a FILE.
void noFlush(png_structp) {}

// Packs samples of `depth` bits (8-bit values scaled down), most significant first.
class RowPacker {
public:
    // Keeps a reference to the row, which must outlive the packer. writePNG makes a new packer for
    // each row, so each row starts on a byte boundary as PNG requires.
    RowPacker(Bytes& row, int depth) : m_row(row), m_depth(depth) {}
    void put(unsigned value8)
    {
        if (m_depth == 16) {
            // Multiplying by 257 repeats the byte, so 0x33 becomes 0x3333 and 255 becomes 65535,
            // the full 16-bit range. The high byte goes first, as PNG stores it.
            const unsigned v = value8 * 257u;
            m_row.push_back(uint8_t(v >> 8));
            m_row.push_back(uint8_t(v));
        } else if (m_depth == 8) {
            m_row.push_back(uint8_t(value8));
        } else {
            // Keeps the top bits of the value: 200 at depth 2 is 200 >> 6 = 3.
            putBits(value8 >> (8 - m_depth));
        }
    }
    // Takes a value that already fits in the depth; a larger one would spill into the bits of its
    // neighbours. Works for depths that divide 8, so a sample does not straddle two bytes.
    void putBits(unsigned bits)
    {
        if (m_used == 0)
            m_row.push_back(0);
        // At depth 2 the values 3, 0, 1 are shifted by 6, 4 and 2, giving 0xC0, 0xC0, 0xC4. Bits
        // left over at the end of a row stay zero.
        m_row.back() = uint8_t(m_row.back() | bits << (8 - m_depth - m_used));
        m_used = (m_used + m_depth) % 8;
    }

private:
    Bytes& m_row;
    int m_depth;
    int m_used = 0;
};

// Scales as RowPacker::put does, so a key colour equals the samples packed from the same colour:
// 0x4D becomes 1 at depth 2 and 0x4D4D at depth 16.
unsigned scaled(unsigned value8, int depth)
{
    return depth == 16 ? value8 * 257u : value8 >> (8 - std::min(depth, 8));
}

// The libpng calls, in a frame without destructors for libpng's long jump.
bool encodePNG(png_structp png, png_infop info, Bytes* out, const Pixels* pixels, const PngOptions* options,
               png_colorp palette, int paletteSize, png_bytep paletteAlpha, png_bytepp rows)
{
    // Set before the other libpng calls, since an error in one of them jumps back here. The caller
    // keeps ownership of png and info and destroys them on both results.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendBytes, noFlush);
    // The header must be set first: libpng checks the palette and transparency calls below against
    // its colour type and depth.
    png_set_IHDR(png, info, png_uint_32(pixels->width), png_uint_32(pixels->height), options->bitDepth,
                 options->colourType, options->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (options->colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, paletteSize);
        if (paletteAlpha)
            png_set_tRNS(png, info, paletteAlpha, paletteSize, nullptr);
    }
    if (options->keyed) {
        // libpng reads gray for colour type 0 and the three colours for type 2, so all four are
        // filled. The alpha of keyColour plays no part.
        png_color_16 key{};
        key.gray = png_uint_16(scaled(red(options->keyColour), options->bitDepth));
        key.red = png_uint_16(scaled(red(options->keyColour), options->bitDepth));
        key.green = png_uint_16(scaled(green(options->keyColour), options->bitDepth));
        key.blue = png_uint_16(scaled(blue(options->keyColour), options->bitDepth));
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Takes full-size rows for interlaced files too; libpng picks the pixels of the seven Adam7
    // passes out of them itself.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// ---- JPEG ----

struct JpegInput {
    int width, height, components;
    J_COLOR_SPACE inSpace, codedSpace;
    const uint8_t* samples;
};

bool encodeJPEG(jpeg_compress_struct* c, Orvo::Mirra::JPGErrorManager* errors, const JpegInput* in,
                const JpegOptions* options, unsigned char** buffer, unsigned long* size)
{
    // The jump target must be in place before the first libjpeg call that can fail. The parameters
    // are plain pointers, so a jump back here skips no destructor in this frame.
    if (setjmp(errors->m_jumpBuffer))
        return false;
    jpeg_create_compress(c);
    // Buffer and size start as null and 0, so libjpeg allocates the memory itself. The final
    // pointer and length are stored when jpeg_finish_compress ends the file.
    jpeg_mem_dest(c, buffer, size);
    c->image_width = JDIMENSION(in->width);
    c->image_height = JDIMENSION(in->height);
    c->input_components = in->components;
    c->in_color_space = in->inSpace;
    // Derives its settings from in_color_space, which must therefore be set already.
    jpeg_set_defaults(c);
    // Replaces the coded space the defaults chose, which for RGB input is YCbCr. It also resets
    // the marker flags and sampling factors, so the changes below have to follow it.
    jpeg_set_colorspace(c, in->codedSpace);
    // Only plain CMYK coding heeds the option. YCCK keeps its marker, because a decoder needs it
    // to tell YCCK from CMYK.
    if (in->codedSpace == JCS_CMYK && !options->adobeMarker)
        c->write_Adobe_marker = FALSE;
    // Full-resolution chroma, so flat patches come back within a step or two.
    for (int i = 0; i < c->num_components; ++i)
        c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 1;
    jpeg_set_quality(c, options->quality, TRUE);
    // The scan script depends on the number of components and the coded space, so it is built
    // after both are settled.
    if (options->progressive)
        jpeg_simple_progression(c);
    jpeg_start_compress(c, TRUE);
    // libjpeg accepts extra markers only between the start of compression and the first scanline.
    // A payload above 65533 bytes is an error and ends in the false return.
    for (const Bytes& marker : options->app2)
        jpeg_write_marker(c, JPEG_APP0 + 2, marker.data(), unsigned(marker.size()));
    const size_t stride = size_t(in->width) * size_t(in->components);
    while (c->next_scanline < c->image_height) {
        // The API wants a non-const row, although the compressor only reads it.
        // jpeg_write_scanlines advances next_scanline, which moves both the loop and this pointer.
        JSAMPROW row = const_cast<JSAMPLE*>(in->samples + c->next_scanline * stride);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

// Holds the objects with destructors and the clean-up, so that encodeJPEG can be left by a jump.
Bytes encode(const JpegInput& input, const JpegOptions& options)
{
    jpeg_compress_struct c;
    std::memset(&c, 0, sizeof c);
    Orvo::Mirra::JPGErrorManager errors;
    // The error manager has to be attached before jpeg_create_compress, which can already report
    // errors, and must stay alive until the compressor is destroyed.
    c.err = errors.init();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encodeJPEG(&c, &errors, &input, &options, &buffer, &size);
    jpeg_destroy_compress(&c); // safe on a compressor that was never created: its memory manager is null
    Bytes out;
    if (ok && buffer)
        out.assign(buffer, buffer + size);
    // libjpeg allocated the buffer with malloc, hence free and not delete. This runs before the
    // throw so that a failure passes through it too.
    std::free(buffer);
    if (!ok)
        throw std::runtime_error("JPEG encoding failed");
    return out;
}

// ---- Little CMS ----

Bytes saveProfile(cmsHPROFILE profile)
{
    // The call with a null buffer only measures, and the second one fills a vector of that size.
    // The profile is closed here, so the caller must not use its handle afterwards.
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        throw std::runtime_error("profile not saved");
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
}

} // namespace

bool readBytes(Orvo::Mirra::Picture& picture, Reader reader, const Bytes& file, bool detectAlpha)
{
    Orvo::Vosk::MemoryStream stream;
    // The storage takes a non-const pointer but is opened for reading. It gets the address of the
    // file's bytes, which the caller keeps alive during the read.
    stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, const_cast<uint8_t*>(file.data()),
                                   file.size());
    return (picture.*reader)(stream, Orvo::Mirra::PictureProperties::eOrientationVertical, detectAlpha);
}

Pixels pixelsOf(const Orvo::Mirra::Picture& picture)
{
    Pixels p{picture.getWidth(), picture.getHeight(), {}};
    const uint32_t* data = picture.getData();
    // Copies width times height words as one block, so the result stays as it is when the picture
    // is read into again.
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
        // emplace reports true only for a new colour, whose index is the palette size at that
        // moment: pixels A, B, A give A = 0, B = 1 and add nothing the third time. Alpha is part
        // of the key, so equal colours with different alpha get separate entries. The caller must
        // keep the number of distinct pixels within the depth, 16 at depth 4.
        for (uint32_t c : pixels.argb)
            if (index.emplace(c, unsigned(palette.size())).second) {
                palette.push_back(png_color{red(c), green(c), blue(c)});
                paletteAlpha.push_back(alpha(c));
                translucent = translucent || alpha(c) != 0xFF;
            }
    }
    // All row vectors exist before the loop, so the pointers collected in rows stay valid until
    // libpng has read them.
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
                // An index is stored unscaled; put would shift index 3 at depth 4 down to 0.
                if (options.bitDepth == 8)
                    row.push_back(uint8_t(index[c]));
                else
                    pack.putBits(index[c]);
                break;
            }
        }
        // Taken only once the row is complete, because push_back may move its memory.
        rows.push_back(row.data());
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = encodePNG(png, info, &out, &pixels, &options, palette.data(), int(palette.size()),
                              translucent ? paletteAlpha.data() : nullptr, rows.data());
    // Destroys both structures on success and failure alike, before the throw below.
    png_destroy_write_struct(&png, &info);
    if (!ok)
        throw std::runtime_error("PNG encoding failed");
    return out;
}

Bytes writeJPEG(const Pixels& pixels, const JpegOptions& options)
{
    const bool grey = options.coding == JpegCoding::Grey;
    Bytes samples;
    // Interleaved samples without alpha: one byte a pixel for grey, three for the rest.
    for (uint32_t c : pixels.argb) {
        samples.push_back(red(c));
        if (!grey) {
            samples.push_back(green(c));
            samples.push_back(blue(c));
        }
    }
    // The samples are passed as grey or RGB and libjpeg converts them to the coded space. A coding
    // other than Grey or RGB ends up as YCbCr.
    JpegInput input{pixels.width,
                    pixels.height,
                    grey ? 1 : 3,
                    grey ? JCS_GRAYSCALE : JCS_RGB,
                    grey                                ? JCS_GRAYSCALE
                    : options.coding == JpegCoding::RGB ? JCS_RGB
                                                        : JCS_YCbCr,
                    samples.data()};
    return encode(input, options);
}

Bytes writeCMYKJPEG(int width, int height, const Bytes& cmyk, const JpegOptions& options)
{
    // cmyk must hold width * height * 4 bytes, since the encoder steps through it by row without a
    // size check. The values are not inverted here; a caller that wants inverted Adobe samples
    // passes them so.
    JpegInput input{width,      height, 4, JCS_CMYK, options.coding == JpegCoding::YCCK ? JCS_YCCK : JCS_CMYK,
                    cmyk.data()};
    return encode(input, options);
}

Bytes iccMarker(unsigned sequence, unsigned count, const Bytes& part)
{
    // The 14 bytes are the 12-byte name, the sequence number and the count. Neither number is
    // checked, which lets the tests build markers with sequence 0 or one above the count.
    Bytes marker(14 + part.size());
    // Twelve bytes take the eleven characters and the literal's closing zero.
    std::memcpy(marker.data(), "ICC_PROFILE", 12);
    marker[12] = uint8_t(sequence);
    marker[13] = uint8_t(count);
    std::copy(part.begin(), part.end(), marker.begin() + 14);
    return marker;
}

std::vector<Bytes> iccMarkers(const Bytes& profile, unsigned count)
{
    std::vector<Bytes> markers;
    // Rounded up so that count parts cover the whole profile: 10 bytes in 3 parts give a step of 4
    // and parts of 4, 4 and 2. count must not be zero.
    const size_t step = (profile.size() + count - 1) / count;
    for (unsigned i = 0; i < count; ++i) {
        // Both ends are clamped, as rounding up can use the bytes early: 5 bytes in 4 parts have
        // step 2, and the last part would start at 6. It becomes an empty part at 5.
        const size_t from = std::min(profile.size(), i * step), to = std::min(profile.size(), from + step);
        markers.push_back(
            iccMarker(i + 1, count, Bytes(profile.begin() + long(from), profile.begin() + long(to))));
    }
    return markers;
}

Bytes linearRGBProfile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    // One curve serves all three channels. Little CMS copies it into the profile, so it can be
    // freed as soon as the profile exists.
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    return saveProfile(profile);
}

Bytes plainCMYKProfile()
{
    // A two-point table over C, M, Y, K (first index slowest) of the Lab colours of the plain ink
    // formula's sRGB colours.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toLab = cmsCreateTransform(sRGB, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    cmsUInt16Number table[16 * 3];
    for (int corner = 0; corner < 16; ++corner) {
        // The bits of corner are the inks, with black lowest because the table's last input varies
        // fastest. Corner 8 is cyan alone, RGB (0, 1, 1); corner 6 is magenta and yellow, RGB (1,
        // 0, 0).
        const double c = (corner >> 3) & 1, m = (corner >> 2) & 1, y = (corner >> 1) & 1, k = corner & 1;
        const double rgb[3] = {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
        cmsCIELab colour;
        cmsDoTransform(toLab, rgb, &colour, 1);
        // Writes the version 4 encoding of Lab in 16 bits, which fits the version 4 profile made
        // below.
        cmsFloat2LabEncoded(table + corner * 3, &colour);
    }
    cmsDeleteTransform(toLab);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(lab);

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    // The stored form of such a table has curves before and after it; these do nothing.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // Two grid points for each of four inks make 16 nodes of three values, the 48 words of the
    // table. Inks between none and full are interpolated.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, table));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // The pipeline owns its stages, and cmsWriteTag has stored a copy in the profile, so it can be
    // freed before the profile is saved.
    cmsPipelineFree(lut);
    return saveProfile(profile);
}

std::vector<uint32_t> toSRGB(const Bytes& profile, uint32_t inputFormat, const Bytes& samples, size_t count)
{
    // Little CMS leaves the extra channel of the output alone unless told to copy alpha, so the
    // opaque alpha has to be filled in beforehand.
    std::vector<uint32_t> out(count, 0xFF000000u);
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, inputFormat, sRGB, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    if (!transform)
        throw std::runtime_error("no transform");
    // The count is in pixels, not bytes; samples must hold that many pixels of inputFormat.
    cmsDoTransform(transform, samples.data(), out.data(), cmsUInt32Number(count));
    cmsDeleteTransform(transform);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(source);
    return out;
}

Bytes tgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
                bool bigEndian)
{
    // Width 5 becomes the bytes 5, 0, or 0, 5 when big-endian.
    auto word = [bigEndian](uint16_t v) {
        return bigEndian ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
    };
    // Twelve bytes up to the image size: no image id, no colour map, the type, then an empty
    // colour map description and a zero origin. Size, depth and descriptor bring the header to 18.
    Bytes header{0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint16_t v : {width, height}) {
        const Bytes w = word(v);
        header.insert(header.end(), w.begin(), w.end());
    }
    header.push_back(depth);
    header.push_back(descriptor);
    return header;
}

std::vector<Bytes> seedFiles()
{
    Pixels p{8, 6, {}};
    for (int i = 0; i < 48; ++i)
        p.argb.push_back(uint32_t(i % 5 == 0 ? 0x40 : 0xFF) << 24 | uint32_t(i * 37 % 256) << 16 |
                         uint32_t(i * 11 % 256) << 8 | uint32_t(255 - i * 5));
    std::vector<Bytes> files;
    const PngOptions pngs[] = {
        {0, 8, false, false, 0},         {0, 2, true, false, 0},  {0, 16, false, true, 0xFF4D0000},
        {2, 8, false, true, 0xFF4D0000}, {2, 16, true, false, 0}, {3, 8, false, false, 0},
        {4, 8, false, false, 0},         {6, 8, true, false, 0},  {6, 16, false, false, 0}};
    for (const PngOptions& o : pngs)
        files.push_back(writePNG(p, o));
    Pixels few = p;
    // Keeps the top bit of each of the four channels, so there are at most 2^4 combinations and
    // the indices fit in depth 4.
    for (uint32_t& c : few.argb)
        c = c & 0x80808080u; // at most 16 colours
    files.push_back(writePNG(few, {3, 4, true, false, 0}));
    const Bytes rgbProfile = linearRGBProfile();
    const Bytes cmykProfile = plainCMYKProfile();
    files.push_back(writeJPEG(p, {JpegCoding::Grey, true, 90, false, {}}));
    files.push_back(writeJPEG(p, {JpegCoding::YCbCr, true, 90, true, {}}));
    files.push_back(writeJPEG(p, {JpegCoding::RGB, true, 90, false, iccMarkers(rgbProfile, 2)}));
    Bytes cmyk;
    for (int i = 0; i < 48 * 4; ++i)
        cmyk.push_back(uint8_t(i * 29));
    files.push_back(
        writeCMYKJPEG(8, 6, cmyk, {JpegCoding::CMYK, true, 90, false, iccMarkers(cmykProfile, 3)}));
    files.push_back(writeCMYKJPEG(8, 6, cmyk, {JpegCoding::YCCK, true, 90, false, {}}));
    for (uint8_t depth : {16, 24, 32}) {
        // Descriptor 0x20 marks rows stored from the top, so the 32-bit file covers that order and
        // the other two the bottom-up one.
        Bytes tga = tgaHeader(2, 4, 3, depth, depth == 32 ? 0x20 : 0);
        for (int i = 0; i < 4 * 3 * depth / 8; ++i)
            tga.push_back(uint8_t(i * 13));
        files.push_back(tga);
    }
    Bytes rle = tgaHeader(10, 4, 3, 32, 0);
    // Three packets for the 12 pixels: 0x83 repeats one pixel 4 times, 0x01 is followed by 2
    // literal pixels, and 0x85 repeats one 6 times. The last run goes on from the second row into
    // the third.
    const Bytes packets{0x83, 1, 2, 3, 255, 0x01, 9, 9, 9, 9, 8, 8, 8, 8, 0x85, 7, 7, 7, 0};
    rle.insert(rle.end(), packets.begin(), packets.end());
    files.push_back(rle);
    return files;
}

} // namespace PictureFiles
