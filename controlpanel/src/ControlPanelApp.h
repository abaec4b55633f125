#pragma once
// ControlPanelApp: the control panel's application object. init is the start-up: the title, the
// framework application, the refusal of a second copy, the default style sheet, the device facade
// with its status callback, the menu bar, the command line, the main window, the status-bar menu,
// start hidden or shown, tooltips. deInit disconnects and deletes the facade, then stops the
// framework application. onEvent handles the menu and status-bar commands, the check marks of the
// preference items (read from StartupManager whenever the framework updates a menu), the opening
// of a menu (the pane's overlays go unless the about screen shows) and the activation of the
// application. Main thread only; the device status callback runs on the main thread too.
#include <Mirra/Application.h>
#include <Mirra/CLI.h>

#include <filesystem>
#include <string>
#include <vector>

namespace AudioClient {
class Device;
}
class ControlPanelWindow;

class ControlPanelApp : public Orvo::Mirra::Application {
public:
    struct tCmdLnInfo : Orvo::Mirra::CLI::CommandLineInfo {
        // Keeps the start tab of a "tab=" flag; answers true for every flag, false otherwise.
        bool parseParam(const char* param, bool bFlag, bool bLast) override;
        std::string m_strStartTab;
    };

    ControlPanelApp();
    ~ControlPanelApp() override;

    bool init() override;
    void deInit(bool bInitResult) override;
    bool onEvent(unsigned id, Orvo::Mirra::EventData* data) override;
    void onDeviceStatusChanged();

    // Null until init has made the window, and again once the window is gone.
    ControlPanelWindow* mainWindow() const { return m_pMainWindow; }
    const std::vector<std::filesystem::path>& helpDocuments() const { return m_collHelpDocuments; }

    // The one device facade; null before init and after deInit.
    static AudioClient::Device* s_pDevice;

private:
    void showMainWindow();
    void hideMainWindow();

    ControlPanelWindow* m_pMainWindow = nullptr;
    std::vector<std::filesystem::path> m_collHelpDocuments;
    tCmdLnInfo m_cmdLnInfo;
    bool m_bFirstActivation = true;
};
