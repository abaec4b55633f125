// Button: what a user's mouse and keyboard do to it through the pane, as the signals it emits.
#include <Vela/Button.h>

#include <sstream>

#include "WidgetTestSupport.h"

using namespace VelaTest;
using Orvo::Vela::Button;

namespace {

// The using-declaration makes the inherited flag word public here, so that focus() can set a bit
// in it from outside the class.
class TestButton : public Button {
public:
    using Button::m_uFlags;
};

const Point kIn{20, 15}; // (10, 5) in the button
// Beyond the button on both axes: at (10, 10) with size (50, 20) it ends at x 60 and y 30.
const Point kOut{150, 80};
constexpr unsigned kShift = Orvo::Mirra::kModifierShift;

// Hangs a recorder on the button's signals, each appending one string to a shared list, so a test
// compares both what was emitted and in which order. The lambdas capture `this`, so a fixture must
// stay where it was constructed.
struct ButtonFixture : PaneFixture {
    std::shared_ptr<TestButton> button = std::make_shared<TestButton>();
    std::vector<std::string> signals;

    ButtonFixture()
    {
        root->insertChildWidget(button, "button");
        button->style("OK", "PushButton");
        button->setPos(Point{10, 10});
        button->setSize(Point{50, 20});
        runUpdate(pane);
        // The recorders are connected after the update above, so whatever the setup emits stays
        // out of the list. The point arrives in button coordinates: a press at kIn, (20, 15), is
        // recorded as "@10,5".
        button->pressSignal.connect([this](const Button::tSignalData* d, const Point& p) {
            signals.push_back(describe("press", d) + "@" + std::to_string(p.x) + "," + std::to_string(p.y));
        });
        button->clickSignal.connect(
            [this](const Button::tSignalData* d) { signals.push_back(describe("click", d)); });
        button->doubleClickSignal.connect(
            [this](const Button::tSignalData* d) { signals.push_back(describe("double", d)); });
        button->enterSignal.connect([this] { signals.push_back("enter"); });
        button->leaveSignal.connect([this] { signals.push_back("leave"); });
        button->secondaryClickSignal.connect([this](const Orvo::Mirra::MouseEventData* e) {
            signals.push_back("secondary@" + std::to_string(e->point.x) + "," + std::to_string(e->point.y));
        });
        button->repeatSignal.connect([this] { signals.push_back("repeat"); });
        button->hoverSignal.connect([this] { signals.push_back("hover"); });
        button->releaseSignal.connect([this] { signals.push_back("release"); });
    }

