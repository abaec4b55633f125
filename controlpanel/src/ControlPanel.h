#pragma once
// ControlPanel: the root widget of the main window. It builds the window's widget tree (header
// with the "About" button and the title, the tab button, the tab stack with the channel setup tab
// and the info bar, the about overlay, the tooltip), polls the interface every 20 widget-timer
// ticks while the application is visible, keeps the connection state and its info-bar message,
// keeps the window's content size equal to its content, shows a placed tooltip at the next poll
// and relocks an unlocked Startup page when the window is hidden or destroyed.
//
// What it needs of the application and the window comes through ControlPanelShell, which the
// application shell implements; without one the panel counts as visible, has no window to size
// and shows the version "?.??.???". Main thread only.
#include "ChannelSetupTab.h"
#include "HelpManager.h"
#include "InfoBar.h"

#include <Vela/Bar.h>
#include <Vela/Button.h>
#include <Vela/Label.h>
#include <Vela/Stack.h>
#include <Vosk/Point.h>

#include <memory>
#include <string>

namespace AudioClient {
class Device;
}
class AudioSettingsTab;
class DiagnosticsTab;
namespace Orvo::Dax2 {
struct USBDeviceInfo;
}

// What the panels are set up with.
struct PanelSetupParams {
    // The interface's name on the title label (its "device" attribute), for the style sheet.
    static const std::string s_strDeviceName;
};

// The application and window services the root panel uses; the application shell fills them in.
class ControlPanelShell {
public:
    // The platform window exists (before it does, the window is never resized).
    virtual bool hasPlatformWindow() const = 0;
    // The window's client size, and a new one.
    virtual Orvo::Vosk::Point getClientSize() const = 0;
    virtual void setClientSize(const Orvo::Vosk::Point& size) = 0;
    // False while the application is hidden: no poll and no tooltip then.
    virtual bool isApplicationVisible() const = 0;
    // The module's version text: the bundle's short version cut before its first comma, or
    // "?.??.???" when the bundle has none.
    virtual std::string getVersionInfo() const = 0;

protected:
    ~ControlPanelShell() = default;
};

class ControlPanel : public Orvo::Vela::Bar, public ChannelSetupHost {
public:
    enum eTab : int32_t { TabNone = -1, TabChannelSetup = 0 };
    static constexpr int kPollTicks = 20;

    // `device` may be null; neither is owned.
    ControlPanel(ControlPanelShell* shell, AudioClient::Device* device);
    ~ControlPanel() override;
    // Builds the tree, runs the first connection check and arms the poll; call before the panel
    // becomes the pane's root ("RootPanel").
    void build();
    // Once the panel is in its pane and the style sheet is loaded: the start tab, the help
    // manager, the controls' state, one poll.
    void init();

    static orvo::symbol getClassStatic();
    orvo::symbol getClass() const override;

    void setStartupTab(const std::string& name);
    void switchToTab(eTab tab);
    void updateValues();
    void onCheckConnection(bool force);
    void setInfoMessage(InfoBar::tMessage msg);
    void updateWindowSizeIfNeeded();
    // Called by the window when it is hidden (closed) or destroyed.
    void onHide();
    void onDestroy();

    void showAboutScreen();
    bool isOverlayActive() const;
    void onAboutScreenUpdate();
    // "Firmware: …   Device: " for a device's identity.
    static std::string firmwareText(const Orvo::Dax2::USBDeviceInfo& info);

    void onTimer() override;
    void onChildsAligned() override;

    // ChannelSetupHost
    AudioClient::Device* device() const override { return m_pDevice; }
    InfoBar::tMessage& message() override { return m_message; }
    InfoBar* infoBar() const override { return m_pInfoBar.get(); }
    int currentTab() const override { return m_eCurrentTab; }
    Orvo::Vela::Widget* tabButton() const override { return m_pBtnChannelSetup.get(); }
    void heightsChanged() override;

    HelpManager& helpManager() { return m_helpManager; }
    ChannelSetupTab& channelSetupTab() const { return *m_pChannelSetupTab; }

private:
    // The parts of the tree that build makes: the channel setup tab inserted into the tab stack;
    // the info bar with its buttons bound to that tab (inserted by switchToTab); the about
    // overlay inserted into this panel. Each answers the new widget.
    std::shared_ptr<ChannelSetupTab> createChannelSetupTab();
    std::shared_ptr<InfoBar> createInfoBar();
    std::shared_ptr<Orvo::Vela::Button> createAboutPanel();
    bool isConnected() const;
    void refreshOverlays();

    ControlPanelShell* m_pShell;
    AudioClient::Device* m_pDevice;
    InfoBar::tMessage m_message;
    bool m_bConnected = false;
    bool m_bAccessRefused = false;
    eTab m_eStartTab = TabNone;
    eTab m_eCurrentTab = TabChannelSetup;
    std::shared_ptr<Orvo::Vela::Bar> m_pHeaderPanel, m_pMainPanel, m_pButtonPanel, m_pTabPanel;
    std::shared_ptr<ChannelSetupTab> m_pChannelSetupTab;
    // Tabs this application never builds: the slots stay null.
    std::shared_ptr<AudioSettingsTab> m_pAudioSettingsTab;
    std::shared_ptr<DiagnosticsTab> m_pDiagnosticsTab;
    std::shared_ptr<Orvo::Vela::Button> m_pBtnAudioSettings, m_pBtnDiagnostics;
    std::shared_ptr<InfoBar> m_pInfoBar;
    std::shared_ptr<Orvo::Vela::Stack> m_pTabStack;
    std::shared_ptr<Orvo::Vela::Button> m_pBtnAbout, m_pBtnChannelSetup;
    std::shared_ptr<Orvo::Vela::Label> m_pToolTip;
    std::shared_ptr<Orvo::Vela::Button> m_pAboutPanel;
    std::shared_ptr<Orvo::Vela::Label> m_pAboutVersion, m_pAboutSerial;
    HelpManager m_helpManager;
};
