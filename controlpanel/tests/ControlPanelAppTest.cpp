// The application as it starts: the real module and application object on the headless display
// with a simulated Kessa plugged in, a click at a switch through the display's mouse input, and
// the shut-down that termination runs. It needs the bundle's skin, so it runs in the bundled copy
// of the tests.
#include "Dax2TestSupport.h"
#include "WidgetPath.h"

#include <AudioClient/Device.h>
#include <AudioClient/DeviceIds.h>
#include <ControlPanel.h>
#include <ControlPanelApp.h>
#include <ControlPanelAppModule.h>
#include <ControlPanelWindow.h>
#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>
#include <objc/runtime.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

using orvo::platform::headless::HeadlessDisplay;
using orvo::platform::headless::HeadlessWindow;

std::string text(const orvo::platform::usb::SimTransfer& transfer)
{
    std::string all;
    for (uint8_t byte : transfer.setup) {
        char hex[4];
        std::snprintf(hex, sizeof hex, all.empty() ? "%02X" : " %02X", byte);
        all += hex;
    }
    return all;
}

class ControlPanelAppTest : public dax2_test::BusFixture {
protected:
    void SetUp() override
    {
        m_pool = objc_autoreleasePoolPush();
        BusFixture::SetUp();
    }
    void TearDown() override
    {
        BusFixture::TearDown();
        objc_autoreleasePoolPop(m_pool);
    }
    void* m_pool = nullptr;
};

TEST_F(ControlPanelAppTest, StartsOnTheKessaWritesAClickAndShutsDown)
{
    dax2_test::SimKessaConfig config;
    config.vendorId = AudioClient::interfaceVendorId();
    config.hardwareRevision = 2;
    m_bus->plug(std::make_shared<dax2_test::SimKessa>(config));
    orvo_test::runUntilIdle();

    ControlPanelAppModule module;
    ASSERT_EQ(Orvo::Mirra::AppModule::getCurrentModule(), &module);
    // The skin and the status image come from the bundle; the bundle's own run covers this.
    if (std::filesystem::path(module.getModuleFileName().getFilesystemPath()).extension() != ".app")
        GTEST_SKIP() << "not running from an application bundle";
    ASSERT_TRUE(Orvo::Mirra::DETAIL::AppModuleStartup::init());
    auto* app = static_cast<ControlPanelApp*>(module.getApplication());
    ASSERT_NE(app, nullptr);
    ControlPanelWindow* window = app->mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(ControlPanelApp::s_pDevice, nullptr);
    EXPECT_TRUE(ControlPanelApp::s_pDevice->isConnected());

    const std::vector<HeadlessWindow*> windows = HeadlessDisplay::current().windows();
    ASSERT_EQ(windows.size(), 1u);
    HeadlessWindow* shown = windows.front();
    EXPECT_EQ(shown->title(), "Orvo Kessa Control Panel");
    EXPECT_TRUE(shown->isVisible());
    orvo_test::runUntilIdle();

    Orvo::Vela::Widget* sw =
        cp_test::findWidget(window->controlPanel(), "MainPanel/TabPanel/TabStack/ChannelSetupTab/barChannels/"
                                                    "barChannelSettingsB/barRowInputRouting/swDirectThru");
    ASSERT_NE(sw, nullptr);
    const Orvo::Vosk::Rect r = sw->getRect();
    ASSERT_GT(r.width(), 0);
    const Orvo::Vosk::Point p = sw->getTranslatedLocalToWindow(Orvo::Vosk::Point{r.width() / 2, r.height() / 2});
    m_bus->clearTransferLog();
    HeadlessDisplay::current().click(shown->id(), p.x, p.y);
    orvo_test::runUntilIdle();
    std::vector<std::string> writes;
    for (const auto& transfer : m_bus->transferLog())
        if (transfer.setup[0] == 0x40)
            writes.push_back(text(transfer));
    EXPECT_EQ(writes, std::vector<std::string>{"40 01 01 00 05 00 00 00"});

    // Termination: the windows go first (the application forgets its window), then the module.
    Orvo::Mirra::Application::destroyAllWindows();
    EXPECT_EQ(app->mainWindow(), nullptr);
    Orvo::Mirra::DETAIL::AppModuleStartup::deInit();
    EXPECT_EQ(module.getApplication(), nullptr);
    EXPECT_EQ(ControlPanelApp::s_pDevice, nullptr);
    // A second shut-down, as after a failed start, is harmless.
    module.deInit(false);
    orvo_test::runUntilIdle();
}

} // namespace
