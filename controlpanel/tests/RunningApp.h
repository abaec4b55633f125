#pragma once
// The control panel as it runs: the real module and application object on the headless display,
// simulated interfaces on the simulated bus, clicks at widgets' window rectangles through the
// display's mouse input (the path a user's click takes). The skin and the status image come from
// the bundle, so a test using it fails outside the bundled copy of the tests. The process gets
// folders of its own (home, preferences, state, run-time) once, for every test that uses the
// fixture: the application's single-instance check and its preferences then meet no other copy
// running on this machine, and leave the user's files alone.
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

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace cp_test {

class RunningApp : public dax2_test::BusFixture {
protected:
    void SetUp() override
    {
        usePrivateFolders();
        m_pool = objc_autoreleasePoolPush();
        BusFixture::SetUp();
    }
    void TearDown() override
    {
        stop();
        BusFixture::TearDown();
        objc_autoreleasePoolPop(m_pool);
    }

    // A simulated Kessa of `revision` with `flash`, not plugged in.
    static std::shared_ptr<dax2_test::SimKessa>
    makeKessa(uint8_t revision, const orvo::platform::usb::KessaSettings& flash = {})
    {
        return orvo_test::makeKessa({AudioClient::interfaceVendorId(), revision, "SIM00042", 0x1021, 0x0123},
                                    flash);
    }
    // Plugs a simulated Kessa of `revision` and lets its arrival run.
    std::shared_ptr<dax2_test::SimKessa> plugKessa(uint8_t revision)
    {
        auto kessa = makeKessa(revision);
        m_kessaId = m_bus->plug(kessa);
        runUntilIdle();
        return kessa;
    }

    // Makes the module and starts the application as the process entry does. False, with a failure
    // added, when the tests do not run from a bundle, the start failed or made no window: the caller
    // returns.
    bool start()
    {
        m_module = std::make_unique<ControlPanelAppModule>();
        if (!moduleInABundle())
            return false;
        m_bStarted = Orvo::Mirra::DETAIL::AppModuleStartup::init();
        EXPECT_TRUE(m_bStarted) << "the application did not start";
        runUntilIdle();
        EXPECT_TRUE(!m_bStarted || window()) << "the application has no window";
        return m_bStarted && window();
    }
    // Whether m_module runs from an application bundle, which has the skin and the status image; a
    // failure naming the fix when not (the test main runs the listed suites from the test bundle).
    bool moduleInABundle() const
    {
        if (std::filesystem::path(m_module->getModuleFileName().getFilesystemPath()).extension() == ".app")
            return true;
        ADD_FAILURE() << "this case needs the application bundle: add its suite to bundledSuites in "
                         "controlpanel/CMakeLists.txt";
        return false;
    }
    // Shuts down as termination does: the windows first, then the module.
    void stop()
    {
        if (m_bStarted) {
            Orvo::Mirra::Application::destroyAllWindows();
            Orvo::Mirra::DETAIL::AppModuleStartup::deInit();
            m_bStarted = false;
        }
        m_module.reset();
        runUntilIdle();
    }

    ControlPanelApp* app() const
    {
        return m_module ? static_cast<ControlPanelApp*>(m_module->getApplication()) : nullptr;
    }
    ControlPanelWindow* window() const { return app() ? app()->mainWindow() : nullptr; }
    static orvo::platform::headless::HeadlessDisplay& display()
    {
        return orvo::platform::headless::HeadlessDisplay::current();
    }
    // The platform window showing the main window; null when there is none.
    orvo::platform::headless::HeadlessWindow* shown() const
    {
        const auto windows = display().windows();
        return windows.empty() ? nullptr : windows.front();
    }

    // The widget at the "/"-separated id path below the root panel; a failure when missing.
    Orvo::Vela::Widget* widget(const std::string& path) const
    {
        Orvo::Vela::Widget* w = window() ? findWidget(window()->controlPanel(), path) : nullptr;
        EXPECT_NE(w, nullptr) << "no widget " << path;
        return w;
    }
    // The widget's centre in window coordinates ({-1, -1} when it is missing).
    Orvo::Vosk::Point centre(const std::string& path) const
    {
        Orvo::Vela::Widget* w = widget(path);
        if (!w)
            return Orvo::Vosk::Point{-1, -1};
        const Orvo::Vosk::Rect r = w->getRect();
        EXPECT_GT(r.width(), 0) << path;
        return w->getTranslatedLocalToWindow(Orvo::Vosk::Point{r.width() / 2, r.height() / 2});
    }
    // A click at the widget's centre in window coordinates, `clickCount` 2 the second press of a
    // double click; answers the transfers it caused.
    std::vector<std::string> click(const std::string& path, int clickCount = 1)
    {
        const Orvo::Vosk::Point p = centre(path);
        auto* platformWindow = shown();
        if (p.x < 0 || !platformWindow)
            return {};
        m_bus->clearTransferLog();
        display().click(platformWindow->id(), p.x, p.y, 0, clickCount);
        runUntilIdle();
        return setupTexts();
    }

    // Home, preferences, state and run-time folders of the process's own, made at the first call
    // and removed when the process exits.
    static void usePrivateFolders()
    {
        static std::filesystem::path s_root;
        if (s_root.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "orvo-app-XXXXXX").string();
            ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "no private folders for the application";
            s_root = pattern;
            for (const char* name :
                 {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "ORVO_RUNNING_BASE"}) {
                std::filesystem::create_directory(s_root / name);
                std::filesystem::permissions(s_root / name, std::filesystem::perms::owner_all);
                setenv(name, (s_root / name).c_str(), 1);
            }
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(s_root, ignored);
            });
        }
    }

    std::unique_ptr<ControlPanelAppModule> m_module;
    bool m_bStarted = false;
    dax2_test::DeviceId m_kessaId = 0;
    void* m_pool = nullptr;
};

} // namespace cp_test
