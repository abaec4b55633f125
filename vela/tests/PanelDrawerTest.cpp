// The panel drawer paints a styled widget: fill, border, nine-part picture, dye mask and text, at
// backing scales 1 and 2, pixel by pixel; and the cases where it must draw nothing or less.
#include <gtest/gtest.h>

#include <vector>

#include <Vela/BackgroundDrawingCanvas.h>
#include <Vela/Pane.h>
#include <Vela/PanelDrawer.h>
#include <Vela/StyleSheetManager.h>

#include "PaintTestSupport.h"

using Orvo::Vela::BackgroundDrawingCanvas;
using Orvo::Vela::Pane;
using Orvo::Vela::PanelDrawer;
using Orvo::Vela::StyleSheetManager;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;
using Orvo::Vosk::Region;
using paint_test::PaintWidget;

namespace {

constexpr uint32_t kFill = 0xFF101010, kBorder = 0xFFFF0000, kEdge = 0xFF00C000, kCentre = 0xFF808080;
constexpr uint32_t kDye = 0xFF0000FF, kText = 0xFFFFFFFF;

struct PanelPaint : testing::Test {
    PanelPaint()
    {
        // A 4 x 4 nine-part picture: a one-pixel edge ring around a 2 x 2 centre.
        auto nine = paint_test::solidPicture(4, 4, kEdge, false);
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 3; ++x)
                nine->getData()[x + y * 4] = kCentre;
        source.pictures["nine.png"] = nine;
        source.pictures["mask.png"] = paint_test::solidPicture(3, 3, 0x80000000);
        font = paint_test::boxFont(
            "panel-drawer-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()), 4,
            6, 10, 8, {1.0f, 2.0f});
        source.font = &font->font;
    }

    // A 40 x 20 pane whose root "Panel" paints its panel and the text "X", painted whole at `scale`.
    const Orvo::Mirra::Picture& paint(const std::string& sheet, float scale)
    {
        source.sheets["panel.txt"] = sheet;
        EXPECT_TRUE(manager.loadDefault("panel.txt"));
        root = std::make_shared<PaintWidget>("Panel");
        root->fnPaint = [this](PaintWidget& w, Orvo::Vela::PaintContext& context) {
            drawer.drawPanelItem(w, context);
            drawer.drawTextItem(w, text, context, Orvo::Vela::RotationNone);
        };
        pane.setSize(Point{40, 20});
        pane.setRoot(root, "panel");
        Region region;
        pane.update(region);
        canvas.setBackingScaleFactor(scale);
        canvas.onSize(Point{40, 20});
        pane.paint(canvas, Region(), Pane::PaintAll);
        return *canvas.getPicture();
    }

    paint_test::PaintSource source;
    StyleSheetManager manager{source};
    std::unique_ptr<mirra_test::SyntheticFont> font;
    BackgroundDrawingCanvas canvas;
    Pane pane;
    std::shared_ptr<PaintWidget> root;
    PanelDrawer drawer;
    std::string text = "X";
};

const char* const kFullSheet =
    "Panel { background-color: rgb(16, 16, 16); background-border-color: rgb(255, 0, 0); margin: 4;"
    " image: url('nine.png'); fixed: 1; dye-mask: url('mask.png'); dye-color: rgb(0, 0, 255);"
    " foreground-color: rgb(255, 255, 255); }";

} // namespace

