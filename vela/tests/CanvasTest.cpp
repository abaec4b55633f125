// The off-screen canvas: scaled lines, pictures, dye masks and rotated text, pixel by pixel.
#include <gtest/gtest.h>

#include <Vela/BackgroundDrawingCanvas.h>
#include <Vela/LazyPicture.h>

#include "PaintTestSupport.h"

using Orvo::Mirra::Picture;
using Orvo::Vela::BackgroundDrawingCanvas;
using Orvo::Vela::LazyPicture;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;
using paint_test::pixelAt;

namespace {

uint32_t px(const BackgroundDrawingCanvas& c, int x, int y)
{
    return pixelAt(*c.getPicture(), x, y);
}

// A canvas of logical size (w, h) at `scale`, filled with `background`.
std::unique_ptr<BackgroundDrawingCanvas> makeCanvas(int w, int h, float scale, uint32_t background = 0)
{
    auto canvas = std::make_unique<BackgroundDrawingCanvas>();
    canvas->setBackingScaleFactor(scale);
    canvas->onSize(Point{w, h});
    canvas->clear(background);
    return canvas;
}

} // namespace

TEST(Canvas, TranslucentStrokedLineComposesLikeThePictures)
{
    // At scale 2 a horizontal line from (1, 1) to (5, 1) is stroked two pixels wide over the rows
    // 1 and 2 from x 2 to 9, each at full coverage: every pixel is the straight-alpha over of the
    // colour onto the translucent background, not a premultiplied blend.
    const uint32_t background = 0x80204060, colour = 0x80FF8000;
    auto canvas = makeCanvas(8, 4, 2.0f, background);
    canvas->drawLine(Point{1, 1}, Point{5, 1}, colour, false);
    const uint32_t expected = paint_test::over(colour, background);
    for (int x = 2; x < 10; ++x) {
        EXPECT_EQ(px(*canvas, x, 1), expected) << x;
        EXPECT_EQ(px(*canvas, x, 2), expected) << x;
    }
    EXPECT_EQ(px(*canvas, 1, 1), background);
    EXPECT_EQ(px(*canvas, 10, 1), background);
    EXPECT_EQ(px(*canvas, 5, 0), background);
    EXPECT_EQ(px(*canvas, 5, 3), background);
}

TEST(Canvas, StrokedLinesKeepToTheClipRectangle)
{
    auto canvas = makeCanvas(10, 10, 2.0f);
    canvas->setOrigin(Point{2, 2});
    canvas->setClip(Rect{0, 0, 2, 10}); // buffer x 4..7 only
    canvas->drawLine(Point{-2, 1}, Point{8, 1}, 0xFFFFFFFF, false);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(px(*canvas, x, 6), (x >= 4 && x < 8) ? 0xFFFFFFFFu : 0u) << x;
}

TEST(Canvas, FractionalScaleShortensStraightLinesByTheIntegerPart)
{
    // At 1.5 drawLineV goes 10 x 1 buffer pixels down, drawLine the full 15.
    auto canvas = makeCanvas(10, 20, 1.5f);
    canvas->drawLineV(Point{2, 0}, 10, 0xFFFFFFFF);
    canvas->drawLine(Point{4, 0}, Point{4, 10}, 0xFFFFFFFF, false);
    EXPECT_NE(px(*canvas, 3, 9), 0u);
    EXPECT_EQ(px(*canvas, 3, 11), 0u);
    EXPECT_NE(px(*canvas, 6, 14), 0u);
    EXPECT_EQ(px(*canvas, 6, 16), 0u);
}

TEST(Canvas, SetPixelConvertsAndClips)
{
    auto canvas = makeCanvas(4, 4, 2.0f);
    canvas->setPixel(Point{1, 1}, 0xFF112233);
    EXPECT_EQ(px(*canvas, 2, 2), 0xFF112233u);
    canvas->setClip(Rect{0, 0, 1, 1});
    canvas->setPixel(Point{2, 2}, 0xFF445566);
    EXPECT_EQ(px(*canvas, 4, 4), 0u);
    canvas->resetClip();
    canvas->setPixel(Point{9, 9}, 0xFF445566); // outside the buffer: nothing, no fault
}

