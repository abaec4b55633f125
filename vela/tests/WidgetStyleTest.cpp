// Widget style values: typed reads and the widget's own re-read of margins, limits, picture size,
// position, paint pass and z-index.
#include <gtest/gtest.h>

#include <Vela/Pane.h>
#include <Vela/StyleSheetManager.h>

#include "PaintTestSupport.h"

using Orvo::Vela::Margin;
using Orvo::Vela::Pane;
using Orvo::Vela::StyleSheetManager;
using Orvo::Vela::Widget;
using Orvo::Vosk::Point;
using Orvo::Vosk::Region;
using paint_test::PaintWidget;

namespace {

// Each test gets a new source, manager and pane. layout() stores the sheet, loads it as the
// default, builds a new tree and runs one update; the tests then read item.
struct StyleValues : testing::Test {
    // A root "Root" with one child "Item" in a 200 x 200 pane, styled by the sheet and laid out.
    void layout(const std::string& sheet, const Margin* codeMargin = nullptr)
    {
        source.sheets["values.txt"] = sheet;
        // On failure this returns from layout() alone, leaving item null or from an earlier call.
        ASSERT_TRUE(manager.loadDefault("values.txt"));
        root = std::make_shared<PaintWidget>("Root");
        item = std::make_shared<PaintWidget>("Item");
        root->insertChildWidget(item, "item");
        // Set before the update, so the style pass meets a margin that is already there.
        if (codeMargin)
            item->setMargin(*codeMargin);
        pane.setSize(Point{200, 200});
        pane.setRoot(root, "root");
        Region region;
        pane.update(region);
    }

    // The manager is built from the source, so the source comes first; members are destroyed in
    // reverse, which lets it outlive the manager.
    paint_test::PaintSource source;
    StyleSheetManager manager{source};
    Pane pane;
    std::shared_ptr<PaintWidget> root, item;
};

} // namespace

TEST_F(StyleValues, MarginsLimitsAndSizes)
{
    // Margins run left, top, right, bottom: margin 3 with margin-top no gives {3, 0, 3, 3}. A
    // width fixes both limits, so width 100 beats min-width 5 and yields 100 for each.
    const struct {
        const char* sheet;
        Margin margin;
        Point minSize, maxSize;
    } cases[] = {
        {"Item { margin: 4; margin-left: 10; }", {10, 4, 4, 4}, {0, 0}, {0, 0}},
        {"Item { max-width: 50; min-width: 20; max-height: 30; }", {0, 0, 0, 0}, {20, 0}, {50, 30}},
        {"Item { max-width: no; min-width: no; }", {0, 0, 0, 0}, {0, 0}, {0, 0}},
        {"Item { width: 100; min-width: 5; }", {0, 0, 0, 0}, {100, 0}, {100, 0}},
        {"Item { margin: 3; margin-top: no; height: 7; }", {3, 0, 3, 3}, {0, 7}, {0, 7}},
    };
    for (const auto& c : cases) {
        layout(c.sheet);
        EXPECT_EQ(item->getMargin(), c.margin) << c.sheet;
        EXPECT_EQ(item->getMinSize(), c.minSize) << c.sheet;
        EXPECT_EQ(item->getMaxSize(), c.maxSize) << c.sheet;
        source.sheets.clear();
        manager.loadDefault(""); // forget the name so that the next sheet loads
    }
    const Margin byCode{2, 2, 2, 2};
    layout("Item { width: 10; }", &byCode);
    EXPECT_EQ(item->getMargin(), byCode) << "no margin rule keeps the code's margin";
}

TEST_F(StyleValues, PictureSizesTheWidget)
{
    source.pictures["p40.png"] = paint_test::solidPicture(40, 20, 0xFF000000);
    layout("Item { image: url('p40.png'); margin-left: 2; margin-right: 2; margin-top: 3; margin-bottom: 3;"
           " width: 100; }");
    // The margins are added to the picture: 40 + 2 + 2 = 44 wide and 20 + 3 + 3 = 26 high.
    EXPECT_EQ(item->getSize(), (Point{44, 26})) << "the picture's size overrides width";
    manager.loadDefault("");
    layout("Item { image: url('p40.png'); margin: 2; picture-includes-margin: true; }");
    // With the margin counted as part of the picture, nothing is added and the size stays 40 x 20.
    EXPECT_EQ(item->getSize(), (Point{40, 20}));
}

TEST_F(StyleValues, PositionPassAndZIndex)
{
    layout("Item { x: 10; draw_foreground: true; z-index: 3; }");
    EXPECT_EQ(item->getPos(), (Point{10, 0}));
    // A rule for x alone is enough to take the widget out of alignment; y stays 0.
    EXPECT_TRUE(item->isNoAlign());
    EXPECT_TRUE(item->hasFlags(Widget::kFlagForegroundPass));
    EXPECT_FALSE(item->hasFlags(Widget::kFlagBackgroundPass));
    EXPECT_EQ(item->getZIndex(), 3);
    // The update has read the style values, which clears the flag.
    EXPECT_FALSE(item->hasFlags(Widget::kFlagStyleChanged));
}

TEST_F(StyleValues, TypedReadsTakeTheFirstApplyingRule)
{
    // The heavier rule holds a colour where an int is read: the default, though a lighter rule has
    // an int. "no" reads as found and empty.
    layout(
        "Item#item { spacing: rgb(1, 2, 3); margin: no; }\nItem { spacing: 7; picture-includes-margin: 1; }");
    const orvo::symbol spacing(std::string("spacing")), margin(std::string("margin"));
    bool found = true;
    EXPECT_EQ(item->getStyleProperty<int>(spacing, 42, &found), 42);
    EXPECT_FALSE(found);
    // The same property read as unsigned gives the colour: opaque alpha 0xFF on top, then red 1,
    // green 2, blue 3.
    EXPECT_EQ(item->getStyleProperty<unsigned>(spacing, 0u, &found), 0xFF010203u);
    EXPECT_TRUE(found);
    // "no" counts as a value, so the result is 0 and not the default 42.
    EXPECT_EQ(item->getStyleProperty<int>(margin, 42, &found), 0);
    EXPECT_TRUE(found);
    EXPECT_TRUE(item->getStyleProperty<bool>(orvo::symbol(std::string("picture-includes-margin")), false));

    PaintWidget alone("Item");
    // found is still true from the margin read, so the false below must come from this call.
    EXPECT_EQ(alone.getStyleProperty<unsigned>(spacing, 5u, &found), 5u);
    EXPECT_FALSE(found) << "a widget without a pane reads only defaults";
    EXPECT_EQ(alone.getBackingScaleFactor(), 1.0f);
}

TEST_F(StyleValues, StyleDefaultStartsAt18)
{
    layout("Item.plain { }");
    // The rule is empty, so the 18 x 18 comes from styleDefault itself. No update follows, hence
    // the flag is still set at the end.
    item->styleDefault("plain");
    EXPECT_EQ(item->getStyle(), "plain");
    EXPECT_EQ(item->getSize(), (Point{18, 18}));
    EXPECT_EQ(item->getMinSize(), (Point{18, 18}));
    EXPECT_TRUE(item->hasFlags(Widget::kFlagStyleChanged));
}
