// Switcher and label: the value a user's clicks and Return keys step through the pane, the signals
// that reach the handlers, the range clamp of style, silent setting and the animation frame share.
#include <Vela/Label.h>
#include <Vela/Switcher.h>

#include "WidgetTestSupport.h"

using namespace VelaTest;
using Orvo::Vela::Label;
using Orvo::Vela::Switcher;

namespace {

// Makes two inherited members public, so that tests can allow focus and set the frame count
// directly.
class TestSwitcher : public Switcher {
public:
    using Switcher::m_iAnimationsForRange;
    using Switcher::m_uFlags;
};

const Point kIn{20, 15}; // (10, 5) in the switcher
const Point kOut{150, 80};

// A focused switcher in a pane that writes each signal it sends into one list, so scripts can
// check content and order together.
struct SwitcherFixture : PaneFixture {
    std::shared_ptr<TestSwitcher> sw = std::make_shared<TestSwitcher>();
    std::vector<std::string> signals;

    explicit SwitcherFixture(int min = 0, int count = 2)
    {
        root->insertChildWidget(sw, "swDirectThru");
        // style clamps the value into the range and may send a value signal. The handlers are
        // connected further down, so this set-up step leaves no entry in the list.
        sw->style("Direct Thru", min, count, "ControlPanelCheckbox");
        sw->setPos(Point{10, 10});
        sw->setSize(Point{50, 20});
        // The flag has to be set before setFocus below, since the Return steps of the scripts need
        // the switcher to have the focus.
        sw->m_uFlags |= Widget::kFlagCanFocus;
        runUpdate(pane);
        sw->setFocus();
        sw->valueSignal.connect([this](int v) { signals.push_back("value " + std::to_string(v)); });
        // The point arrives relative to the switcher: kIn (20,15) minus the position (10,10) is
        // recorded as "10,5".
        sw->doubleClickSignal.connect([this](const Orvo::Mirra::MouseEventData* e) {
            signals.push_back("double@" + std::to_string(e->point.x) + "," + std::to_string(e->point.y));
        });
        sw->secondaryClickSignal.connect([this](const Orvo::Mirra::MouseEventData* e) {
            signals.push_back("secondary@" + std::to_string(e->point.x) + "," + std::to_string(e->point.y));
        });
    }
};

// One user action with the exact signals it must cause, the value afterwards and whether the pane
// reports the event as consumed. The mouse steps leave consumed at false.
struct Step {
    Act act;
    Point at;
    std::vector<std::string> signals;
    int value;
    bool consumed = false;
};

} // namespace

TEST(Switcher, NewSwitcherAndStyle)
{
    // This switcher has no parent and no pane, so its defaults and style are shown to work without
    // either.
    auto sw = std::make_shared<Switcher>();
    EXPECT_TRUE(sw->getClass() == "Switcher");
    EXPECT_EQ(sw->getValue(), 0);
    EXPECT_EQ(sw->getMin(), 0);
    EXPECT_EQ(sw->getCount(), 2);
    sw->style("Phono", 0, 2, "ControlPanelSwitch");
    EXPECT_EQ(sw->getText(), "Phono");
    EXPECT_EQ(sw->getStyle(), "ControlPanelSwitch");
    EXPECT_TRUE(sw->hasFlags(Widget::kFlagCanOver));
    EXPECT_TRUE(sw->hasPaintFunctor());
}

