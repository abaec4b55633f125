// The paint context cuts every operation to the repaint region within the widget's clip, and
// draws in widget-local coordinates through the canvas's origin.
#include <gtest/gtest.h>

#include <Vela/BackgroundDrawingCanvas.h>
#include <Vela/LazyPicture.h>
#include <Vela/PaintContext.h>

#include "PaintTestSupport.h"

using Orvo::Vela::BackgroundDrawingCanvas;
using Orvo::Vela::PaintContext;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;
using Orvo::Vosk::Region;

namespace {

struct ContextTest : testing::Test {
    ContextTest() { canvas.onSize(Point{30, 20}); }

    // The 30 x 20 buffer as rows of characters: '.' for 0, 'F' fill, 'B' border, '?' anything else.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int y = 0; y < 20; ++y) {
            std::string row;
            for (int x = 0; x < 30; ++x) {
                const uint32_t p = paint_test::pixelAt(*canvas.getPicture(), x, y);
                row += p == 0 ? '.' : p == kFill ? 'F' : p == kBorder ? 'B' : '?';
            }
            out.push_back(row);
        }
        return out;
    }

    static constexpr uint32_t kFill = 0xFF00FF00, kBorder = 0xFFFF0000;
    BackgroundDrawingCanvas canvas;
};

} // namespace

TEST_F(ContextTest, TwoPiecesOfTheRegionAndTheWidgetOrigin)
{
    // A widget at (2, 2) of 10 x 8 in window coordinates; the region has two separate pieces that
    // cut it. Fill and outline land only inside them, in the widget's local frame.
    Region region;
    region.addFast(Rect{0, 0, 5, 20});
    region.addFast(Rect{9, 0, 30, 5});
    const Rect clip{2, 2, 12, 10};
    canvas.setOrigin(Point{2, 2});
    PaintContext context(canvas, region, clip, 1.0f, PaintContext::kPassBackground);
    context.drawFillRect(Rect{0, 0, 10, 8}, kFill, kBorder);
    const std::vector<std::string> expected = {
        "..............................", //
        "..............................", //
        "..BBB....BBB..................", //
        "..BFF....FFB..................", //
        "..BFF....FFB..................", //
        "..BFF.........................", //
        "..BFF.........................", //
        "..BFF.........................", //
        "..BFF.........................", //
        "..BBB.........................", //
    };
    const auto actual = rows();
    for (std::size_t y = 0; y < expected.size(); ++y)
        EXPECT_EQ(actual[y], expected[y]) << y;
    EXPECT_EQ(actual[10], std::string(30, '.'));
}

TEST_F(ContextTest, ClipSmallerThanTheWidgetAndBorderOnly)
{
    // The parent cuts the widget to its left half; only the border colour is given.
    const Region region(Rect{0, 0, 30, 20});
    const Rect clip{0, 0, 4, 20};
    PaintContext context(canvas, region, clip, 1.0f, PaintContext::kPassBackground);
    context.drawFillRect(Rect{0, 0, 8, 4}, 0x00FFFFFF, kBorder);
    const auto actual = rows();
    EXPECT_EQ(actual[0].substr(0, 10), "BBBB......");
    EXPECT_EQ(actual[1].substr(0, 10), "B.........");
    EXPECT_EQ(actual[3].substr(0, 10), "BBBB......");
    EXPECT_FALSE(canvas.getPicture()->isClipping()) << "no clip is left behind";
}

TEST_F(ContextTest, PicturesNaturalOrStretchedAndAMaskThatDoesNotResolve)
{
    const Region region(Rect{0, 0, 30, 20});
    const Rect clip{0, 0, 30, 20};
    PaintContext context(canvas, region, clip, 1.0f, PaintContext::kPassBackground);
    auto picture = paint_test::solidPicture(2, 2, kFill, false);
    context.drawPictureImpl(Rect{0, 0, 6, 6}, picture.get(), 0, Orvo::Vela::CombineCopy);
    picture->setVertResizable(true);
    picture->setHorzResizable(true);
    context.drawPictureImpl(Rect{10, 0, 16, 6}, picture.get(), 0, Orvo::Vela::CombineCopy);
    context.drawPictureImpl(Rect{20, 0, 26, 6}, nullptr, 0, Orvo::Vela::CombineCopy);
    context.dyeUsingStretchedAlphaMask(Rect{0, 0, 30, 20}, 0xFFFF0000, Orvo::Vela::LazyPicture("none.png"),
                                       0);
    const auto actual = rows();
    EXPECT_EQ(actual[1], "FF........FFFFFF..............");
    EXPECT_EQ(actual[5], "..........FFFFFF..............");
}
