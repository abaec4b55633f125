// The window template over a standalone framework window on the headless display: a styled panel
// answers the pointer moving onto it and pressing it, and the window shows the new state after
// one master tick.
#include <chrono>

#include <Mirra/EventTimerManager.h>
#include <Vela/PanelDrawer.h>
#include <Vela/StyleSheetManager.h>
#include <Vela/Window.h>

#include "CocoaWindowTestSupport.h"
#include "PaintTestSupport.h"

namespace {

using orvo::platform::display::MouseEvent;

class PanelWindow : public Orvo::Vela::Window<Orvo::Mirra::StandaloneWindow> {};

class HeadlessWindow : public WindowTesting::CocoaWindowFixture {
protected:
    // One master period of virtual time: the tick paints the canvas and invalidates the window,
    // whose paint event then copies the canvas to the screen.
    static void tick()
    {
        orvo_test::runFor(std::chrono::milliseconds(40));
        orvo_test::runUntilIdle();
    }
    static uint32_t shown(int x, int y) { return peer().presented().pixel(x, y); }
};

} // namespace

TEST_F(HeadlessWindow, HoverAndPressShowAfterOneMasterTick)
{
    Orvo::Mirra::EventTimerManager timers;
    paint_test::PaintSource source;
    source.sheets["window.txt"] = "Panel { background-color: rgb(10, 10, 10); }\n"
                                  "Panel:down { background-color: rgb(0, 0, 200); }\n"
                                  "Panel:over { background-color: rgb(200, 0, 0); }\n";
    Orvo::Vela::StyleSheetManager manager(source);
    manager.loadDefault("window.txt");
    Orvo::Vela::PanelDrawer drawer;
    auto root = std::make_shared<paint_test::PaintWidget>("Root");
    auto panel = std::make_shared<paint_test::PaintWidget>("Panel");
    panel->setNoAlign(true);
    panel->setCanOver(true);
    root->insertChildWidget(panel, "panel");
    panel->setPos(Orvo::Vosk::Point{10, 10});
    panel->setSize(Orvo::Vosk::Point{40, 20});
    panel->fnPaint = [&](paint_test::PaintWidget& w, Orvo::Vela::PaintContext& c) {
        drawer.drawPanelItem(w, c);
    };

    PanelWindow window;
    window.setRoot(root, "root");
    window.create(fixedSize(80, 40));
    window.show(true);
    run();
    EXPECT_EQ(shown(20, 20), 0xFF0A0A0Au);
    EXPECT_EQ(shown(5, 5), 0xFF000000u) << "an opaque window shows the root's transparent pixels black";

    display().mouse(peer().id(), MouseEvent::Type::Moved, 20, 20);
    run();
    EXPECT_EQ(shown(20, 20), 0xFF0A0A0Au) << "the screen changes with the tick";
    tick();
    EXPECT_EQ(shown(20, 20), 0xFFC80000u);

    display().mouse(peer().id(), MouseEvent::Type::Down, 20, 20, 0, 1);
    run();
    tick();
    EXPECT_EQ(shown(20, 20), 0xFF0000C8u);

    display().mouse(peer().id(), MouseEvent::Type::Up, 20, 20, 0, 1);
    display().mouse(peer().id(), MouseEvent::Type::Moved, 70, 35);
    run();
    tick();
    EXPECT_EQ(shown(20, 20), 0xFF0A0A0Au);
    window.destroy();
    run();
}
