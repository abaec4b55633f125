// The application as it starts: the real module and application object on the headless display
// with a simulated Kessa plugged in, a click at a switch through the display's mouse input, and
// the shut-down that termination runs. It needs the bundle's skin, so it runs in the bundled copy
// of the tests.
#include "RunningApp.h"
#include "TransferTexts.h"

namespace {

using ControlPanelAppTest = cp_test::RunningApp;

TEST_F(ControlPanelAppTest, StartsOnTheKessaWritesAClickAndShutsDown)
{
    plugKessa(2);
    if (!start())
        return;
    ASSERT_EQ(Orvo::Mirra::AppModule::getCurrentModule(), m_module.get());
    ASSERT_NE(ControlPanelApp::s_pDevice, nullptr);
    EXPECT_TRUE(ControlPanelApp::s_pDevice->isConnected());

    ASSERT_EQ(display().windows().size(), 1u);
    EXPECT_EQ(shown()->title(), "Orvo Kessa Control Panel");
    EXPECT_TRUE(shown()->isVisible());

    EXPECT_EQ(cp_test::writesOf(click("MainPanel/TabPanel/TabStack/ChannelSetupTab/barChannels/"
                                      "barChannelSettingsB/barRowInputRouting/swDirectThru")),
              cp_test::Texts{cp_test::W(0x01, 1, 0x0005)});

    // Termination: the windows go first (the application forgets its window), then the module.
    ControlPanelApp* running = app();
    Orvo::Mirra::Application::destroyAllWindows();
    EXPECT_EQ(running->mainWindow(), nullptr);
    Orvo::Mirra::DETAIL::AppModuleStartup::deInit();
    m_bStarted = false;
    EXPECT_EQ(m_module->getApplication(), nullptr);
    EXPECT_EQ(ControlPanelApp::s_pDevice, nullptr);
    // A second shut-down, as after a failed start, is harmless.
    m_module->deInit(false);
    runUntilIdle();
}

} // namespace
