// A dimmed window dims everything the missing interface concerns, as the screen shows it: with no
// interface the page buttons show no selection (disabled wins over selected, in the frame and in
// the text), and nothing on the channel page shows the accent colour that means "on" (the
// channel badges A to D dim with the controls).
#include "RunningApp.h"

#include <OrvoPlatform/HeadlessDisplay.h>
#include <Vela/Widget.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace cp_test;
using orvo::platform::display::BackBuffer;
using Orvo::Vosk::Rect;

int red(uint32_t p)
{
    return (p >> 16) & 0xFF;
}
int green(uint32_t p)
{
    return (p >> 8) & 0xFF;
}
int blue(uint32_t p)
{
    return p & 0xFF;
}
// The accent's hue, at any strength: the skin's greys and the info bar's error red are not.
bool accentTinted(uint32_t p)
{
    return green(p) > red(p) + 24 && green(p) > blue(p) + 8;
}

class DimmedStateTest : public RunningApp {
protected:
    // One master tick: the window lays out and paints what changed.
    static void tick() { orvo_test::advanceBy(40ms); }
    Rect rectOf(const std::string& path) const
    {
        Orvo::Vela::Widget* w = widget(path);
        return w ? w->getRect() : Rect{};
    }
    // How many pixels of `area` on the screen pass `test`.
    template <class Test> int count(const Rect& area, Test test) const
    {
        const BackBuffer& screen = shown()->presented();
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += test(screen.pixel(x, y)) ? 1 : 0;
        return n;
    }
    uint32_t pixelAt(int x, int y) const { return shown()->presented().pixel(x, y); }

    orvo_test::ScopedVirtualTime m_time;
};

TEST_F(DimmedStateTest, WithoutTheInterfaceNothingSaysOnOrSelected)
{
    plugKessa(2);
    if (!start())
        return;
    const std::string current = kTab + "barButtons/btnCurrent", startup = kTab + "barButtons/btnStartup";
    // The middle of a button's top row: its frame's border.
    const auto border = [&](const std::string& path) {
        const Rect r = rectOf(path);
        return pixelAt((r.left + r.right) / 2, r.top);
    };
    const auto light = [](uint32_t p) { return red(p) > 0x90 && green(p) > 0x90 && blue(p) > 0x90; };
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "unplugged");
        if (!connected)
            m_bus->unplug(m_kessaId);
        tick();
        ASSERT_EQ(widget(kTab + "barChannels")->isEnabled(), connected);
        ASSERT_TRUE(widget(current)->isSelected());
        // The selected segment: its own frame and light text while connected, the disabled frame
        // of its neighbour and no light text without the interface.
        EXPECT_EQ(border(current) != border(startup), connected);
        EXPECT_EQ(count(rectOf(current), light) > 0, connected);
        for (char letter : {'A', 'B', 'C', 'D'}) {
            SCOPED_TRACE(letter);
            const std::string title =
                kTab + "barChannels/barChannelSettings" + letter + "/labelChannelSetupTitle";
            EXPECT_EQ(count(rectOf(title), accentTinted) > 0, connected) << "the badge";
        }
        // Nothing on the page keeps the accent without the interface.
        if (!connected) {
            EXPECT_EQ(count(rectOf(kTab.substr(0, kTab.size() - 1)), accentTinted), 0);
        }
    }
}

} // namespace
