// Text panel: measuring a text with the style font and its margins, sizing to the text within the
// style's maximum, and where the label's text lands: alignment and the cut at the margin, with
// synthetic glyphs.
#include <Vela/Label.h>

#include "StyledPaneFixture.h"

using namespace VelaTest;
using Orvo::Vela::Label;
using Orvo::Vela::Rotation90;
using Orvo::Vela::RotationNone;

namespace {

class TestLabel : public Label {
public:
    using Label::m_eTextRotation;
};

std::shared_ptr<TestLabel> addLabel(StyledPane& f, const std::string& id, const std::string& text,
                                    bool autoSize = false)
{
    auto label = std::make_shared<TestLabel>();
    label->m_bAutoSize = autoSize;
    f.root->insertChildWidget(label, id);
    label->style(text, "Text");
    label->setNoAlign(true); // the root packs; these labels keep their own size
    return label;
}

} // namespace

// Width: the widest line; height: the line height times the lines (an empty text is one line);
// both with the margins, and swapped for rotated text.
TEST(TextPanel, MeasuresWithTheStyleFont)
{
    StyledPane f("vela-textpanel-measure");
    f.useSheet("Label { margin: 3; }");
    auto label = addLabel(f, "label", "");
    f.update();
    struct Row {
        const char* text;
        int width, height;
    };
    const Row rows[] = {
        {"", 6, 6 + 14},
        {"A", 6 + 6, 6 + 14},
        {"AW\nA", 6 + 16, 6 + 28},
        {"A\n\nW", 6 + 10, 6 + 42},
    };
    for (const Row& row : rows) {
        label->m_eTextRotation = RotationNone;
        EXPECT_EQ(label->getWidthForText(row.text), row.width) << row.text;
        EXPECT_EQ(label->getHeightForText(row.text), row.height) << row.text;
        label->m_eTextRotation = Rotation90;
        EXPECT_EQ(label->getWidthForText(row.text), 6 + row.height - 6) << row.text;
        EXPECT_EQ(label->getHeightForText(row.text), 6 + row.width - 6) << row.text;
    }
}

// At backing scale 2 the font measures in device pixels (here 13 per 'A', 28 per line); the size
// is their logical value, rounded half away from zero.
TEST(TextPanel, MeasuresAtTheBackingScale)
{
    StyledPane f("vela-textpanel-scale");
    f.useSheet("Label { margin: 3; }");
    f.font.font.setBackingScaleFactor(2.0f);
    f.font.font.getRenderCache()->testPutGlyph('A', mirra_test::glyph(13 * 64, 10, 16, 16, 0));
    f.font.font.getRenderCache()->testSetMetrics(28, 22, -2, 1);
    auto label = addLabel(f, "label", "");
    f.canvas.setBackingScaleFactor(2.0f);
    f.paint(); // the pane takes the canvas's scale
    ASSERT_EQ(f.pane.getBackingScale(), 2.0f);
    EXPECT_EQ(label->getHeightForText("A\nA"), 3 + 3 + 28);
    EXPECT_EQ(label->getWidthForText("A"), 3 + 3 + 7);    // 6.5 rounds up
    EXPECT_EQ(label->getWidthForText("AAA"), 3 + 3 + 20); // 19.5 rounds up
}

// Sizing to the text: the width capped by a non-zero maximum first, then the height measured from
// the whole text; both through the size limits.
TEST(TextPanel, AutoSizeWithinTheStyleMaximum)
{
    struct Row {
        const char* rule;
        const char* text;
        Point size;
    };
    const Row rows[] = {
        {"", "AW\nA", {22, 34}},
        {"max-width: 20;", "AWAW\nA", {20, 34}},  // lines are not wrapped
        {"max-width: no;", "AWAWAW", {54, 20}},   // no maximum
        {"max-height: 25;", "A\nA\nA", {18, 25}}, // the minimum width of styled widgets is 18
        {"max-width: 10; min-width: 0;", "AW", {10, 20}},
    };
    for (const Row& row : rows) {
        StyledPane f("vela-textpanel-auto");
        f.useSheet(std::string("Label { margin: 3; ") + row.rule + " }");
        auto label = addLabel(f, "label", row.text, true);
        f.update();
        EXPECT_EQ(label->getSize(), row.size) << row.rule << " " << row.text;
    }
}

TEST(TextPanel, AutoSizeFollowsTheTextAndWaitsForAPane)
{
    StyledPane f("vela-textpanel-follow");
    f.useSheet("Label { margin: 3; }");
    auto label = std::make_shared<TestLabel>();
    label->m_bAutoSize = true;
    label->style("AW", nullptr);
    label->setText("AWAW");
    EXPECT_EQ(label->getText(), "AWAW");
    EXPECT_EQ(label->getSize(), (Point{18, 18})); // no pane: stored, not measured
    f.root->insertChildWidget(label, "tip");
    label->setNoAlign(true);
    f.update(); // the style re-read in the pane sizes it
    EXPECT_EQ(label->getSize(), (Point{6 + 32, 20}));

    label->setText("A");
    EXPECT_EQ(label->getSize(), (Point{18, 20}));
    // The same text again: no repaint, but the size is still recomputed.
    f.update();
    label->setText("A");
    EXPECT_EQ(label->getInvalidAspects(), 0u);
    label->setSize(Point{70, 70});
    label->setText("A");
    EXPECT_EQ(label->getSize(), (Point{18, 20}));

    // Without automatic sizing a text changes only what is shown.
    label->m_bAutoSize = false;
    label->setText("AWAWAW");
    EXPECT_EQ(label->getSize(), (Point{18, 20}));
}

// Where the text lands inside the margin, by the sheet's alignment; a text longer than the room is
// cut at the margin.
TEST(TextPanel, LabelTextAlignmentAndCut)
{
    struct Row {
        const char* rule;
        const char* text;
        Rect ink; // window coordinates of the painted glyph pixels
    };
    // The label covers (10, 10) to (70, 40) with margin 3: the text rect is (13, 13, 67, 37).
    // "AW" is 15 pixels of ink over a 16-pixel advance; its glyphs are 8 rows above the baseline.
    const Row rows[] = {
        {"", "AW", {13, 21, 28, 29}}, // left, centred vertically: baseline 13 + (24 - 14) / 2 + 11
        {"horizontal-alignment: right;", "AW", {51, 21, 66, 29}},
        {"horizontal-alignment: center;", "AW", {32, 21, 47, 29}},
        {"vertical-alignment: top;", "AW", {13, 16, 28, 24}},
        {"vertical-alignment: bottom;", "AW", {13, 26, 28, 34}},
        {"", "AWAWAWW", {13, 21, 67, 29}}, // the last glyph is cut at the right margin
        {"vertical-alignment: top; foreground-relative-left: 4; foreground-relative-top: 2;",
         "AW",
         {17, 18, 32, 26}},
    };
    for (const Row& row : rows) {
        StyledPane f("vela-textpanel-align");
        f.useSheet(std::string("Label { margin: 3; x: 10; y: 10; width: 60; height: 30; "
                               "background-color: rgb(0, 0, 255); foreground-color: rgb(255, 0, 0); ") +
                   row.rule + " }");
        addLabel(f, "label", row.text);
        f.paint();
        const Rect ink = f.boundsWhere(Rect{0, 0, 200, 100}, [](unsigned p) { return (p & 0xFF0000) != 0; });
        EXPECT_EQ(ink, row.ink) << row.rule << " " << row.text;
        EXPECT_EQ(f.pixel(10, 10), 0xFF0000FFu) << row.rule; // the panel under the text
    }
}
