// Text measurement with glyphs of known advances.
#include <Mirra/Font.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "SyntheticFont.h"

namespace {

using Orvo::Mirra::Font;
using namespace mirra_test;

// 'a' 10 px (640), 'b' 9.5 px rounded to 10 (608), 'c' 10.5 px rounded to 10 (672), 'd' 11 px (704),
// 'e' 6.5 px rounded to 6 (416), 'é' 7 px, U+FFFD 5 px, ' ' 3 px.
class FontMeasureTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_font = std::make_unique<SyntheticFont>("FontMeasureTest");
        ASSERT_NE(s_font->cache, nullptr);
        s_font->with(U'a', glyph(640))
            .with(U'b', glyph(608))
            .with(U'c', glyph(672))
            .with(U'd', glyph(704))
            .with(U'e', glyph(416))
            .with(U'\u00E9', glyph(448))
            .with(U'\uFFFD', glyph(320))
            .with(U' ', glyph(192))
            .metrics(15, 12);
    }
    static void TearDownTestSuite() { s_font.reset(); }

    const Font& font() const { return s_font->font; }

    static std::unique_ptr<SyntheticFont> s_font;
};

std::unique_ptr<SyntheticFont> FontMeasureTest::s_font;

TEST_F(FontMeasureTest, StringWidthSumsRoundedAdvancesUpToTheLengthANulOrANewline)
{
    struct Case {
        const char* text;
        int length;
        int width;
    } cases[] = {
        {"abcd", -1, 41},
        {"abcd", 0, 0},
        {"abcd", 2, 20},
        {"ab\ncd", -1, 20},
        {"ab\0cd", 5, 20},
        {"ee", -1, 12},
        {"a\xC3\xA9", -1, 17},
        {"a\xC3\xA9", 3, 17},
        {"\xC3\xA9"
         "dd",
         1, 5}, // a length inside a character never steps over its end
        {"a\xFF"
         "a",
         -1, 25}, // a byte that begins no character counts as U+FFFD
    };
    for (const Case& c : cases)
        EXPECT_EQ(font().getStringWidth(c.text, c.length), c.width) << c.text << " / " << c.length;
}

TEST_F(FontMeasureTest, StringWidthReadsNothingBehindTheLength)
{
    // Exactly the measured bytes, without a terminator: a read behind them is a fault under ASan.
    const char text[] = {'a', 'b', '\xC3'};
    auto bytes = std::make_unique<char[]>(sizeof text);
    std::memcpy(bytes.get(), text, sizeof text);
    EXPECT_EQ(font().getStringWidth(bytes.get(), 2), 20);
    EXPECT_EQ(font().getStringWidth(bytes.get(), 3), 25);
}

TEST_F(FontMeasureTest, MultilineWidthIsTheWidestLine)
{
    EXPECT_EQ(font().getStringWidthMultiline("a\n\nd d d d"), 53);
    EXPECT_EQ(font().getStringWidthMultiline("dddd\na"), 44);
    EXPECT_EQ(font().getStringWidthMultiline("a\n"), 10);
    EXPECT_EQ(font().getStringWidthMultiline(""), 0);
}

TEST_F(FontMeasureTest, CharPosFindsTheBoundaryByRounding)
{
    struct Case {
        const char* text;
        int x;
        Font::eRounding rounding;
        int offset;
    } cases[] = {
        // At a right edge: after the character in every rounding.
        {"aaa", 10, Font::RoundNearest, 1},
        {"aaa", 10, Font::RoundDown, 1},
        {"aaa", 10, Font::RoundUp, 1},
        // 3 px into a 10 px character.
        {"aaa", 13, Font::RoundNearest, 1},
        {"aaa", 13, Font::RoundDown, 1},
        {"aaa", 13, Font::RoundUp, 2},
        // The middle stays before it; one more pixel goes past.
        {"aaa", 15, Font::RoundNearest, 1},
        {"aaa", 16, Font::RoundNearest, 2},
        {"aaa", 16, static_cast<Font::eRounding>(7), 1}, // unknown roundings round down
        {"aaa", 0, Font::RoundUp, 0},
        {"aaa", -5, Font::RoundUp, 0},
        {"aaa", 1000, Font::RoundNearest, 3},
        {"aa\naa", 1000, Font::RoundUp, 2},
        {"a\xC3\xA9"
         "a",
         14, Font::RoundUp, 3},
        {"a\xC3\xA9"
         "a",
         14, Font::RoundDown, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font().getCharPos(c.text, c.x, c.rounding), c.offset)
            << c.text << " at " << c.x << " rounding " << c.rounding;
}

TEST_F(FontMeasureTest, CharHeightIsTheCachesLineHeight)
{
    EXPECT_EQ(font().getCharHeight(), 15);
    Font failed;
    EXPECT_EQ(failed.getCharHeight(), 10);
    EXPECT_EQ(failed.getCharPos("abc", 100, Font::RoundUp), 3) << "missing glyphs measure 0";
}

} // namespace
