#pragma once
// ControlPanelWindow: the application's one window, a framework stand-alone window with the
// widget library's pane. It holds the root panel (the pane's root "RootPanel"), the status-bar
// menu once the application has set it up, and whether the window is meant to be shown. The
// user's close request hides window and application instead of closing; the window is destroyed
// only when the application terminates. Implements the panel's ControlPanelShell. Main thread only.
#include "ControlPanel.h"

#include <Mirra/StandaloneWindow.h>
#include <Mirra/StatusBarMenu.h>
#include <Vela/Window.h>

#include <functional>
#include <memory>
#include <string>

class ControlPanelWindow : public Orvo::Vela::Window<Orvo::Mirra::StandaloneWindow>,
                           public ControlPanelShell {
public:
    // Builds the root panel on `device` (may be null, not owned). `onGone` runs from the
    // destructor, so that whoever keeps a pointer to the window can forget it.
    ControlPanelWindow(AudioClient::Device* device, std::function<void()> onGone);
    ~ControlPanelWindow() override;

    // Creates the platform window sized to the root panel, loads the default style sheet into the
    // pane and starts the root panel on `startTab` (empty: the first tab).
    void create(const std::string& startTab);
    bool onEvent(unsigned id, Orvo::Mirra::EventData* data) override;
    // Rebuilds the status-bar menu's entries for the current visibility.
    void updateSystemTray();

    ControlPanel* controlPanel() const { return m_pControlPanel.get(); }

    // ControlPanelShell
    bool hasPlatformWindow() const override;
    Orvo::Vosk::Point getClientSize() const override;
    void setClientSize(const Orvo::Vosk::Point& size) override;
    bool isApplicationVisible() const override;
    std::string getVersionInfo() const override;

    std::shared_ptr<ControlPanel> m_pControlPanel;
    Orvo::Mirra::StatusBarMenu* m_pStatusBarMenu = nullptr;
    bool m_bVisible = false;

private:
    std::function<void()> m_onGone;
};
