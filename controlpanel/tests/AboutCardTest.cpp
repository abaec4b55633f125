// The About card reads as one piece above a dimmed window: the overlay covers the root panel, and
// the band between the root's edges and the card shows the window under the skin's overlay dim,
// never the window itself (no half header around the card), as the headless screen shows it.
#include "RunningApp.h"

#include <Commands.h>
#include <Mirra/Event.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <Vela/Widget.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace cp_test;
using orvo::platform::display::BackBuffer;
using Orvo::Vosk::Rect;

// The overlay dim of the skin, 0xAARRGGBB, and the width of the band around the card (the shadow
// of the card's frame picture).
constexpr uint32_t kDim = 0xB8101114;
constexpr int kBand = 16;

// One channel of the dim laid over `under`, rounded up.
int dimmed(uint32_t under, int shift)
{
    const int alpha = int(kDim >> 24), dim = int((kDim >> shift) & 0xFF), c = int((under >> shift) & 0xFF);
    return (dim * alpha + c * (255 - alpha) + 254) / 255;
}

class AboutCardTest : public RunningApp {
protected:
    static void tick() { orvo_test::advanceBy(40ms); }
    orvo_test::ScopedVirtualTime m_time;
};

TEST_F(AboutCardTest, TheBandAroundTheCardIsTheDimmedWindow)
{
    for (int revision : {2, 0}) {
        SCOPED_TRACE(revision ? "connected" : "no interface");
        if (revision)
            plugKessa(uint8_t(revision));
        if (!start())
            return;
        tick();
        const BackBuffer before = shown()->presented();
        Orvo::Mirra::CommandEventData command;
        command.commandId = CmdAbout;
        app()->onEvent(Orvo::Mirra::kEventCommand, &command);
        tick();
        ASSERT_TRUE(window()->controlPanel()->isOverlayActive());
        const BackBuffer& screen = shown()->presented();
        const Rect overlay = widget("AboutPanel")->getRect();
        ASSERT_EQ(overlay, window()->controlPanel()->getRect()) << "the overlay covers the root";
        const Rect card{overlay.left + kBand, overlay.top + kBand, overlay.right - kBand,
                        overlay.bottom - kBand};
        ASSERT_TRUE(card.contains(widget("AboutPanel/AboutBar")->getRect()));
        // Every pixel of the band is at least as dark as the dim over the window there (the card's
        // shadow darkens it further): the header's word and button do not show through as they are.
        std::vector<std::string> bright;
        for (int y = overlay.top; y < overlay.bottom; ++y)
            for (int x = overlay.left; x < overlay.right; ++x) {
                if (card.contains(Orvo::Vosk::Point{x, y}))
                    continue;
                const uint32_t under = before.pixel(x, y), shownThere = screen.pixel(x, y);
                for (int shift : {16, 8, 0})
                    if (int((shownThere >> shift) & 0xFF) > dimmed(under, shift)) {
                        if (bright.size() < 5)
                            bright.push_back(std::to_string(x) + "," + std::to_string(y));
                        break;
                    }
            }
        EXPECT_EQ(bright, std::vector<std::string>{}) << "pixels of the band lighter than the dim";
        // The card itself is the panel colour, not dimmed.
        EXPECT_EQ(screen.pixel(card.left + 40, card.bottom - 40) & 0xFFFFFF, 0x26282Eu);
        TearDown();
        SetUp();
    }
}

} // namespace