TEST(Canvas, PictureFormsScaleTheirSourceRectangleDifferently)
{
    // A 4 x 4 picture whose left half is red and right half blue; the source rectangle (2, 0, 4, 1)
    // picks blue in the plain form (converted at scale 2 to the picture's columns 4..7, clamped to
    // the picture) and stays (2, 0, 4, 1) in the lazy form.
    auto picture = paint_test::solidPicture(4, 4, 0xFFFF0000, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            picture->getData()[x + y * 4] = 0xFF0000FF;
    const Rect source{1, 0, 2, 1};
    auto canvas = makeCanvas(8, 8, 2.0f);
    canvas->drawPicture(Point{0, 0}, *picture, 0, &source, Orvo::Vela::CombineCopy);
    EXPECT_EQ(px(*canvas, 0, 0), 0xFF0000FFu); // source (2, 0, 4, 2)
    EXPECT_EQ(px(*canvas, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(px(*canvas, 2, 0), 0u);

    // The lazy picture resolves at 2 to a nearest-neighbour copy of 8 x 8 pixels.
    const LazyPicture lazy(picture);
    canvas->clear(0);
    canvas->drawPicture(Point{0, 0}, lazy, 0, &source, Orvo::Vela::CombineCopy);
    EXPECT_EQ(px(*canvas, 0, 0), 0xFFFF0000u); // source (1, 0, 2, 1) of the 8 x 8 copy
    EXPECT_EQ(px(*canvas, 1, 0), 0u);

    canvas->clear(0);
    canvas->drawPicture(Point{0, 0}, LazyPicture(), 0, nullptr, Orvo::Vela::CombineCopy);
    EXPECT_EQ(px(*canvas, 0, 0), 0u);
}

TEST(Canvas, DyeMaskMixesTowardTheDyeInsideTheTarget)
{
    auto mask = paint_test::solidPicture(2, 2, 0xFF000000);
    mask->setVertResizable(true);
    mask->setHorzResizable(true);
    auto canvas = makeCanvas(4, 4, 2.0f, 0xFF000000);
    canvas->dyeUsingStretchedAlphaMask(Rect{1, 1, 3, 3}, 0xFFFFFFFF, *mask, 0, nullptr);
    EXPECT_EQ(px(*canvas, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(px(*canvas, 5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(px(*canvas, 1, 1), 0xFF000000u);
    EXPECT_EQ(px(*canvas, 6, 6), 0xFF000000u);
}

TEST(Canvas, RotatedTextReadsUpwardAlongTheLeftEdge)
{
    // One glyph 'X' of 4 x 6 pixels on a 10-pixel line (ascent 8); bottom-left alignment in
    // (0, 0, 20, 100) puts it at the rectangle's bottom, against its left edge, turned: 6 columns
    // wide (x 2..7, below the line's top two rows of ascent) and 4 rows high (y 96..99).
    auto font = paint_test::boxFont("canvas-rotated", 4, 6, 10, 8);
    auto canvas = makeCanvas(20, 100, 1.0f);
    canvas->drawText("X", Rect{0, 0, 20, 100}, font->font, 0xFFFFFFFF,
                     Orvo::Vela::eTextAlignment(Orvo::Vela::TextAlignBottom | Orvo::Vela::TextAlignLeft),
                     Orvo::Vela::Rotation90);
    for (int y = 90; y < 100; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(px(*canvas, x, y) != 0, x >= 2 && x < 8 && y >= 96) << x << "," << y;
}

TEST(Canvas, RotatedTextLeftOfTheBufferTouchesOnlyItsVisiblePart)
{
    // The origin lies left of and above the buffer: the visible part starts at the buffer's edge.
    auto font = paint_test::boxFont("canvas-rotated-cut", 4, 6, 10, 8);
    auto canvas = makeCanvas(10, 10, 1.0f, 0xFF101010);
    canvas->setOrigin(Point{-5, -5});
    canvas->drawText("X", Rect{0, 0, 20, 14}, font->font, 0xFFFFFFFF,
                     Orvo::Vela::eTextAlignment(Orvo::Vela::TextAlignBottom | Orvo::Vela::TextAlignLeft),
                     Orvo::Vela::Rotation90);
    // The glyph lies at rectangle columns 2..7 and rows 10..13, buffer x -3..2 and y 5..8.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool glyph = x < 3 && y >= 5 && y < 9;
            EXPECT_EQ(px(*canvas, x, y), glyph ? paint_test::glyphOver(0xFFFFFFFF, 0xFF101010) : 0xFF101010u)
                << x << "," << y;
        }
}
