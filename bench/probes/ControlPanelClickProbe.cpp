// The control panel's click figure (ControlPanelBench.cpp): the real application, bundled with its
// skin, on the headless display and the simulated bus with a Kessa plugged in, on a virtual clock.
// Once the window has painted, a click on channel B's Phono switch goes in through the display's
// mouse input; then the clock moves one master tick (40 ms) at a time until the switch's pixels in
// the window's back buffer change. Prints "click_ticks <n>" (the ticks that passed; 0: painted
// before the first), or "click_ticks -1" when nothing changed within ten ticks. Before it, one line
// "click_target <x> <y> <width> <height> <content height>" for each of channels B's and C's Direct
// Thru switches (window coordinates of the content, which the X11 figure clicks). The benchmark
// gives it private home and XDG folders (the single-instance check and the preferences).
#include "WidgetPath.h"

#include <AudioClient/DeviceIds.h>
#include <ControlPanelApp.h>
#include <ControlPanelAppModule.h>
#include <ControlPanelWindow.h>
#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <OrvoPlatform/BackendChoice.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/SimKessa.h>
#include <OrvoTesting/VirtualTime.h>
#include <objc/runtime.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orvo::platform::headless::HeadlessDisplay;

// The back buffer's pixels inside `area` (window coordinates).
std::vector<uint32_t> pixelsOf(const orvo::platform::display::BackBuffer& buffer,
                               const Orvo::Vosk::Rect& area)
{
    std::vector<uint32_t> pixels;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, buffer.height); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.right, buffer.width); ++x)
            pixels.push_back(buffer.pixel(x, y));
    return pixels;
}

int measure()
{
    auto bus = std::make_unique<orvo::platform::usb::SimBus>();
    orvo::platform::usb::SimBus& simBus = *bus;
    if (orvo::platform::usb::installBackend(std::move(bus)) != kIOReturnSuccess)
        return 1;
    orvo::platform::usb::SimKessaConfig config;
    config.vendorId = AudioClient::interfaceVendorId();
    simBus.plug(std::make_shared<orvo::platform::usb::SimKessa>(config));

    ControlPanelAppModule module;
    if (!Orvo::Mirra::DETAIL::AppModuleStartup::init())
        return 1;
    auto* app = static_cast<ControlPanelApp*>(module.getApplication());
    ControlPanelWindow* window = app ? app->mainWindow() : nullptr;
    const auto windows = HeadlessDisplay::current().windows();
    Orvo::Vela::Widget* phono =
        window ? cp_test::findWidget(window->controlPanel(), cp_test::channelPath('B', "swPhono")) : nullptr;
    long ticks = -1;
    if (phono && !windows.empty()) {
        orvo_test::advanceBy(200ms); // laid out and painted
        for (char channel : {'B', 'C'}) {
            Orvo::Vela::Widget* thru =
                cp_test::findWidget(window->controlPanel(), cp_test::channelPath(channel, "swDirectThru"));
            if (!thru)
                continue;
            const Orvo::Vosk::Point at = thru->getTranslatedLocalToWindow(Orvo::Vosk::Point{0, 0});
            std::printf("click_target %d %d %d %d %d\n", at.x, at.y, thru->getRect().width(),
                        thru->getRect().height(), windows.front()->backBuffer().height);
        }
        const Orvo::Vosk::Point corner = phono->getTranslatedLocalToWindow(Orvo::Vosk::Point{0, 0});
        const Orvo::Vosk::Rect r = phono->getRect();
        const Orvo::Vosk::Rect area{corner.x, corner.y, corner.x + r.width(), corner.y + r.height()};
        const std::vector<uint32_t> before = pixelsOf(windows.front()->backBuffer(), area);
        HeadlessDisplay::current().click(windows.front()->id(), corner.x + r.width() / 2,
                                         corner.y + r.height() / 2);
        orvo_test::runUntilIdle();
        for (long tick = 0; tick <= 10 && ticks < 0; ++tick) {
            if (tick > 0)
                orvo_test::advanceBy(40ms);
            if (pixelsOf(windows.front()->backBuffer(), area) != before)
                ticks = tick;
        }
    }
    std::printf("click_ticks %ld\n", ticks);
    std::fflush(stdout);
    Orvo::Mirra::Application::destroyAllWindows();
    Orvo::Mirra::DETAIL::AppModuleStartup::deInit();
    orvo_test::runUntilIdle();
    orvo::platform::usb::installBackend(nullptr);
    return ticks >= 0 ? 0 : 1;
}

} // namespace

int main()
{
    orvo::platform::display::installDisplayBackend(
        orvo::platform::display::makeBackend(orvo::platform::display::BackendChoice::Headless));
    orvo_test::ScopedVirtualTime time;
    void* pool = objc_autoreleasePoolPush();
    const int result = measure();
    objc_autoreleasePoolPop(pool);
    return result;
}
