// Reading JPEG files: the colour codings, embedded ICC profiles and their markers, the alpha
// flag, files that end early, sizes beyond the limit and the stream source.
#include <Mirra/JPGSourceManager.h>
#include <Mirra/Picture.h>

#include <Vosk/MemoryStream.h>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdlib>
#include <cstring>

#include "PictureFiles.h"

namespace {

using namespace PictureFiles;
using Orvo::Mirra::Picture;

// 32 x 16: eight flat 8 x 8 blocks, which a quality-100 JPEG without chroma subsampling gives back
// within a step or two.
const uint32_t kPatches[8] = {0xFF404040, 0xFFC81E3C, 0xFF14B45A, 0xFFFAFAFA,
                              0xFF000000, 0xFF808080, 0xFF1E3CDC, 0xFFFF0000};

Pixels patches()
{
    // Picks the patch by block row and column: x = 17, y = 9 gives 1 * 4 + 2 = 6, the colour
    // 0xFF1E3CDC. The blocks match the 8 x 8 blocks of JPEG, so no block holds an edge.
    Pixels p{32, 16, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            p.argb.push_back(kPatches[(y / 8) * 4 + x / 8]);
    return p;
}

Bytes samplesOf(const Pixels& p)
{
    // Red, green, blue order without alpha, the layout TYPE_RGB_8 expects when these samples go
    // through toSRGB.
    Bytes rgb;
    for (uint32_t c : p.argb)
        rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    return rgb;
}

// CMYK samples, one flat block each: no ink, full black, cyan, magenta + yellow, half of all four,
// light cyan + black, yellow, rich black.
Bytes cmykPatches(bool inverted)
{
    const uint8_t inks[8][4] = {{0, 0, 0, 0},         {0, 0, 0, 255},  {255, 0, 0, 0}, {0, 255, 255, 0},
                                {128, 128, 128, 128}, {64, 0, 0, 128}, {0, 0, 255, 0}, {200, 200, 200, 255}};
    Bytes out;
    // Same block layout as patches(). Inverted samples count the other way, 0 for full ink and 255
    // for none, as Adobe CMYK files store them.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            for (uint8_t ink : inks[(y / 8) * 4 + x / 8])
                out.push_back(inverted ? uint8_t(255 - ink) : ink);
    return out;
}

void expectNear(const Picture& picture, const std::vector<uint32_t>& want, int tolerance)
{
    // A fatal failure here leaves only this helper, not the test that called it.
    ASSERT_EQ(picture.getWidth() * picture.getHeight(), int(want.size()));
    // Collects the largest difference over the three colour channels, so a bad picture gives one
    // failure with its size and not one for each pixel. Alpha is outside the tolerance and must be
    // exactly 255.
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const uint32_t got = picture.getData()[i];
        ASSERT_EQ(got >> 24, 0xFFu) << "pixel " << i;
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(int(got >> shift & 0xFF) - int(want[i] >> shift & 0xFF)));
    }
    EXPECT_LE(worst, tolerance);
}

const Bytes& rgbProfile()
{
    // Built on first use and kept, so the tests share one profile and the returned reference stays
    // valid.
    static const Bytes profile = linearRGBProfile();
    return profile;
}

const Bytes& cmykProfile()
{
    static const Bytes profile = plainCMYKProfile();
    return profile;
}

TEST(PictureReadJPG, TheFixtureProfilesMoveColoursFarFromTheirSamples)
{
    // Linear mid grey 64 is sRGB 137 or so: far beyond the tolerance of the comparisons below.
    const std::vector<uint32_t> grey = toSRGB(rgbProfile(), TYPE_RGB_8, Bytes{64, 64, 64}, 1);
    // Guards the other tests: if the profile hardly changed colours, a reader that ignored it
    // would still pass them.
    EXPECT_NEAR(int(grey[0] & 0xFF), 137, 3);
    // The CMYK profile gives the plain ink formula's colours.
    const std::vector<uint32_t> black =
        toSRGB(cmykProfile(), TYPE_CMYK_8, Bytes{0, 0, 0, 255, 255, 0, 0, 0}, 2);
    EXPECT_LE(black[0] & 0xFFFFFF, 0x030303u);
    // The second pixel is full cyan, which takes away all red and leaves blue at its maximum.
    EXPECT_NEAR(int(black[1] >> 16 & 0xFF), 0, 3);
    EXPECT_NEAR(int(black[1] & 0xFF), 255, 3);
}