    // Packs the signal data between the parentheses without separators, and writes just the
    // departures from a plain first press. That one therefore reads "press()", and one with shift
    // held "press(10000000)".
    static std::string describe(const char* name, const Button::tSignalData* d)
    {
        std::ostringstream out;
        out << name << "(";
        if (d->m_bAfterDoubleClick)
            out << "after";
        // The test is inverted: a cleared flag is what gets written, so ordinary presses stay
        // short.
        if (!d->m_bFirstPress)
            out << "repeated";
        if (d->m_uModifiers)
            out << std::hex << d->m_uModifiers;
        out << ")";
        return out.str();
    }
};

// One user action with the exact signals it must emit. The two defaulted members come last so that
// the many steps that are not consumed and carry no modifiers can leave them out of their braces.
struct Step {
    Act act;
    Point at;
    std::vector<std::string> signals;
    bool consumed = false;
    unsigned modifiers = 0;
};

struct Script {
    const char* name;
    // May be nullptr, for a script that runs on the button as the fixture leaves it.
    std::function<void(ButtonFixture&)> setup;
    std::vector<Step> steps;
};

void focus(ButtonFixture& f)
{
    f.button->m_uFlags |= Widget::kFlagCanFocus;
    f.button->setFocus();
}

// Gives n ticks of which the last alone expects signals: ticks(5, {"repeat"}) is four silent ticks
// and a repeat on the fifth. n must be at least 1, because back() needs an element.
std::vector<Step> ticks(int n, std::vector<std::string> last = {})
{
    std::vector<Step> out(static_cast<std::size_t>(n), Step{Act::Tick, {}, {}});
    out.back().signals = std::move(last);
    return out;
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(Button, NewButtonAndStyle)
{
    auto b = std::make_shared<Button>();
    EXPECT_TRUE(b->getClass() == "Button");
    EXPECT_FALSE(b->hasPaintFunctor());
    EXPECT_FALSE(b->hasFlags(Widget::kFlagCanOver));
    // Hovering and painting are both absent until a style is applied; the checks before and after
    // this call pin that down.
    b->style("Save", "InfoBarButton");
    EXPECT_EQ(b->getText(), "Save");
    EXPECT_EQ(b->getStyle(), "InfoBarButton");
    EXPECT_TRUE(b->hasFlags(Widget::kFlagCanOver));
    EXPECT_TRUE(b->hasPaintFunctor());
    EXPECT_EQ(b->m_iKeyMode, 0);
    EXPECT_EQ(b->m_iHoverDelay, 0);
    EXPECT_FALSE(b->m_bDoubleClickEnabled);
}

TEST(Button, UserScripts)
{
    // Timing as the scripts fix it: a held button repeats on ticks 5, 6 and 7, and is silent once
    // released. With a hover delay of 3, "hover" comes on the third tick and once; leaving after
    // two ticks cancels it, while a press after one tick brings it forward, ahead of "press". A
    // release outside still sends "release" but no click, and "leave" waits for the next plain
    // move.
    const Script scripts[] = {
        {"click",
         nullptr,
         {{Act::Move, kIn, {"enter"}},
          {Act::Press, kIn, {"press(10000000)@10,5"}, false, kShift},
          {Act::Release, kIn, {"release", "click()"}},
          {Act::Move, kOut, {"leave"}}}},
        {"hold for seven ticks", nullptr,
         join({{{Act::Press, kIn, {"press()@10,5"}}},
               ticks(5, {"repeat"}),
               ticks(1, {"repeat"}),
               ticks(1, {"repeat"}),
               {{Act::Release, kIn, {"release", "click()"}}},
               ticks(6)})},
        {"move out and back before the release",
         nullptr,
         {{Act::Move, kIn, {"enter"}},
          {Act::Press, kIn, {"press()@10,5"}},
          {Act::Drag, kOut, {}},
          {Act::Drag, kIn, {}},
          {Act::Release, kIn, {"release", "click()"}}}},
        {"release outside", nullptr,
         join({{{Act::Move, kIn, {"enter"}}, {Act::Press, kIn, {"press()@10,5"}}, {Act::Drag, kOut, {}}},
               ticks(5, {"repeat"}),
               ticks(1, {"repeat"}),
               {{Act::Release, kOut, {"release"}}},
               ticks(6),
               {{Act::Move, kOut, {"leave"}}}})},
        {"disabled",
         [](ButtonFixture& f) {
             // The focus is requested while the button is still enabled, so the script shows that
             // disabling alone leaves Return unconsumed and silent.
             focus(f);
             f.button->setEnabled(false);
             runUpdate(f.pane);
         },
         {{Act::Move, kIn, {}},
          {Act::Press, kIn, {}},
          {Act::Release, kIn, {}},
          {Act::ReturnDown, {}, {}, false}}},
        {"double click",
         nullptr,
         {{Act::Press, kIn, {"press()@10,5"}},
          {Act::Release, kIn, {"release", "click()"}},
          {Act::DoublePress, kIn, {"press()@10,5", "press(after)@10,5", "click(after)"}},
          {Act::Release, kIn, {"release"}}}},
        {"double click handled",
         [](ButtonFixture& f) { f.button->m_bDoubleClickEnabled = true; },
         {{Act::Press, kIn, {"press()@10,5"}},
          {Act::Release, kIn, {"release", "click()"}},
          {Act::DoublePress, kIn, {"press()@10,5", "press(after)@10,5", "double(after)"}},
          {Act::Release, kIn, {"release"}},
          {Act::Press, kIn, {"press()@10,5"}},
          {Act::Release, kIn, {"release", "click()"}}}},
        {"right click", nullptr, {{Act::RightPress, kIn, {}}, {Act::RightRelease, kIn, {"secondary@10,5"}}}},
        {"hover wait cancelled by leaving", [](ButtonFixture& f) { f.button->m_iHoverDelay = 3; },
         join({{{Act::Move, kIn, {"enter"}}}, ticks(2), {{Act::Move, kOut, {"leave"}}}, ticks(3)})},
        {"hover wait runs out", [](ButtonFixture& f) { f.button->m_iHoverDelay = 3; },
         join({{{Act::Move, kIn, {"enter"}}}, ticks(3, {"hover"}), ticks(6)})},
        {"hover wait cut short by a press", [](ButtonFixture& f) { f.button->m_iHoverDelay = 3; },
         join({{{Act::Move, kIn, {"enter"}}},
               ticks(1),
               {{Act::Press, kIn, {"hover", "press()@10,5"}}},
               ticks(5, {"repeat"}),
               {{Act::Release, kIn, {"release", "click()"}}}})},
        {"Return in key mode 0",
         focus,
         {{Act::ReturnDown, {}, {}, true},
          {Act::OtherKeyDown, {}, {}, false},
          {Act::ReturnUp, {}, {}, false}}},
        {"Return in key mode 1",
         [](ButtonFixture& f) {
             focus(f);
             // Mode 1 turns Return into a click, and a key repeat into another click marked as
             // repeated; mode 0 above consumes the key without a signal.
             f.button->m_iKeyMode = 1;
         },
         {{Act::ReturnDown, {}, {"click(10000000)"}, true, kShift},
          {Act::ReturnRepeat, {}, {"click(repeated)"}, true},
          {Act::OtherKeyDown, {}, {}, false}}},
        {"Return in key mode 2",
         [](ButtonFixture& f) {
             focus(f);
             // Mode 2 sends the double-click signal from a single Return, without this script
             // setting m_bDoubleClickEnabled.
             f.button->m_iKeyMode = 2;
         },
         {{Act::ReturnDown, {}, {"double()"}, true}}},
    };
    for (const Script& script : scripts) {
        // A new fixture per script, so no timer, focus or pressed state carries over.
        ButtonFixture f;
        if (script.setup)
            script.setup(f);
        int i = 0;
        for (const Step& step : script.steps) {
            // Also drops what the setup itself may have emitted, before the first step is judged.
            f.signals.clear();
            const bool consumed = perform(f.pane, step.act, step.at, step.modifiers);
            // The index counts the flattened steps from 0: in "hold for seven ticks" the press is
            // step 0 and the first repeat step 5.
            EXPECT_EQ(f.signals, step.signals) << script.name << ", step " << i;
            EXPECT_EQ(consumed, step.consumed) << script.name << ", step " << i;
            ++i;
        }
    }
}

// A handler may remove the button from the tree while the button emits: the pane forgets it and
// the rest of the press sequence sends nothing more to it.
TEST(Button, ClickHandlerRemovesTheButton)
{
    ButtonFixture f;
    // The fixture's shared pointer keeps the button alive after the tree lets go of it, so its
    // parent can still be checked below.
    f.button->clickSignal.connect([&f](const Button::tSignalData*) { f.root->eraseChild(f.button); });
    perform(f.pane, Act::Press, kIn);
    perform(f.pane, Act::Release, kIn);
    EXPECT_EQ(f.signals, (std::vector<std::string>{"press()@10,5", "release", "click()"}));
    EXPECT_EQ(f.button->getParent(), nullptr);
    f.signals.clear();
    // Eight ticks outlast the five after which a held button first repeats, so a repeat still
    // pending for the removed button would show up here.
    for (int i = 0; i < 8; ++i)
        perform(f.pane, Act::Tick, {});
    EXPECT_TRUE(f.signals.empty());
}
