// The font-fitted string cropper.
#include <Mirra/StringCropper.h>

#include <gtest/gtest.h>

#include "SyntheticFont.h"

namespace {

using Orvo::Mirra::StringCropper;
// Crops texts in a font whose glyph widths are set by the test, so the results can be counted by
// hand: "Channel A" has 9 characters and needs 90 px. The default cropper leaves the text whole at
// any width, while the append cropper shortens a text that is too wide and puts a dot at its end.
constexpr auto CropAppend = Orvo::Vosk::StringCropper::CropAppend;
using namespace mirra_test;

// Every character of "Channel A." is 10 px wide.
SyntheticFont& tenPixelFont()
{
    static SyntheticFont s_font("StringCropperTest");
    static const bool s_filled = [] {
        // Advances are in 26.6 fixed point: 640 / 64 = 10 px.
        for (char32_t c : U"Channel A.")
            s_font.with(c, glyph(640));
        return true;
    }();
    (void)s_filled;
    return s_font;
}

TEST(StringCropperTest, DefaultCropperKeepsEveryText)
{
    const StringCropper cropper;
    EXPECT_EQ(cropper.cropString("Channel A", tenPixelFont().font, 0), "Channel A");
    EXPECT_EQ(cropper.cropString("Channel A", tenPixelFont().font, 20), "Channel A");
}

TEST(StringCropperTest, AppendModeKeepsTheLongestBeginningThatFitsWithTheReplacement)
{
    const StringCropper cropper(CropAppend, ".");
    // At 89 px the dot takes 10 and leaves 79, room for 7 characters: "Channel.". Below 10 px not
    // even the dot fits, so the result is empty.
    struct Case {
        int width;
        const char* cropped;
    } cases[] = {{90, "Channel A"}, {89, "Channel."}, {50, "Chan."}, {20, "C."},
                 {19, "."},         {10, "."},        {9, ""},       {0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(cropper.cropString("Channel A", tenPixelFont().font, c.width), c.cropped) << c.width;
}

TEST(StringCropperTest, MeasuresAMultiLineTextByItsFirstLine)
{
    const StringCropper cropper(CropAppend, ".");
    // "Chan" takes exactly 40 px and fits, so the 90 px second line is kept too.
    EXPECT_EQ(cropper.cropString("Chan\nChannel A", tenPixelFont().font, 40), "Chan\nChannel A");
}

} // namespace
