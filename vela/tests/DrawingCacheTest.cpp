// The drawing cache: state colours, palettes, borders and the other paint values, as the state
// of the widget changes without a style-sheet lookup.
#include <gtest/gtest.h>

#include <Vela/DrawingCache.h>
#include <Vela/Pane.h>
#include <Vela/StyleSheetManager.h>

#include "PaintTestSupport.h"

using Orvo::Vela::DrawingCache;
using Orvo::Vela::Pane;
using Orvo::Vela::StyleSheetManager;
using Orvo::Vosk::Point;
using Orvo::Vosk::Region;
using paint_test::PaintWidget;

namespace {

// A pane whose pressed buttons a test can set.
class StatePane : public Pane {
public:
    void pressLeft(bool pressed) { m_buttonPressed[1] = pressed; }
};

struct CacheTest : testing::Test {
    void useSheet(const std::string& text)
    {
        // A new name each time: the manager does not reload the name it holds.
        const std::string name = "cache" + std::to_string(++sheets) + ".txt";
        source.sheets[name] = text;
        ASSERT_TRUE(manager.loadDefault(name));
        root = std::make_shared<PaintWidget>("Root");
        panel = std::make_shared<PaintWidget>("Panel");
        root->insertChildWidget(panel, "panel");
        pane.setSize(Point{100, 100});
        pane.setRoot(root, "root");
        Region region;
        pane.update(region);
    }
    const DrawingCache& cache() { return *manager.getDrawingCache(*panel); }

    // Puts the panel into one of the four states.
    void enter(const std::string& state)
    {
        pane.setOver(nullptr);
        pane.setDown(nullptr);
        pane.pressLeft(false);
        panel->setEnabled(true);
        if (state == "over")
            pane.setOver(panel);
        if (state == "down") {
            pane.setDown(panel);
            pane.pressLeft(true);
        }
        if (state == "disabled")
            panel->setEnabled(false);
    }

    paint_test::PaintSource source;
    StyleSheetManager manager{source};
    StatePane pane;
    std::shared_ptr<PaintWidget> root, panel;
    int sheets = 0;
};

const char* const kStateSheet = "Root { palette3-color0: rgb(9, 9, 9); }\n"
                                "Panel { background-color: rgb(1, 1, 1); }\n"
                                "Panel:over { background-color: rgb(2, 2, 2); }\n"
                                "Panel:down { background-color: rgb(3, 3, 3); }\n"
                                "Panel:!enabled { background-color: rgb(4, 4, 4); }\n";

} // namespace

TEST_F(CacheTest, ColoursOfTheFourStatesWithAndWithoutPalette)
{
    // The palette rule redirects the over and disabled states to the root's palette 3; its colour
    // 0 exists, colour 1 does not and falls back to the state colour.
    useSheet(std::string(kStateSheet) + "Panel:over { background-color-palette: 3; }\n"
                                        "Panel:!enabled { background-color-palette: 3; }\n");
    const struct {
        const char* state;
        unsigned plain, palette0, palette1;
    } cases[] = {
        {"normal", 0xFF010101, 0xFF010101, 0xFF010101},
        {"over", 0xFF020202, 0xFF090909, 0xFF020202},
        {"down", 0xFF030303, 0xFF030303, 0xFF030303},
        {"disabled", 0xFF040404, 0xFF090909, 0xFF040404},
    };
    for (const auto& c : cases) {
        enter(c.state);
        EXPECT_EQ(cache().getColor(Orvo::Vela::RoleBackground, false, 0), c.palette0) << c.state;
        EXPECT_EQ(cache().getColor(Orvo::Vela::RoleBackground, false, 1), c.palette1) << c.state;
    }

    useSheet(kStateSheet);
    for (const auto& c : cases) {
        enter(c.state);
        EXPECT_EQ(cache().getColor(Orvo::Vela::RoleBackground, false, 0), c.plain) << c.state;
    }
}

TEST_F(CacheTest, NoBordersAndWrongUnits)
{
    useSheet("Panel#panel { background-color: no; animation-index: 2px; dye-mask-animation-index: 1.5; }\n"
             "Panel { background-color: rgb(1, 1, 1); background-border-color: rgb(5, 5, 5);"
             " foreground-border-color: rgb(6, 6, 6); animation-index: 3; dye-mask-animation-index: 4;"
             " vertical-alignment: middle; horizontal-alignment: right; picture-includes-margin: yes; }\n");
    const DrawingCache& c = cache();
    EXPECT_EQ(c.getColor(Orvo::Vela::RoleBackground, false, 0), 0u); // "no" in the heavier rule
    EXPECT_EQ(c.getColor(Orvo::Vela::RoleBackground, true, 0), 0xFF050505u);
    EXPECT_EQ(c.getColor(Orvo::Vela::RoleForeground, true, 0), 0xFF060606u);
    EXPECT_EQ(c.getColor(Orvo::Vela::RoleDye, true, 0), 0xFF060606u);
    EXPECT_EQ(c.getAnimationIndex(), 3);        // the px value is skipped
    EXPECT_EQ(c.getDyeMaskAnimationIndex(), 4); // and so is the fraction
    EXPECT_EQ(c.getVerticalTextAlignment(), Orvo::Vela::TextAlignCenter);
    EXPECT_EQ(c.getHorizontalTextAlignment(), Orvo::Vela::TextAlignRight);
    EXPECT_TRUE(c.getPictureIncludesMargin());
    EXPECT_EQ(manager.getDrawingCache(*panel), &c);
}

TEST_F(CacheTest, PicturesFontsAndDisplacementsPerState)
{
    mirra_test::SyntheticFont font("drawing-cache-font");
    source.font = &font.font;
    useSheet(
        "Panel { image: url('a.png'); relative-left: 2; relative-top: 3; foreground-relative-left: 5; }\n"
        "Panel:over { image: no; font-size: 20; }\n");
    EXPECT_EQ(cache().getPanelPicture().getName(), "a.png");
    EXPECT_EQ(cache().getPictureDisplacement(), (Point{2, 3}));
    EXPECT_EQ(cache().getTextDisplacement(), (Point{5, 0}));
    EXPECT_TRUE(cache().getDyeMaskPicture().empty());
    EXPECT_EQ(cache().getTextFont(), &font.font); // the default font
    enter("over");
    EXPECT_TRUE(cache().getPanelPicture().empty());
    EXPECT_EQ(cache().getTextFont(), &font.font); // the sheet's font (the same source font here)
}

TEST_F(CacheTest, WidgetOutsideAPaneHasOnlyDefaults)
{
    useSheet(kStateSheet);
    PaintWidget alone("Panel");
    DrawingCache& c = *manager.getDrawingCache(alone);
    c.rebuildCache(manager);
    EXPECT_EQ(c.getColor(Orvo::Vela::RoleBackground, false, 0), 0u);
    EXPECT_EQ(c.getHorizontalTextAlignment(), Orvo::Vela::TextAlignLeft);
    EXPECT_EQ(&c.getPanelPicture(), &Orvo::Vela::LazyPicture::gEmptyPicture);
}