struct MarkerCase {
    const char* name;
    std::vector<Bytes> markers;
    // Selects the expected picture: the samples converted through the profile, or the samples as
    // they are.
    bool converted;
};

TEST(PictureReadJPG, RGBWithACompleteProfileIsConvertedOtherwiseTakenAsItIs)
{
    const std::vector<Bytes> m = iccMarkers(rgbProfile(), 3);
    // At 15 bytes it is longer than the 14-byte marker header, so it has to be passed over for its
    // name and not for its length.
    const Bytes foreign{'X', 'Y', 'Z', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // One byte short of the header, so the name is right but the marker count is missing.
    const Bytes short13(m[0].begin(), m[0].begin() + 13);
    // Markers count by their sequence numbers and not by their order in the file. A duplicate, a
    // gap, a differing count or a number outside 1 to count voids the profile, even when a full
    // set is present; the read still succeeds and leaves the colours alone.
    const MarkerCase cases[] = {
        {"in order", {m[0], m[1], m[2]}, true},
        {"out of order", {m[2], m[0], m[1]}, true},
        {"one marker", iccMarkers(rgbProfile(), 1), true},
        {"beside other APP2 data and a marker too short to count",
         {foreign, m[0], short13, m[1], m[2]},
         true},
        {"none", {}, false},
        {"duplicated", {m[0], m[1], m[1], m[2]}, false},
        {"missing", {m[0], m[2]}, false},
        {"count disagrees", {m[0], iccMarker(2, 4, Bytes(m[1].begin() + 14, m[1].end())), m[2]}, false},
        {"sequence 0", {m[0], m[1], m[2], iccMarker(0, 3, {})}, false},
        {"sequence above the count", {m[0], m[1], m[2], iccMarker(4, 3, {})}, false},
    };
    const Pixels src = patches();
    // The expected colours come from the original samples, so the tolerance of 3 below has to
    // cover the JPEG loss as well.
    const std::vector<uint32_t> converted = toSRGB(rgbProfile(), TYPE_RGB_8, samplesOf(src), src.argb.size());
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        ASSERT_TRUE(readBytes(picture, &Picture::readJPG,
                              writeJPEG(src, {JpegCoding::RGB, true, 100, false, c.markers}), true));
        expectNear(picture, c.converted ? converted : src.argb, 3);
    }
}

TEST(PictureReadJPG, YCbCrAndGreyAreNeverConverted)
{
    // The embedded profile is complete and would move a grey of 64 to about 137, so using it by
    // mistake could not hide within the tolerances.
    const Pixels src = patches();
    Picture picture;
    ASSERT_TRUE(readBytes(picture, &Picture::readJPG,
                          writeJPEG(src, {JpegCoding::YCbCr, true, 100, false, iccMarkers(rgbProfile(), 2)}),
                          true));
    expectNear(picture, src.argb, 3);

    std::vector<uint32_t> grey;
    // The file holds only the red channel, and the multiplication spreads it over all three
    // colours: 0xC8 becomes 0xC8C8C8.
    for (uint32_t c : src.argb)
        grey.push_back(0xFF000000u | (c >> 16 & 0xFF) * 0x010101u);
    ASSERT_TRUE(readBytes(picture, &Picture::readJPG,
                          writeJPEG(src, {JpegCoding::Grey, true, 100, false, iccMarkers(rgbProfile(), 2)}),
                          true));
    expectNear(picture, grey, 2);

    ASSERT_TRUE(
        readBytes(picture, &Picture::readJPG, writeJPEG(src, {JpegCoding::YCbCr, true, 100, true, {}}), true))
        << "progressive";
    expectNear(picture, src.argb, 3);
}

