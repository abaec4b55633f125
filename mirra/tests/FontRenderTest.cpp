// Drawing text into pictures: the glyph blend and multi-line layout, with glyphs of known
// advances and coverage; one test draws with the default font itself.
#include <Mirra/Font.h>
#include <Mirra/Picture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "SyntheticFont.h"

namespace {

using Orvo::Mirra::Font;
using Orvo::Mirra::Picture;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;
using namespace mirra_test;

std::unique_ptr<Picture> picture(int width, int height, uint32_t fill = 0)
{
    auto p = std::make_unique<Picture>();
    p->setSize(width, height, false);
    std::fill(p->getData(), p->getData() + width * height, fill);
    return p;
}

uint32_t pixel(const Picture& p, int x, int y)
{
    return p.getData()[x + y * p.getWidth()];
}

// The pixels that differ from `fill`, row by row.
std::vector<Point> changed(const Picture& p, uint32_t fill = 0)
{
    std::vector<Point> points;
    for (int y = 0; y < p.getHeight(); ++y) {
        for (int x = 0; x < p.getWidth(); ++x) {
            if (pixel(p, x, y) != fill)
                points.push_back({x, y});
        }
    }
    return points;
}

TEST(FontRenderTest, GlyphBlendWeighsCoverageByTheColoursAlpha)
{
    SyntheticFont font("FontRenderTest-blend");
    ASSERT_NE(font.cache, nullptr);
    struct Case {
        uint8_t coverage;
        uint32_t colour;
        uint32_t destination;
        uint32_t result;
    } cases[] = {
        {255, 0xFFFFFFFF, 0xFF000000, 0xFFFEFEFE}, // full weight keeps 1/256 of the destination
        {128, 0xFFFFFFFF, 0x00000000, 0x807F7F7F}, // colour not divided by the resulting alpha
        {255, 0x80FF0000, 0xFF0000FF, 0xFF7F007F}, // weight 128
        {1, 0xFFFFFFFF, 0x00000000, 0x01000000},   // a = 255: weight 1
        {2, 0x7FFFFFFF, 0x00123456, 0x00123456},   // a = 254: skipped
        {255, 0x00FFFFFF, 0x40123456, 0x40123456}, // alpha 0 draws nothing
        {0, 0xFFFFFFFF, 0x40123456, 0x40123456},
        {255, 0xFF204060, 0xF0A0A0A0, 0xFF204060}, // alpha saturates at 255
    };
    for (const Case& c : cases) {
        auto p = picture(1, 1, c.destination);
        font.font.renderChar(*p, 0, 1, glyph(640, 1, 1, 1, 0, {c.coverage}), c.colour);
        EXPECT_EQ(pixel(*p, 0, 0), c.result)
            << std::hex << int(c.coverage) << " " << c.colour << " on " << c.destination;
    }
}

TEST(FontRenderTest, GlyphLandsAtPenPlusLeftAndBaselineMinusTopInsideTheBounds)
{
    SyntheticFont font("FontRenderTest-place");
    ASSERT_NE(font.cache, nullptr);
    // 3 x 2 pixels, placed 1 column right of the pen and 2 rows above the baseline.
    const auto g = glyph(640, 3, 2, 2, 1);
    struct Case {
        Point origin;
        bool clipping;
        Rect clip;
        std::vector<Point> drawn;
    } cases[] = {
        {{0, 0}, false, {}, {{5, 3}, {6, 3}, {7, 3}, {5, 4}, {6, 4}, {7, 4}}},
        {{2, 1}, false, {}, {{7, 4}, {8, 4}, {9, 4}, {7, 5}, {8, 5}, {9, 5}}},
        {{0, 0}, true, {6, 4, 20, 20}, {{6, 4}, {7, 4}}},
        {{0, 0}, true, {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        auto p = picture(12, 8);
        p->setOrigin(c.origin);
        if (c.clipping)
            p->setClipRect(c.clip);
        font.font.renderChar(*p, 4, 5, g, 0xFFFFFFFF);
        EXPECT_EQ(changed(*p), c.drawn) << &c - cases;
    }

    // Off the picture's edges nothing is written, with clipping off too.
    auto p = picture(4, 4);
    font.font.renderChar(*p, -2, 1, glyph(640, 8, 8, 2, 0), 0xFFFFFFFF);
    EXPECT_EQ(changed(*p).size(), 16u);
}

TEST(FontRenderTest, UnderlinedFontsDrawTheBarBelowTheBaselineFirst)
{
    SyntheticFont font("FontRenderTest-underline", 12, Font::kFlagUnderline);
    ASSERT_NE(font.cache, nullptr);
    font.metrics(10, 8, -2, 2);
    auto p = picture(16, 12);
    // A glyph without rows still gets its bar: as wide as the advance, 2 rows from 2 below the baseline.
    font.font.renderChar(*p, 3, 5, glyph(640), 0xFF808080);
    std::vector<Point> bar;
    for (int y = 7; y < 9; ++y) {
        for (int x = 3; x < 13; ++x)
            bar.push_back({x, y});
    }
    EXPECT_EQ(changed(*p), bar);
    EXPECT_EQ(pixel(*p, 3, 7), 0xFF808080u);

    // With rows, the glyph is drawn as well.
    auto q = picture(16, 12);
    font.font.renderChar(*q, 3, 5, glyph(640, 1, 1, 2, 0, {255}), 0xFFFFFFFF);
    EXPECT_EQ(pixel(*q, 3, 3), 0xFFFEFEFEu);
    EXPECT_EQ(changed(*q).size(), bar.size() + 1);
}

// Glyphs whose bitmap is one pixel at the top-left corner of their line cell: 'a' and 'b' 10 px
// wide, 'w' 30 px; lines 10 px high with the baseline 8 px below their top.
class FontLayoutTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_font = std::make_unique<SyntheticFont>("FontLayoutTest");
        ASSERT_NE(s_font->cache, nullptr);
        s_font->with(U'a', glyph(640, 1, 1, 8))
            .with(U'b', glyph(608, 1, 1, 8))
            .with(U'w', glyph(1920, 1, 1, 8));
        s_font->metrics(10, 8);
    }
    static void TearDownTestSuite() { s_font.reset(); }

    std::vector<Point> layout(const Rect& rect, const char* text, int alignment, int spacing = 0,
                              size_t length = std::string::npos)
    {
        auto p = picture(300, 60);
        const std::string s(text);
        s_font->font.renderTextMultiline(*p, rect,
                                         Orvo::Vosk::CharSequence(s.data(), std::min(length, s.size())),
                                         0xFFFFFFFF, alignment, spacing);
        EXPECT_FALSE(p->isClipping());
        EXPECT_EQ(p->getClipRect(), (Rect{0, 0, 300, 60}));
        return changed(*p);
    }

    static std::unique_ptr<SyntheticFont> s_font;
};

std::unique_ptr<SyntheticFont> FontLayoutTest::s_font;

TEST_F(FontLayoutTest, AlignmentPlacesLinesAndTheBlock)
{
    const Rect rect{10, 10, 110, 50}; // 100 x 40; the block "ab\na" is 20 high
    struct Case {
        int alignment;
        std::vector<Point> cells;
    } cases[] = {
        {Font::AlignLeft | Font::AlignTop, {{10, 10}, {20, 10}, {10, 20}}},
        {0, {{50, 20}, {60, 20}, {55, 30}}}, // spare 80 and 90 px: (d + 1) / 2
        {Font::AlignRight | Font::AlignBottom, {{90, 30}, {100, 30}, {100, 40}}},
        {Font::AlignLeft | Font::AlignRight, {{10, 20}, {20, 20}, {10, 30}}},
        {Font::AlignTop | Font::AlignBottom, {{50, 30}, {60, 30}, {55, 40}}},
        {Font::AlignRight | Font::AlignTop, {{90, 10}, {100, 10}, {100, 20}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout(rect, "ab\na", c.alignment), c.cells) << std::hex << c.alignment;
}

TEST_F(FontLayoutTest, SpacingAndEmptyLinesAdvanceTheBaseline)
{
    const int topLeft = Font::AlignLeft | Font::AlignTop;
    EXPECT_EQ(layout({0, 0, 100, 60}, "a\na\na", topLeft, -2), (std::vector<Point>{{0, 0}, {0, 8}, {0, 16}}));
    EXPECT_EQ(layout({0, 0, 100, 60}, "a\n\na", topLeft, 3), (std::vector<Point>{{0, 0}, {0, 26}}));
    // Centred with spacing: three lines of 10 and two gaps of 5 in 60 px start 10 px down.
    EXPECT_EQ(layout({0, 0, 100, 60}, "a\na\na", Font::AlignLeft, 5),
              (std::vector<Point>{{0, 10}, {0, 25}, {0, 40}}));
}

TEST_F(FontLayoutTest, ATallCentredBlockStartsAboveTheRectangleAndIsClippedToIt)
{
    // Seven lines (70 px) centred in 15 px: the first baseline lies 19 px above the rectangle, so
    // line one is passed over and lines two and three are clipped away; line five's baseline lies
    // below the bottom and ends the text, although its top is inside.
    const Rect rect{0, 20, 100, 35};
    EXPECT_EQ(layout(rect, "a\nb\na\nb\na\nb\na", Font::AlignLeft), (std::vector<Point>{{0, 23}}));
    // A first baseline below the bottom draws nothing; the clip is restored all the same.
    EXPECT_TRUE(layout({0, 0, 100, 5}, "a\na", Font::AlignTop | Font::AlignLeft).empty());
}

TEST_F(FontLayoutTest, WideTextStartsAtTheLeftAndStopsAtTheRight)
{
    const Rect rect{10, 0, 45, 10}; // 35 px: "awa" is 50
    for (int alignment : {0, int(Font::AlignRight), int(Font::AlignLeft)})
        EXPECT_EQ(layout(rect, "awaa", alignment | Font::AlignTop), (std::vector<Point>{{10, 0}, {20, 0}}))
            << alignment;
}

TEST_F(FontLayoutTest, TheTextEndsAtItsLengthAndEmptyInputsDrawNothing)
{
    const int topLeft = Font::AlignLeft | Font::AlignTop;
    EXPECT_EQ(layout({0, 0, 100, 60}, "ab\na", topLeft, 0, 1), (std::vector<Point>{{0, 0}}));
    EXPECT_TRUE(layout({0, 0, 100, 60}, "", topLeft).empty());
    EXPECT_TRUE(layout({0, 0, 100, 60}, "ab", topLeft, 0, 0).empty());
    EXPECT_TRUE(layout({0, 0, 0, 60}, "ab", topLeft).empty());
    EXPECT_TRUE(layout({0, 10, 100, 10}, "ab", topLeft).empty());
}

TEST_F(FontLayoutTest, DrawingClipIsTheRectangleWithinThePicturesClipAndIsRestored)
{
    auto p = picture(300, 60);
    p->setOrigin({5, 0});
    p->setClipRect({0, 0, 15, 60});
    s_font->font.renderTextMultiline(*p, {0, 0, 100, 20}, "aaa", 0xFFFFFFFF, Font::AlignLeft | Font::AlignTop,
                                     0);
    EXPECT_EQ(changed(*p), (std::vector<Point>{{5, 0}, {15, 0}}));
    EXPECT_TRUE(p->isClipping());
    EXPECT_EQ(p->getClipRect(), (Rect{0, 0, 15, 60}));
    EXPECT_EQ(p->getOrigin(), (Point{5, 0}));

    // A rectangle outside the picture's clip draws nothing.
    auto q = picture(300, 60);
    q->setClipRect({200, 0, 300, 60});
    s_font->font.renderTextMultiline(*q, {0, 0, 100, 20}, "aaa", 0xFFFFFFFF, Font::AlignLeft | Font::AlignTop,
                                     0);
    EXPECT_TRUE(changed(*q).empty());
    EXPECT_EQ(q->getClipRect(), (Rect{200, 0, 300, 60}));
}

TEST(FontRenderTest, DefaultFontDrawsALabelInsideItsRectangle)
{
    Font font;
    ASSERT_TRUE(createFromBytes(font, defaultFontBytes(), "FontRenderTest-default", 12));
    auto p = picture(300, 60);
    const Rect rect{20, 10, 280, 50};
    font.renderTextMultiline(*p, rect, "Channel A\nPhono", 0xFF000000 | 0xFFFFFF, 0, 0);
    const std::vector<Point> drawn = changed(*p);
    ASSERT_FALSE(drawn.empty());
    Rect box{drawn[0].x, drawn[0].y, drawn[0].x + 1, drawn[0].y + 1};
    for (const Point& d : drawn)
        box = box.united({d.x, d.y, d.x + 1, d.y + 1});
    EXPECT_TRUE(rect.contains(box));
    EXPECT_LE(box.width(), font.getStringWidthMultiline("Channel A\nPhono") + 2);
    EXPECT_LE(box.height(), 2 * font.getCharHeight());
}

} // namespace