TEST_F(PanelPaint, EveryLayerAtScalesOneAndTwo)
{
    // At scale 1 the picture and the dye fill the area inside the margin, (4, 4, 36, 16); the glyph
    // stands left-aligned and vertically centred there: columns 4..7, rows 7..12. At scale 2 the
    // picture and the mask are scaled copies (no high-density files), the border stays one buffer
    // pixel wide, and the glyphs come from the font's cache at twice the size.
    using paint_test::dyed;
    using paint_test::glyphOver;
    const uint32_t edge = dyed(kEdge, kDye, 128), centre = dyed(kCentre, kDye, 128);
    struct Probe {
        int x, y;
        uint32_t expected;
    };
    const struct {
        float scale;
        std::vector<Probe> probes;
    } cases[] = {
        // clang-format off
        {1.0f, {{0, 0, kBorder}, {39, 19, kBorder}, {20, 0, kBorder}, {0, 10, kBorder},
                {1, 1, kFill}, {3, 10, kFill}, {36, 10, kFill}, {20, 16, kFill},
                {4, 4, edge}, {35, 15, edge}, {20, 4, edge}, {35, 10, edge},
                {20, 10, centre}, {8, 5, centre}, {8, 8, centre}, {5, 6, centre}, {5, 13, centre},
                {4, 8, glyphOver(kText, edge)}, {7, 12, glyphOver(kText, centre)}}},
        {2.0f, {{0, 0, kBorder}, {79, 39, kBorder}, {1, 1, kFill}, {7, 20, kFill}, {72, 20, kFill},
                {8, 8, edge}, {9, 9, edge}, {71, 31, edge},
                {10, 10, centre}, {40, 20, centre}, {16, 20, centre}, {10, 13, centre}, {10, 26, centre},
                {8, 14, glyphOver(kText, edge)}, {15, 25, glyphOver(kText, centre)}}},
        // clang-format on
    };
    for (const auto& c : cases) {
        const auto& p = paint(kFullSheet, c.scale);
        ASSERT_EQ(p.getWidth(), int(40 * c.scale));
        for (const Probe& probe : c.probes)
            EXPECT_EQ(paint_test::pixelAt(p, probe.x, probe.y), probe.expected)
                << "scale " << c.scale << " at " << probe.x << "," << probe.y;
    }
}

TEST_F(PanelPaint, BorderOnlyAndPictureAtItsNaturalSize)
{
    // Only a border colour: an outline, no fill. A picture that is not resizable sizes the widget
    // (4 x 4 plus the margin) and is drawn once at the top-left corner of the area inside the
    // margin, moved by its displacement.
    const auto& p =
        paint("Panel { background-border-color: rgb(255, 0, 0); margin: 4; image: url('nine.png');"
              " relative-left: 2; relative-top: 3; }",
              1.0f);
    EXPECT_EQ(paint_test::pixelAt(p, 0, 0), kBorder);
    EXPECT_EQ(paint_test::pixelAt(p, 1, 1), 0u);
    EXPECT_EQ(paint_test::pixelAt(p, 6, 7), kEdge);
    EXPECT_EQ(paint_test::pixelAt(p, 7, 8), kCentre);
    EXPECT_EQ(paint_test::pixelAt(p, 9, 10), kEdge);
    EXPECT_EQ(paint_test::pixelAt(p, 10, 10), 0u);
    EXPECT_EQ(paint_test::pixelAt(p, 5, 6), 0u);
    EXPECT_EQ(root->getSize(), (Point{12, 12}));
    EXPECT_EQ(paint_test::pixelAt(p, 11, 11), kBorder);
}

TEST_F(PanelPaint, ForegroundZeroDrawsNoText)
{
    const auto& p = paint("Panel { foreground-color: rgba(0, 0, 0, 0); }", 1.0f);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(paint_test::pixelAt(p, x, y), 0u) << x << "," << y;
}

TEST_F(PanelPaint, TextRoomAndCroppingFetchTheirOwnCache)
{
    // Without a preceding drawing call the drawer still reads this widget's values: the text
    // displacement of 3 takes 3 from the room, and the cropping hook sees the width in pixels.
    paint("Panel { foreground-relative-left: 3; }", 2.0f);
    const PanelDrawer fresh;
    EXPECT_EQ(fresh.getMaxTextLength(*root, Rect{0, 0, 30, 12}, Orvo::Vela::RotationNone), 27);
    EXPECT_EQ(fresh.getMaxTextLength(*root, Rect{0, 0, 30, 12}, Orvo::Vela::Rotation90), 12);
    PanelDrawer hooked;
    int seenWidth = -1;
    hooked.m_fnCroppingHook = [&](const Orvo::Vosk::CharSequence& t, const Orvo::Mirra::Font&, int width) {
        seenWidth = width;
        return std::string(t.data(), t.size()) + "!";
    };
    EXPECT_EQ(hooked.getCroppedString(*root, 2.0f, "abc", 27), "abc!");
    EXPECT_EQ(seenWidth, 54);
    EXPECT_EQ(fresh.getCroppedString(*root, 1.0f, "abc", 27), "abc");
}