TEST(Switcher, UserScripts)
{
    struct Script {
        const char* name;
        int min, count;
        // May be empty, in which case the loop below skips it. It runs after the fixture is
        // complete, so signals it causes are recorded but cleared before the first step.
        std::function<void(SwitcherFixture&)> setup;
        std::vector<Step> steps;
    };
    // A step adds 1 unless the value equals min + count - 1, which goes back to min; in the range
    // of three that is 3, 4, 5, 3. The test is for equality, so 5 in the range 0 to 1 goes on to
    // 6. With a count of 0 the last value is -1, so -1 wraps to 0 and counting then runs on
    // without wrapping. A click steps on release inside the switcher, not on the press.
    const Script scripts[] = {
        {"clicks wrap in the range",
         0,
         2,
         nullptr,
         {{Act::Move, kIn, {}, 0},
          {Act::Press, kIn, {}, 0},
          {Act::Release, kIn, {"value 1"}, 1},
          {Act::Press, kIn, {}, 1},
          {Act::Release, kIn, {"value 0"}, 0}}},
        {"Return steps and is consumed",
         0,
         2,
         nullptr,
         {{Act::ReturnDown, {}, {"value 1"}, 1, true},
          {Act::ReturnRepeat, {}, {"value 0"}, 0, true},
          {Act::ReturnUp, {}, {}, 0, false},
          {Act::OtherKeyDown, {}, {}, 0, false}}},
        {"move out and back, then release outside",
         0,
         2,
         nullptr,
         {{Act::Press, kIn, {}, 0},
          {Act::Drag, kOut, {}, 0},
          {Act::Drag, kIn, {}, 0},
          {Act::Release, kIn, {"value 1"}, 1},
          {Act::Press, kIn, {}, 1},
          {Act::Drag, kOut, {}, 1},
          {Act::Release, kOut, {}, 1}}},
        {"disabled",
         0,
         2,
         [](SwitcherFixture& f) {
             // The update lets the pane take in the disabled state before the first event arrives.
             f.sw->setEnabled(false);
             runUpdate(f.pane);
         },
         {{Act::Press, kIn, {}, 0}, {Act::Release, kIn, {}, 0}, {Act::ReturnDown, {}, {}, 0, false}}},
        {"double click steps once",
         0,
         2,
         nullptr,
         {{Act::Press, kIn, {}, 0},
          {Act::Release, kIn, {"value 1"}, 1},
          {Act::DoublePress, kIn, {"double@10,5"}, 1},
          {Act::Release, kIn, {}, 1}}},
        {"right click",
         0,
         2,
         nullptr,
         {{Act::RightPress, kIn, {}, 0}, {Act::RightRelease, kIn, {"secondary@10,5"}, 0}}},
        {"a range of one value never changes",
         0,
         1,
         nullptr,
         {{Act::Press, kIn, {}, 0}, {Act::Release, kIn, {}, 0}, {Act::ReturnDown, {}, {}, 0, true}}},
        {"a range of three",
         3,
         3,
         nullptr, // the clamp of style made the value 3
         {{Act::ReturnDown, {}, {"value 4"}, 4, true},
          {Act::ReturnDown, {}, {"value 5"}, 5, true},
          {Act::ReturnDown, {}, {"value 3"}, 3, true}}},
        {"outside the range only the last value wraps",
         0,
         2,
         [](SwitcherFixture& f) { f.sw->setValue(5, false); },
         {{Act::ReturnDown, {}, {"value 6"}, 6, true}, {Act::ReturnDown, {}, {"value 7"}, 7, true}}},
        {"a count of 0: the last value lies below the first",
         0,
         0, // style clamped 0 to min + count - 1 = -1
         nullptr,
         {{Act::ReturnDown, {}, {"value 0"}, 0, true},
          {Act::ReturnDown, {}, {"value 1"}, 1, true},
          {Act::ReturnDown, {}, {"value 2"}, 2, true}}},
    };
    for (const Script& script : scripts) {
        // Every script gets a fresh fixture, so no value, focus or pressed button carries over
        // from the one before.
        SwitcherFixture f(script.min, script.count);
        if (script.setup)
            script.setup(f);
        int i = 0;
        for (const Step& step : script.steps) {
            // Clearing here limits the comparison to the signals of this one step.
            f.signals.clear();
            const bool consumed = perform(f.pane, step.act, step.at);
            EXPECT_EQ(f.signals, step.signals) << script.name << ", step " << i;
            EXPECT_EQ(f.sw->getValue(), step.value) << script.name << ", step " << i;
            EXPECT_EQ(consumed, step.consumed) << script.name << ", step " << i;
            ++i;
        }
    }
}

// The application shows read-back values silently and relies on handlers hearing only changes.
TEST(Switcher, SetValueNotifiesOnlyChangesAndOnlyWhenAsked)
{
    SwitcherFixture f;
    struct Row {
        int value;
        bool notify;
        std::vector<std::string> signals;
        bool repaint;
    };
    // The rows run on the same switcher and build on each other: the third finds the value
    // unchanged only because the second set it to 1. Repainting follows the change of value alone,
    // while a signal needs both a change and notify.
    const Row rows[] = {
        {0, true, {}, false},         // the current value: nothing at all
        {1, false, {}, true},         // silent, but shown
        {1, true, {}, false},         // unchanged
        {5, true, {"value 5"}, true}, // outside the range is accepted
        {5, false, {}, false},        {-2, true, {"value -2"}, true},
    };
    for (const Row& row : rows) {
        // The update works off what earlier rows left invalid, so the checks below see only the
        // effect of this setValue.
        runUpdate(f.pane);
        f.signals.clear();
        f.sw->setValue(row.value, row.notify);
        EXPECT_EQ(f.sw->getValue(), row.value);
        EXPECT_EQ(f.signals, row.signals) << row.value << " " << row.notify;
        // This has to come before the update in the next check, which uses up the invalid aspects.
        // There a testRect result of 0 means the switcher's whole rectangle is in the region to
        // repaint.
        EXPECT_EQ(f.sw->getInvalidAspects() != 0, row.repaint) << row.value << " " << row.notify;
        EXPECT_EQ(runUpdate(f.pane).testRect(f.sw->getRect()) == 0, row.repaint);
    }
}

