// The paint pass into the off-screen canvas, checked pixel by pixel.
#include "WidgetTestSupport.h"

#include <Vela/BackgroundDrawingCanvas.h>

using namespace VelaTest;
using Orvo::Vela::BackgroundDrawingCanvas;

namespace {

unsigned pixel(const BackgroundDrawingCanvas& canvas, int x, int y)
{
    const Orvo::Mirra::Picture& p = *canvas.getPicture();
    return p.getData()[x + y * p.getWidth()];
}

// Fills its whole rectangle with `fill` and outlines it with `border` through the paint context.
void paintFill(TestWidget& w, unsigned fill, unsigned border)
{
    w.fnOnPaint = [&w, fill, border](TestWidget&, Orvo::Vela::PaintContext& context) {
        context.drawFillRect(Rect{0, 0, w.getSize().x, w.getSize().y}, fill, border);
    };
}

} // namespace

TEST(BackgroundDrawingCanvas, SizeScaleOriginAndClip)
{
    BackgroundDrawingCanvas canvas;
    canvas.onSize(Point{100, 50});
    EXPECT_EQ(canvas.getPicture()->getWidth(), 100);
    EXPECT_EQ(pixel(canvas, 99, 49), 0u);
    canvas.fillRect(Rect{0, 0, 100, 50}, 0xFF00FF00);
    canvas.onSize(Point{100, 50}); // the same size keeps the pixels
    EXPECT_EQ(pixel(canvas, 10, 10), 0xFF00FF00u);

    canvas.setBackingScaleFactor(2.0f); // reallocates and clears
    ASSERT_EQ(canvas.getPicture()->getWidth(), 200);
    ASSERT_EQ(canvas.getPicture()->getHeight(), 100);
    EXPECT_EQ(pixel(canvas, 10, 10), 0u);
    canvas.setOrigin(Point{3, 4});
    EXPECT_EQ(canvas.getOrigin(), (Point{3, 4}));
    canvas.resetOrigin();
    canvas.fillRect(Rect{1, 1, 3, 3}, 0xFFFF0000);
    EXPECT_EQ(pixel(canvas, 1, 1), 0u);
    EXPECT_EQ(pixel(canvas, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(pixel(canvas, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(pixel(canvas, 6, 6), 0u);

    // fillRect honours the clip rectangle, setAreaColor does not.
    canvas.setClip(Rect{0, 0, 2, 2});
    canvas.fillRect(Rect{0, 0, 10, 10}, 0xFF0000FF);
    EXPECT_EQ(pixel(canvas, 3, 3), 0xFF0000FFu);
    EXPECT_EQ(pixel(canvas, 4, 4), 0xFFFF0000u);
    canvas.setAreaColor(Rect{0, 0, 10, 10}, 0x12345678);
    EXPECT_EQ(pixel(canvas, 15, 15), 0x12345678u);
    // An area reaching past the buffer is cut to it.
    canvas.resetClip();
    canvas.setOrigin(Point{95, 45});
    canvas.setAreaColor(Rect{-2, -2, 20, 20}, 0xFFFFFFFF);
    EXPECT_EQ(pixel(canvas, 199, 99), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(canvas, 185, 85), 0x0u);
}

// One changed widget repaints only its own pixels: the pane clears the collected region and the
// widgets paint it, in z-order.
TEST(BackgroundDrawingCanvas, PaneRepaintsOnlyWhatChanged)
{
    PaneFixture f(Point{60, 40});
    paintFill(*f.root, 0xFF101010, 0);
    auto a = f.add(*f.root, "a", Rect{10, 10, 30, 30});
    auto b = f.add(*f.root, "b", Rect{20, 20, 40, 35});
    paintFill(*a, 0xFFAA0000, 0xFF00AA00);
    paintFill(*b, 0x800000FF, 0);
    BackgroundDrawingCanvas canvas;
    canvas.onSize(f.pane.getSize());
    Region region = runUpdate(f.pane);
    f.pane.paint(canvas, region, Pane::PaintAll);
    EXPECT_EQ(pixel(canvas, 0, 0), 0xFF101010u);
    EXPECT_EQ(pixel(canvas, 10, 10), 0xFF00AA00u); // a's border
    EXPECT_EQ(pixel(canvas, 15, 15), 0xFFAA0000u);
    const unsigned overlap = pixel(canvas, 25, 25); // b, half transparent, over a
    EXPECT_NE(overlap, 0xFFAA0000u);
    EXPECT_EQ(overlap >> 24, 0xFFu);

    // Mark a pixel outside b, then change b: the mark survives, b's pixels are painted anew.
    canvas.setAreaColor(Rect{5, 5, 6, 6}, 0xFFFFFFFF);
    canvas.setAreaColor(Rect{37, 32, 38, 33}, 0xFFFFFFFF);
    b->setSelected(true);
    region = runUpdate(f.pane);
    EXPECT_EQ(rectsOf(region), (std::vector<Rect>{{20, 20, 40, 35}}));
    f.order.clear();
    f.pane.paint(canvas, region, Pane::PaintAll);
    EXPECT_EQ(pixel(canvas, 5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(canvas, 37, 32), pixel(canvas, 36, 32));
    EXPECT_EQ(pixel(canvas, 25, 25), overlap);
    EXPECT_EQ(f.order, (std::vector<std::string>{"root", "a", "b"}));
}