TEST(PictureReadJPG, AlphaFlagIsClearedOnlyWithDetection)
{
    const Bytes file = writeJPEG(patches(), {});
    Picture picture;
    // The flag starts set, and the read without detection comes first; after the other read it
    // would be cleared and a kept flag could not be seen.
    picture.setAlphaChannel(true);
    ASSERT_TRUE(readBytes(picture, &Picture::readJPG, file, false));
    EXPECT_TRUE(picture.m_bAlphaChannel);
    ASSERT_TRUE(readBytes(picture, &Picture::readJPG, file, true));
    EXPECT_FALSE(picture.m_bAlphaChannel);
}

TEST(PictureReadJPG, CMYKAndYCCK)
{
    const int count = 32 * 16;
    // Without a profile, the light each ink leaves: (255 - ink)(255 - black) / 255.
    std::vector<uint32_t> plain;
    const Bytes inks = cmykPatches(false);
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = &inks[size_t(i) * 4];
        // Adding 127 rounds to nearest: ink 128 under black 128 gives (127 * 127 + 127) / 255 =
        // 63, ink 64 under the same black 95.
        auto light = [&](int c) { return uint32_t(((255 - p[c]) * (255 - p[3]) + 127) / 255); };
        plain.push_back(0xFF000000u | light(0) << 16 | light(1) << 8 | light(2));
    }
    const Bytes inverted = cmykPatches(true);
    // The _REV format reads 0 as full ink, so the expected colours come from the very bytes the
    // Adobe files are written from.
    const std::vector<uint32_t> profiled = toSRGB(cmykProfile(), TYPE_CMYK_8_REV, inverted, count);
    const struct {
        const char* name;
        JpegCoding coding;
        bool adobe;
        bool profile;
        // Refers to the vectors above, which must outlive the table.
        const std::vector<uint32_t>& want;
    } cases[] = {
        {"Adobe CMYK (inverted samples) with a profile", JpegCoding::CMYK, true, true, profiled},
        {"YCCK with a profile", JpegCoding::YCCK, true, true, profiled},
        {"Adobe CMYK without a profile", JpegCoding::CMYK, true, false, plain},
        {"YCCK without a profile", JpegCoding::YCCK, true, false, plain},
        {"plain CMYK without a profile", JpegCoding::CMYK, false, false, plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files with the Adobe marker get inverted samples and the plain one direct inks. All
        // unprofiled cases want the same picture, so the reader has to undo the inversion exactly
        // when the marker is there.
        const Bytes& samples = c.adobe ? inverted : inks;
        const std::vector<Bytes> markers = c.profile ? iccMarkers(cmykProfile(), 2) : std::vector<Bytes>();
        Picture picture;
        ASSERT_TRUE(readBytes(picture, &Picture::readJPG,
                              writeCMYKJPEG(32, 16, samples, {c.coding, c.adobe, 100, false, markers}),
                              true));
        expectNear(picture, c.want, 4);
    }
}

TEST(PictureReadJPG, AProfileThatDoesNotFitTheImageFailsTheRead)
{
    // These bytes are cut into correct markers, so the set is complete and only its content is
    // wrong. Unlike an incomplete set, which is ignored, this must fail the read.
    const Bytes junk(300, 0x5A);
    const struct {
        const char* name;
        std::vector<Bytes> markers;
    } cases[] = {
        {"CMYK profile in an RGB picture", iccMarkers(cmykProfile(), 2)},
        {"bytes that are no profile", iccMarkers(junk, 2)},
    };
    for (const auto& c : cases) {
        Picture picture;
        EXPECT_FALSE(readBytes(picture, &Picture::readJPG,
                               writeJPEG(patches(), {JpegCoding::RGB, true, 100, false, c.markers}), true))
            << c.name;
    }
    Picture picture;
    // The opposite mismatch: a valid profile for three channels on four-channel samples.
    EXPECT_FALSE(readBytes(picture, &Picture::readJPG,
                           writeCMYKJPEG(32, 16, cmykPatches(true),
                                         {JpegCoding::CMYK, true, 100, false, iccMarkers(rgbProfile(), 1)}),
                           true))
        << "RGB profile in a CMYK picture";
}