// The range clamp of style notifies when it changes the value, in the middle of style.
TEST(Switcher, StyleClampsTheValueIntoTheRange)
{
    struct Row {
        int before, min, count;
        int after;
        bool notified;
    };
    // The last value is min + count - 1, so 9 in 3+4 becomes 6. With a count of -3 it is -4, below
    // the first value, and only one bound is applied: 5 is above it and becomes -4, while -7 lies
    // below min and becomes 0 without being lowered again.
    const Row rows[] = {
        {0, 3, 4, 3, true}, {9, 3, 4, 6, true},  {4, 3, 4, 4, false},  {0, 0, 2, 0, false},
        {1, 0, 1, 0, true}, {0, 0, 0, -1, true}, {5, 0, -3, -4, true}, {-7, 0, -3, 0, true},
    };
    for (const Row& row : rows) {
        auto sw = std::make_shared<Switcher>();
        // The starting value is set silently and before the handler is connected, so whatever is
        // heard comes from style.
        sw->setValue(row.before, false);
        std::vector<int> heard;
        sw->valueSignal.connect([&](int v) { heard.push_back(v); });
        sw->style("", row.min, row.count, nullptr);
        EXPECT_EQ(sw->getValue(), row.after) << row.before << " in " << row.min << "+" << row.count;
        // The handler must hear the clamped value exactly once, or nothing when the value was
        // already in range.
        EXPECT_EQ(heard, row.notified ? std::vector<int>{row.after} : std::vector<int>{}) << row.before;
    }
}

TEST(Switcher, AnimationIndexShareOfTheValue)
{
    struct Row {
        int frames, min, count, value;
        int added;
    };
    // The rows agree with frames * (value - min) / count in integer arithmetic: 3 frames, min 1,
    // count 3 and value 3 add 3 * 2 / 3 = 2. A value of -1 with 3 frames and count 2 gives -3 / 2
    // = -1, not -2. Frames or a count of zero or less add nothing, which also rules out a division
    // by zero.
    const Row rows[] = {
        {2, 0, 2, 0, 0},   {2, 0, 2, 1, 1},   {4, 0, 2, 1, 2}, {0, 0, 2, 1, 0}, // no frames: nothing
        {3, 1, 3, 3, 2},   {2, 0, 2, 5, 5},                                     // outside the range
        {2, 0, 2, -1, -1}, {3, 0, 2, -1, -1},                                   // truncates toward zero
        {2, 0, 0, 1, 0},   {2, 0, -2, 1, 0},                                    // no range count: nothing
        {-2, 0, 2, 1, 0},
    };
    for (const Row& row : rows) {
        auto sw = std::make_shared<TestSwitcher>();
        // style has to come before setValue, because its clamp would pull the values outside the
        // range back in.
        sw->style("", row.min, row.count, nullptr);
        sw->setValue(row.value, false);
        sw->m_iAnimationsForRange = row.frames;
        // Starting from 7 and not 0 shows that the share is added to the index the caller passes
        // in and does not replace it.
        int index = 7;
        sw->recalcAnimationIndex(index);
        EXPECT_EQ(index, 7 + row.added)
            << row.frames << " " << row.min << "+" << row.count << " " << row.value;
    }
}

TEST(Label, StyleAndText)
{
    PaneFixture f;
    auto label = std::make_shared<Label>();
    f.root->insertChildWidget(label, "lblTitle");
    EXPECT_TRUE(label->getClass() == "Label");
    label->style("", "Headline");
    EXPECT_EQ(label->getText(), "");
    EXPECT_EQ(label->getStyle(), "Headline");
    // Even without text, style leaves the label with a size; the test then sets its own, so that
    // the repaint check has a known rectangle.
    EXPECT_EQ(label->getSize(), (Point{18, 18}));
    EXPECT_FALSE(label->hasFlags(Widget::kFlagCanOver));
    EXPECT_TRUE(label->hasPaintFunctor());
    label->setSize(Point{60, 20});
    // Takes care of the invalidation left by style and setSize; otherwise the check for no repaint
    // after the unchanged text would fail.
    runUpdate(f.pane);

    // The same text again repaints nothing; a new one repaints the whole label.
    label->setText("");
    EXPECT_EQ(label->getInvalidAspects(), 0u);
    label->setText("Interface connected.");
    EXPECT_EQ(label->getText(), "Interface connected.");
    // Read before the update on the next line, which clears the aspects and returns the region
    // that covers the label.
    EXPECT_NE(label->getInvalidAspects(), 0u);
    EXPECT_EQ(runUpdate(f.pane).testRect(label->getRect()), 0);
}
