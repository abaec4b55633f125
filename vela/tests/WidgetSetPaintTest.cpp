// The concrete widgets painted once at scale 1 from a style sheet: the bar's panel, the stack's
// shown page, the button's hover look and text, and the switcher's frame for its value.
#include <Vela/Button.h>
#include <Vela/Stack.h>
#include <Vela/Switcher.h>

#include "StyledPaneFixture.h"

using namespace VelaTest;
using Orvo::Vela::Bar;
using Orvo::Vela::Button;
using Orvo::Vela::kAlignLeft;
using Orvo::Vela::Stack;
using Orvo::Vela::Switcher;

namespace {

constexpr unsigned kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00, kGreen = 0xFF00FF00, kGrey = 0xFF808080;

} // namespace

TEST(WidgetSetPaint, BarPanelFillAndBorder)
{
    StyledPane f("vela-paint-bar");
    f.useSheet(
        "Bar#panel { x: 10; y: 10; width: 40; height: 20; background-color: rgb(0, 0, 255); "
        "background-border-color: rgb(255, 255, 0); }\n"
        "Bar#outline { x: 60; y: 10; width: 10; height: 10; background-border-color: rgb(255, 255, 0); }");
    auto panel = std::make_shared<Bar>();
    f.root->insertChildWidget(panel, "panel");
    panel->style(kAlignLeft, nullptr);
    auto outline = std::make_shared<Bar>();
    f.root->insertChildWidget(outline, "outline");
    outline->style(kAlignLeft, nullptr);
    auto unstyled = std::make_shared<Bar>(); // no style call: paints nothing of its own
    f.root->insertChildWidget(unstyled, "panel");
    f.paint();
    struct Probe {
        Point at;
        unsigned colour;
    };
    const Probe probes[] = {
        {{10, 10}, kYellow}, {{49, 29}, kYellow}, {{30, 10}, kYellow}, {{11, 11}, kBlue},
        {{48, 28}, kBlue},   {{50, 30}, 0u},      {{9, 9}, 0u},        {{60, 10}, kYellow},
        {{65, 15}, 0u},      {{69, 19}, kYellow}, {{0, 0}, 0u}, // the unstyled Bar at (0, 0) under the same
                                                                // selector
    };
    for (const Probe& p : probes)
        EXPECT_EQ(f.pixel(p.at.x, p.at.y), p.colour) << p.at.x << "," << p.at.y;
}

TEST(WidgetSetPaint, StackPaintsItsPanelAndTheShownPage)
{
    StyledPane f("vela-paint-stack");
    f.useSheet(
        "Stack { x: 10; y: 10; width: 60; height: 40; margin: 5; background-color: rgb(128, 128, 128); }\n"
        "Bar#page0 { background-color: rgb(0, 0, 255); }\n"
        "Bar#page1 { background-color: rgb(0, 255, 0); outer-margin: 2; }\n");
    auto stack = std::make_shared<Stack>();
    f.root->insertChildWidget(stack, "pages");
    stack->style(nullptr);
    for (const char* id : {"page0", "page1"}) {
        auto page = std::make_shared<Bar>();
        stack->insertChildWidget(page, id);
        page->style(kAlignLeft, nullptr);
    }
    f.paint();
    EXPECT_EQ(f.pixel(12, 12), kGrey);
    EXPECT_EQ(f.pixel(40, 30), kGrey); // no page shown

    stack->setTop(1);
    f.paint();
    // Page 1 fills the content box (15, 15, 65, 45) inside its outer margin 2.
    EXPECT_EQ(f.boundsWhere(Rect{0, 0, 200, 100}, [](unsigned p) { return p == kGreen; }),
              (Rect{17, 17, 63, 43}));
    EXPECT_EQ(f.pixel(16, 16), kGrey);

    stack->setTop(0);
    f.paint();
    EXPECT_EQ(f.boundsWhere(Rect{0, 0, 200, 100}, [](unsigned p) { return p == kBlue; }),
              (Rect{15, 15, 65, 45}));
    EXPECT_EQ(f.boundsWhere(Rect{0, 0, 200, 100}, [](unsigned p) { return p == kGreen; }), Rect{});
}