TEST(PictureReadJPG, FilesThatEndEarlyAreRefused)
{
    for (bool progressive : {false, true}) {
        const Bytes file =
            writeJPEG(patches(), {JpegCoding::YCbCr, true, 90, progressive, iccMarkers(rgbProfile(), 2)});
        // Only the end-of-image marker may be missing: every row is there without it.
        for (size_t length = 0; length + 2 < file.size(); ++length) {
            Picture picture;
            ASSERT_FALSE(
                readBytes(picture, &Picture::readJPG, Bytes(file.begin(), file.begin() + long(length)), true))
                << length << " of " << file.size() << " bytes, progressive " << progressive;
        }
    }
}

TEST(PictureReadJPG, OtherDataAndOversizedPicturesAreRefused)
{
    Picture picture;
    EXPECT_FALSE(readBytes(picture, &Picture::readJPG, Bytes(100, 'x'), true));
    Orvo::Vosk::Stream noStorage;
    EXPECT_FALSE(picture.readJPG(noStorage, Picture::eOrientationVertical, true));

    // Eight rows of flat grey keep the file small while the width reaches the limit.
    const auto wide = [](int width) {
        Pixels p{width, 8, std::vector<uint32_t>(size_t(width) * 8, 0xFF808080u)};
        return writeJPEG(p, {JpegCoding::Grey, true, 50, false, {}});
    };
    // Gives the picture a known size first, so the check after the refused file shows that its
    // width was left alone.
    ASSERT_TRUE(picture.setSize(3, 2, true));
    EXPECT_FALSE(readBytes(picture, &Picture::readJPG, wide(Picture::kMaxSide + 1), true));
    EXPECT_EQ(picture.getWidth(), 3);
    EXPECT_TRUE(readBytes(picture, &Picture::readJPG, wide(Picture::kMaxSide), true));
    EXPECT_EQ(picture.getWidth(), Picture::kMaxSide);
}

TEST(PictureReadJPG, SourceFillsFromTheStreamAndSkipsIntoTheStorage)
{
    // More than two buffers of 512 bytes, and each byte is its offset modulo 256, so the next byte
    // tells where the source stands.
    Bytes data(1300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    Orvo::Vosk::MemoryStream stream;
    stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, data.data(), data.size());
    using Source = Orvo::Mirra::JPGSourceManager<512>;
    Source source(stream);
    jpeg_decompress_struct info;
    // No decompressor is created: the callbacks are called directly and need only the src pointer
    // that install sets.
    std::memset(&info, 0, sizeof info);
    source.install(info);
    jpeg_source_mgr& src = *info.src;

    src.init_source(&info);
    // An empty buffer makes libjpeg ask for data at its first read.
    EXPECT_EQ(src.bytes_in_buffer, 0u);
    ASSERT_TRUE(src.fill_input_buffer(&info));
    EXPECT_EQ(src.bytes_in_buffer, 512u);
    EXPECT_EQ(src.next_input_byte[0], 0);
    // Skips of zero or less must change nothing, so the buffer still holds all 512 bytes
    // afterwards.
    src.skip_input_data(&info, 0);
    src.skip_input_data(&info, -5);
    EXPECT_EQ(src.bytes_in_buffer, 512u);
    src.skip_input_data(&info, 100); // inside the buffer
    EXPECT_EQ(src.bytes_in_buffer, 412u);
    EXPECT_EQ(src.next_input_byte[0], 100);
    // The first fill took 512 bytes from the storage; 300 more passed over there put the next read
    // at 812.
    src.skip_input_data(&info, 412 + 300); // the buffer and 300 bytes of the storage
    EXPECT_EQ(src.bytes_in_buffer, 0u);
    ASSERT_TRUE(src.fill_input_buffer(&info));
    // Only 488 bytes remain, and a partly filled buffer still counts as success.
    EXPECT_EQ(src.bytes_in_buffer, 1300u - 812u);
    // Byte 812 holds 812 - 3 * 256 = 44.
    EXPECT_EQ(src.next_input_byte[0], uint8_t(812));
    EXPECT_FALSE(src.fill_input_buffer(&info)) << "no byte left: the source suspends";
}

} // namespace
