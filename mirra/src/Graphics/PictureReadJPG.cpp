// Picture::readJPG: JPEG files through libjpeg, with Little CMS converting pictures that embed an
// ICC profile to sRGB.
//
// libjpeg reports errors by a long jump (JPGErrorManager). The functions that set the jump point
// and call libjpeg hold only plain values; the decompressor, the colour transform, the profile
// bytes and the row buffer belong to readJPG, which no jump leaves, and are released there on
// every path.
#include <Mirra/JPGErrorManager.h>
#include <Mirra/JPGSourceManager.h>
#include <Mirra/Picture.h>

#include <lcms2.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace Orvo::Mirra {

namespace {

constexpr int kICCMarker = JPEG_APP0 + 2;
constexpr size_t kICCHeaderSize = 14; // "ICC_PROFILE", a zero byte, sequence number, marker count

// The profile carried by the saved APP2 markers, in sequence order; empty when there is none or
// when its markers are inconsistent (another count than the first one's, a sequence number of 0,
// above the count or seen before) or incomplete.
std::vector<uint8_t> collectICCProfile(jpeg_saved_marker_ptr markers)
{
    std::array<jpeg_saved_marker_ptr, 256> parts{};
    bool seen = false;
    unsigned count = 0;
    for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
        if (m->marker != kICCMarker || m->data_length < kICCHeaderSize ||
            std::memcmp(m->data, "ICC_PROFILE", 12) != 0)
            continue;
        const unsigned sequence = m->data[12];
        if (!seen) {
            count = m->data[13];
            seen = true;
        }
        if (m->data[13] != count || sequence == 0 || sequence > count || parts[sequence])
            return {};
        parts[sequence] = m;
    }
    std::vector<uint8_t> profile;
    for (unsigned sequence = 1; sequence <= count; ++sequence) {
        if (!parts[sequence])
            return {};
        profile.insert(profile.end(), parts[sequence]->data + kICCHeaderSize,
                       parts[sequence]->data + parts[sequence]->data_length);
    }
    return profile;
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// One decoded row into B, G, R bytes, leaving the alpha bytes as they are: through the Little CMS
// transform, or for CMYK without a profile by the plain ink formula (a transform without profiles
// would only move the samples, showing cyan as red and dropping black).
struct RowConverter {
    cmsHTRANSFORM transform = nullptr;
    bool invertedCMYK = false;

