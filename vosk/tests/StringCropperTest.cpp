// Tests the string cropper: crops, views, malformed UTF-8 and fit counts.
#include "Vosk/StringCropper.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using Orvo::Vosk::CharSequence;
using Orvo::Vosk::StringCropper;

namespace {

// A fake font: ASCII characters are 1 wide, every other character 2. Sequences are read by their lead byte
// and never past the NUL, so that the font itself copes with malformed text.
std::size_t sequenceLength(const char* s)
{
    const auto lead = static_cast<unsigned char>(*s);
    const std::size_t expected = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t length = 1;
    while (length < expected && s[length] != 0) {
        ++length;
    }
    return length;
}

int charWidth(const char* s)
{
    return static_cast<unsigned char>(*s) < 0x80 ? 1 : 2;
}

int fontWidth(const char* s)
{
    int width = 0;
    for (; *s != 0; s += sequenceLength(s)) {
        width += charWidth(s);
    }
    return width;
}

int fontFit(const char* s, int width)
{
    const char* p = s;
    for (int used = 0; *p != 0 && used + charWidth(p) <= width; p += sequenceLength(p)) {
        used += charWidth(p);
    }
    return static_cast<int>(p - s);
}

// The fit callback may be only an estimate; slack makes it answer for a wider (or narrower) width.
StringCropper::tFitCallback fitWithSlack(int slack)
{
    return [slack](const char* s, int width) { return fontFit(s, width + slack); };
}

const StringCropper::eCropMode kAppend = StringCropper::CropAppend;
const StringCropper::eCropMode kPrepend = StringCropper::CropPrepend;
const StringCropper::eCropMode kMiddle = StringCropper::CropMiddle;
const StringCropper::eCropMode kMiddle2 = StringCropper::CropMiddle2;

StringCropper::eCropMode mode(int value)
{
    return static_cast<StringCropper::eCropMode>(value);
}

// Widths in the fake font: "Grüße aus Köln" is 17, "..." 3, "…" 2, each emoji 2.
const char* const kCologne = "Grüße aus Köln";
const char* const kEmoji = "😀😀😀😀😀😀";
const char* const kEllipsis = "…";

struct CropCase {
    StringCropper::eCropMode mode;
    const char* replacement;
    const char* text;
    int width;
    const char* expected;
    int fitSlack;
};

// Failure messages show the case, not its bytes.
void PrintTo(const CropCase& c, std::ostream* os)
{
    *os << "mode " << c.mode << ", \"" << c.text << "\" at width " << c.width << " -> \"" << c.expected
        << "\"";
}

class StringCropperCases : public testing::TestWithParam<CropCase> {};

TEST_P(StringCropperCases, Crops)
{
    const CropCase& c = GetParam();
    const StringCropper cropper(c.mode, c.replacement);
    EXPECT_EQ(cropper.cropString(c.text, c.width, fontWidth, fitWithSlack(c.fitSlack)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringCropperCases,
    testing::Values(
        // A text that fits comes back unchanged; so does any text in mode 0 or an unknown mode.
        CropCase{kAppend, "...", kCologne, 17, kCologne, 0},
        CropCase{kPrepend, "...", kCologne, 17, kCologne, 0},
        CropCase{kMiddle, "...", kCologne, 100, kCologne, 0},
        CropCase{kMiddle2, "...", kCologne, 17, kCologne, 0},
        CropCase{mode(0), "...", kCologne, 5, kCologne, 0},
        CropCase{mode(12), "...", kCologne, 5, kCologne, 0},
        CropCase{mode(-1), "...", kCologne, 5, kCologne, 0},

        // Append: the longest beginning that fits with the replacement, found from any estimate.
        CropCase{kAppend, "...", kCologne, 8, "Grü...", 0},
        CropCase{kAppend, "...", kCologne, 8, "Grü...", 3},
        CropCase{kAppend, "...", kCologne, 8, "Grü...", -3},
        CropCase{kAppend, "...", kCologne, 9, "Grüß...", 0},
        CropCase{kAppend, kEllipsis, kCologne, 8, "Grüß…", 0},
        CropCase{kAppend, kEllipsis, kEmoji, 7, "😀😀…", 0},
        // Not even one character fits beside the replacement.
        CropCase{kAppend, "...", kCologne, 3, "...", 0}, CropCase{kAppend, "...", kCologne, 3, "...", 3},
        // A replacement wider than the width, or an empty one, is left out.
        CropCase{kAppend, "...", kCologne, 2, "Gr", 0}, CropCase{kAppend, "", kCologne, 5, "Grü", 0},
        CropCase{kAppend, "...", kCologne, 0, "", 0}, CropCase{kAppend, "...", kCologne, -1, "", 0},

        // Prepend: the longest end that fits behind the replacement.
        CropCase{kPrepend, "...", kCologne, 8, "...Köln", 0},
        CropCase{kPrepend, "...", kCologne, 7, "...öln", 0},
        CropCase{kPrepend, "...", kCologne, 7, "...öln", -3},
        CropCase{kPrepend, "...", kCologne, 6, "...ln", 0},
        CropCase{kPrepend, kEllipsis, kEmoji, 7, "…😀😀", 0}, CropCase{kPrepend, "...", kCologne, 3, "...", 0},
        // Without the replacement the estimate is taken as it is: one character too wide here.
        CropCase{kPrepend, ".....", kCologne, 3, "öln", 0}, CropCase{kPrepend, "...", kCologne, 0, "", 0},

        // Middle: the head from the estimate, the tail shortened until everything fits.
        CropCase{kMiddle, "...", kCologne, 10, "Gr...Köln", 0},
        CropCase{kMiddle, "...", kCologne, 9, "Gr...öln", 0},
        CropCase{kMiddle, "...", kCologne, 11, "Grü...öln", 0},
        CropCase{kMiddle, kEllipsis, kEmoji, 7, "😀…😀", 0}, CropCase{kMiddle, "...", kCologne, 4, "...n", 0},
        CropCase{kMiddle, "...", kCologne, 3, "...", 0},
        // A replacement wider than the width gives the Append result.
        CropCase{kMiddle, "...", kCologne, 2, "Gr", 0},

        // Middle2: balanced by characters; the replacement shrinks as the text gets short.
        CropCase{kMiddle2, "...", kCologne, 10, "Gr..Köln", 0},
        CropCase{kMiddle2, kEllipsis, kEmoji, 7, "…😀😀", 0},
        CropCase{kMiddle2, "...", "abcdefghijkl", 11, "abcd...ijkl", 0},
        CropCase{kMiddle2, "...", "abcdefghij", 9, "abc..ghij", 0},
        CropCase{kMiddle2, "...", "abcdefghij", 8, "ab..ghij", 0},
        CropCase{kMiddle2, "...", "abcdefghij", 4, ".hij", 0},
        CropCase{kMiddle2, "...", "abcdefghij", 2, "ij", 0},
        CropCase{kMiddle2, "...", "abcdefghij", 1, "j", 0}, CropCase{kMiddle2, "...", "abcdefghij", 0, "", 0},
        // No space is left beside the replacement.
        CropCase{kMiddle2, "...", "one two three four", 12, "one...four", 0}),
    [](const testing::TestParamInfo<CropCase>& info) { return "Case" + std::to_string(info.index); });

TEST(StringCropperTest, CropsAViewWithoutReadingPastIt)
{
    // The view ends inside a longer buffer: nothing behind it may reach the callbacks or the result.
    const std::string buffer = std::string(kCologne) + "|behind";
    const CharSequence view(buffer.data(), std::string(kCologne).size());
    std::vector<std::string> measured;
    const auto recordingWidth = [&measured](const char* s) {
        measured.emplace_back(s);
        return fontWidth(s);
    };
    const auto recordingFit = [&measured](const char* s, int width) {
        measured.emplace_back(s);
        return fontFit(s, width);
    };

    for (StringCropper::eCropMode cropMode : {kAppend, kPrepend, kMiddle, kMiddle2}) {
        const StringCropper cropper(cropMode, "...");
        for (int width : {0, 6, 11, 17}) {
            EXPECT_EQ(cropper.cropString(view, width, recordingWidth, recordingFit),
                      cropper.cropString(kCologne, width, fontWidth, fontFit))
                << "mode " << cropMode << ", width " << width;
        }
    }
    for (const std::string& s : measured) {
        EXPECT_EQ(s.find('|'), std::string::npos) << s;
    }
}

TEST(StringCropperTest, MalformedUtf8RaisesOutOfRange)
{
    // "Grü" cut inside the ü: the view ends in a truncated sequence, whatever the buffer holds behind it.
    const CharSequence truncated(kCologne, 3);
    // A continuation byte where a character should begin.
    const char* const strayContinuation = "ab\x80"
                                          "cdefgh";
    for (const CharSequence& text : {truncated, CharSequence(strayContinuation)}) {
        try {
            StringCropper(kMiddle2, "...").cropString(text, 1, fontWidth, fontFit);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(),
                         "Invalid UTF-8 sequence encountered while trying to encode UTF-32 character");
        }
    }
    // Append meets the truncated sequence when it steps forwards over it.
    EXPECT_THROW(StringCropper(kAppend, ".").cropString(truncated, 3, fontWidth, fontFit), std::out_of_range);
}

TEST(StringCropperTest, EmptyCallbacksRaiseBadFunctionCall)
{
    const StringCropper::tWidthCallback noWidth;
    const StringCropper::tFitCallback noFit;
    for (StringCropper::eCropMode cropMode : {kAppend, kPrepend, kMiddle, kMiddle2}) {
        const StringCropper cropper(cropMode, "...");
        EXPECT_THROW(cropper.cropString(kCologne, 5, noWidth, fontFit), std::bad_function_call) << cropMode;
        EXPECT_THROW(cropper.cropString(kCologne, 5, fontWidth, noFit), std::bad_function_call) << cropMode;
    }
    // Without cropping nothing is measured.
    EXPECT_EQ(StringCropper().cropString(kCologne, 5, noWidth, noFit), kCologne);
}

TEST(StringCropperTest, FitCountsOutsideTheStringAreKeptInside)
{
    const auto tooFar = [](const char* s, int) { return static_cast<int>(std::string(s).size()) + 100; };
    const auto negative = [](const char*, int) { return -5; };

    // Append searches from any start and still finds the longest beginning.
    const StringCropper append(kAppend, "...");
    EXPECT_EQ(append.cropString(kCologne, 8, fontWidth, tooFar), "Grü...");
    EXPECT_EQ(append.cropString(kCologne, 8, fontWidth, negative), "Grü...");
    // Prepend without its replacement takes the estimate as the start: here the end of the text.
    EXPECT_EQ(StringCropper(kPrepend, ".....").cropString(kCologne, 3, fontWidth, tooFar), "");
}

} // namespace