// The hover look follows the pointer: the pane's over state repaints the button with the over
// colour, and leaving restores the plain one. The text lies over the panel.
TEST(WidgetSetPaint, ButtonLooksAndText)
{
    StyledPane f("vela-paint-button");
    f.useSheet("Button { x: 10; y: 10; width: 40; height: 20; margin: 2; background-color: rgb(0, 0, 255); "
               "foreground-color: rgb(255, 0, 0); }\n"
               "Button:over { background-color: rgb(0, 255, 0); }\n");
    auto button = std::make_shared<Button>();
    f.root->insertChildWidget(button, "btnSave");
    button->style("AW", nullptr);
    f.paint();
    EXPECT_EQ(f.pixel(11, 11), kBlue);
    // "AW" left-aligned in (12, 12, 48, 28), centred vertically: baseline 12 + 1 + 11.
    EXPECT_EQ(f.boundsWhere(Rect{0, 0, 200, 100}, [](unsigned p) { return (p & 0xFF0000) != 0; }),
              (Rect{12, 16, 27, 24}));

    sendPointer(f.pane, Orvo::Mirra::kEventMouseMoved, Point{40, 20});
    f.paint();
    EXPECT_EQ(f.pixel(11, 11), kGreen);
    sendPointer(f.pane, Orvo::Mirra::kEventMouseMoved, Point{150, 80});
    f.paint();
    EXPECT_EQ(f.pixel(11, 11), kBlue);
}

// The frame shown is the style's animation index plus the value's share of animations_for_range;
// a frame past the last, and a negative one, show the last frame.
TEST(WidgetSetPaint, SwitcherShowsTheFrameOfItsValue)
{
    const std::vector<unsigned> frames = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    struct Row {
        const char* rule;
        int value;
        unsigned shown;
    };
    const Row rows[] = {
        {"animations: 4; animations_for_range: 2;", 0, frames[0]},
        {"animations: 4; animations_for_range: 2;", 1, frames[1]},
        {"animations: 4; animations_for_range: 4;", 1, frames[2]},
        {"animations: 4; animations_for_range: 2; animation-index: 2;", 1, frames[3]},
        {"animations: 4;", 1, frames[0]},                          // no frames for the range
        {"animations: 4; animations_for_range: 2;", 7, frames[3]}, // past the last frame
        {"animations: 4; animations_for_range: 2;", -2, frames[3]},
        {"animations_for_range: 2;", 1, frames[0]}, // a picture of one frame: the whole picture
    };
    for (const Row& row : rows) {
        StyledPane f("vela-paint-switcher");
        f.source.pictures["check.png"] = framesPicture(6, 5, frames);
        f.useSheet(std::string("Switcher { x: 10; y: 10; image: url('check.png'); ") + row.rule + " }");
        auto sw = std::make_shared<Switcher>();
        f.root->insertChildWidget(sw, "swDirectThru");
        sw->style("", 0, 2, nullptr);
        sw->setValue(row.value, false);
        f.paint();
        const bool oneFrame = std::string(row.rule).find("animations:") == std::string::npos;
        EXPECT_EQ(sw->getSize(), (Point{6, oneFrame ? 20 : 5})) << row.rule; // a fixed picture sets the size
        EXPECT_EQ(f.pixel(10, 10), row.shown) << row.rule << " value " << row.value;
        EXPECT_EQ(f.pixel(15, 14), row.shown) << row.rule << " value " << row.value;
        if (oneFrame)
            continue;
        EXPECT_EQ(f.pixel(16, 15), 0u) << row.rule;
    }
}

// A click through the pane steps the value and the next paint shows the new frame.
TEST(WidgetSetPaint, SwitcherClickRepaintsTheNewFrame)
{
    StyledPane f("vela-paint-switcher-click");
    f.source.pictures["check.png"] = framesPicture(6, 5, {kBlue, kGreen});
    f.useSheet("Switcher { x: 10; y: 10; image: url('check.png'); animations: 2; "
               "animations_for_range: 2; }");
    auto sw = std::make_shared<Switcher>();
    f.root->insertChildWidget(sw, "swMulticore");
    sw->style("", 0, 2, nullptr);
    f.paint();
    EXPECT_EQ(f.pixel(12, 12), kBlue);
    perform(f.pane, Act::Press, Point{12, 12});
    perform(f.pane, Act::Release, Point{12, 12});
    EXPECT_EQ(sw->getValue(), 1);
    Region region = f.update();
    EXPECT_EQ(region.testRect(Rect{10, 10, 16, 15}), 0);
    f.pane.paint(f.canvas, region, Pane::PaintAll);
    EXPECT_EQ(f.pixel(12, 12), kGreen);
}