    void convert(const JSAMPLE* row, uint32_t* pixels, JDIMENSION width) const
    {
        if (transform) {
            cmsDoTransform(transform, row, pixels, width);
            return;
        }
        auto* out = reinterpret_cast<uint8_t*>(pixels);
        for (JDIMENSION x = 0; x < width; ++x, row += 4, out += 4) {
            // Light left by each ink: 255 - ink, which inverted samples store directly.
            const unsigned white = invertedCMYK ? row[3] : 255u - row[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned light = invertedCMYK ? row[c] : 255u - row[c];
                out[2 - c] = uint8_t((light * white + 127) / 255);
            }
        }
    }
};

struct Decompressor {
    jpeg_decompress_struct info;
    bool created = false;

    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// The steps that call libjpeg, each with its own jump point.
bool createJPG(jpeg_decompress_struct* info, JPGErrorManager* errors, bool* created)
{
    if (setjmp(errors->m_jumpBuffer))
        return false;
    jpeg_create_decompress(info);
    *created = true;
    return true;
}

bool readHeaderJPG(jpeg_decompress_struct* info, JPGErrorManager* errors)
{
    if (setjmp(errors->m_jumpBuffer))
        return false;
    jpeg_save_markers(info, kICCMarker, 0xFFFF);
    return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK;
}

bool startJPG(jpeg_decompress_struct* info, JPGErrorManager* errors)
{
    if (setjmp(errors->m_jumpBuffer))
        return false;
    return jpeg_start_decompress(info) == TRUE;
}

bool readRowsJPG(jpeg_decompress_struct* info, JPGErrorManager* errors, const RowConverter* converter,
                 JSAMPLE* row, uint32_t* pixels)
{
    if (setjmp(errors->m_jumpBuffer))
        return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW rows[1] = {row};
        uint32_t* target = pixels + size_t(info->output_scanline) * info->output_width;
        if (jpeg_read_scanlines(info, rows, 1) != 1)
            return false;
        // Opaque first: the conversion leaves the alpha bytes alone.
        std::memset(target, 0xFF, size_t(info->output_width) * 4);
        converter->convert(row, target, info->output_width);
    }
    return true;
}

bool finishJPG(jpeg_decompress_struct* info, JPGErrorManager* errors)
{
    if (setjmp(errors->m_jumpBuffer))
        return false;
    // A file that ends after the last row without its end marker still gave every row.
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

bool Picture::readJPG(Vosk::Stream& stream, eOrientation /*orientation*/, bool detectAlpha)
{
    JPGErrorManager errors;
    JPGSourceManager<512> source(stream);
    Decompressor decompressor;
    jpeg_decompress_struct& info = decompressor.info;
    std::memset(&info, 0, sizeof info);
    info.err = errors.init();
    if (!createJPG(&info, &errors, &decompressor.created))
        return false;
    source.install(info);
    if (!readHeaderJPG(&info, &errors))
        return false;

    // Input format of the transform, from the file's colour space.
    cmsUInt32Number channels = CHANNELS_SH(cmsUInt32Number(info.num_components)) | BYTES_SH(1);
    cmsUInt32Number inputFormat;
    cmsColorSpaceSignature inputSpace = cmsSigGrayData;
    bool profiled = false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        inputFormat = COLORSPACE_SH(PT_GRAY) | channels;
        break;
    case JCS_RGB:
        info.out_color_space = JCS_RGB;
        inputFormat = COLORSPACE_SH(PT_RGB) | channels;
        inputSpace = cmsSigRgbData;
        profiled = true;
        break;
    case JCS_YCbCr:
        info.out_color_space = JCS_RGB;
        inputFormat = COLORSPACE_SH(PT_RGB) | channels;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        inputFormat = COLORSPACE_SH(PT_CMYK) | channels | (info.saw_Adobe_marker ? FLAVOR_SH(1) : 0);
        inputSpace = cmsSigCmykData;
        profiled = true;
        break;
    default:
        return false;
    }
    if (info.image_width > JDIMENSION(kMaxSide) || info.image_height > JDIMENSION(kMaxSide))
        return false;

    const std::vector<uint8_t> iccProfile =
        profiled ? collectICCProfile(info.marker_list) : std::vector<uint8_t>();
    RowConverter converter;
    Transform transform;
    if (!iccProfile.empty()) {
        const Profile embedded(cmsOpenProfileFromMem(iccProfile.data(), cmsUInt32Number(iccProfile.size())));
        if (!embedded || cmsGetColorSpace(embedded.get()) != inputSpace)
            return false;
        const Profile sRGB(cmsCreate_sRGBProfile());
        if (!sRGB)
            return false;
        transform.reset(
            cmsCreateTransform(embedded.get(), inputFormat, sRGB.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, 0));
        if (!transform)
            return false;
    } else if (inputSpace == cmsSigCmykData) {
        converter.invertedCMYK = info.saw_Adobe_marker != 0;
    } else {
        // Moves the samples into the picture's byte order only.
        transform.reset(cmsCreateTransform(nullptr, inputFormat, nullptr, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                           cmsFLAGS_NULLTRANSFORM));
        if (!transform)
            return false;
    }
    converter.transform = transform.get();

    if (!startJPG(&info, &errors))
        return false;
    if (info.output_components != info.num_components || info.output_width > JDIMENSION(kMaxSide) ||
        info.output_height > JDIMENSION(kMaxSide))
        return false;
    if (!setSize(int(info.output_width), int(info.output_height), true))
        return false;
    std::vector<JSAMPLE> row(size_t(info.output_components) * info.output_width);
    if (!readRowsJPG(&info, &errors, &converter, row.data(), getData()))
        return false;
    if (!finishJPG(&info, &errors))
        return false;

    if (detectAlpha)
        setAlphaChannel(false);
    return true;
}

} // namespace Orvo::Mirra
