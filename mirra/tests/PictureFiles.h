#pragma once
// Picture files written by the tests through the libraries that read them (libpng, libjpeg,
// Little CMS) or byte by byte (TGA), so every case is made from a known picture.
#include <Mirra/Picture.h>

#include <cstdint>
#include <vector>

namespace PictureFiles {

using Bytes = std::vector<uint8_t>;
using Reader = bool (Orvo::Mirra::Picture::*)(Orvo::Vosk::Stream&,
                                              Orvo::Mirra::PictureProperties::eOrientation, bool);

// Runs `reader` over the bytes through a little-endian memory stream.
bool readBytes(Orvo::Mirra::Picture& picture, Reader reader, const Bytes& file, bool detectAlpha);

// A picture given as 0xAARRGGBB words, rows top-down.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;

    uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
    bool operator==(const Pixels& other) const
    {
        return width == other.width && height == other.height && argb == other.argb;
    }
};
Pixels pixelsOf(const Orvo::Mirra::Picture& picture);

// PNG of one colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with alpha) and bit
// depth. Grey takes the red channel, scaled down to the depth; colour types without alpha drop it.
// `keyColour`: a transparency chunk naming that colour (grey: its red channel) transparent, for
// types 0 and 2. Palette pictures get one entry per distinct pixel, with a transparency chunk
// when any alpha is below 255.
struct PngOptions {
    int colourType = 6;
    int bitDepth = 8;
    bool interlaced = false;
    bool keyed = false;
    uint32_t keyColour = 0;
};
Bytes writePNG(const Pixels& pixels, const PngOptions& options);

// JPEG colour coding: grey (the red channel), YCbCr, RGB kept as RGB, CMYK and YCCK (samples
// as given in `cmyk`, 4 bytes a pixel), with or without the Adobe marker.
enum class JpegCoding { Grey, YCbCr, RGB, CMYK, YCCK };
struct JpegOptions {
    JpegCoding coding = JpegCoding::YCbCr;
    bool adobeMarker = true; // CMYK and YCCK only; the other codings leave libjpeg's choice
    int quality = 100;
    bool progressive = false;
    std::vector<Bytes> app2; // APP2 marker payloads, written in this order after the header
};
Bytes writeJPEG(const Pixels& pixels, const JpegOptions& options);
Bytes writeCMYKJPEG(int width, int height, const Bytes& cmyk, const JpegOptions& options);

// One ICC APP2 payload: "ICC_PROFILE", 0, sequence number, marker count, then the bytes.
Bytes iccMarker(unsigned sequence, unsigned count, const Bytes& part);
// The profile cut into `count` markers in sequence order.
std::vector<Bytes> iccMarkers(const Bytes& profile, unsigned count);

// An RGB profile with the sRGB primaries and white but linear tone curves: mid values brighten
// when converted to sRGB.
Bytes linearRGBProfile();
// A CMYK profile whose table gives the plain ink formula's colours, (1 - ink)(1 - black).
Bytes plainCMYKProfile();
// Converts 8-bit samples through `profile` to sRGB B, G, R, A bytes as the reader must;
// `inputFormat` is a Little CMS format word.
std::vector<uint32_t> toSRGB(const Bytes& profile, uint32_t inputFormat, const Bytes& samples, size_t count);

// An 18-byte TGA header, multi-byte values little-endian unless `bigEndian`.
Bytes tgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
                bool bigEndian = false);

// Every file above in its common forms, for seeding the fuzzer.
std::vector<Bytes> seedFiles();

} // namespace PictureFiles
