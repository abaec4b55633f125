#pragma once
// ChannelSetupTab: the channel setup page of the control panel. It holds the page buttons
// "Current" and "Startup" and the four channel panels A to D, and is the one place that reads and
// changes the interface's per-channel settings through AudioClient::Device: the Current page
// addresses the live settings, the Startup page the start-up settings kept in flash. The Startup
// page is shown locked; the info bar's lock button unlocks it, "SAVE" stores it in flash and
// relocks it, "CANCEL" and the lock button relock it without storing (edits already sent stay in
// the interface's start-up settings). Each poll reads the four channels back (updateControls).
//
// Failures: a read that fails changes nothing on show and so writes nothing back; a failed flash
// store is reported in the info bar and the page stays unlocked. A change that fails is reported
// in the info bar (the unlocked Startup page stays unlocked) and its channel shows again what the
// interface holds, read at once. While connected, the Current page is never locked. Main thread
// only.
#include "ChannelSetupPanel.h"
#include "InfoBar.h"

#include <Vela/Bar.h>
#include <Vela/Button.h>

#include <array>
#include <memory>

namespace AudioClient {
class Device;
}

// What the tab needs of the panel that holds it (the root panel).
class ChannelSetupHost {
public:
    // The device facade, or null.
    virtual AudioClient::Device* device() const = 0;
    // The message last set in the info bar; the tab leaves an error message standing.
    virtual InfoBar::tMessage& message() = 0;
    virtual InfoBar* infoBar() const = 0;
    // The index of the tab shown (0: channel setup).
    virtual int currentTab() const = 0;
    // The tab button, or null.
    virtual Orvo::Vela::Widget* tabButton() const = 0;
    // The panel heights changed: restyle and lay out again (the window follows).
    virtual void heightsChanged() = 0;

protected:
    ~ChannelSetupHost() = default;
};

class ChannelSetupTab : public Orvo::Vela::Bar {
public:
    enum ePage : uint32_t { PageCurrent = 0, PageStartup = 1 };

    ChannelSetupTab();
    // Builds the page buttons and the panels; call after inserting the tab into its parent.
    void build(ChannelSetupHost& host);

    static orvo::symbol getClassStatic();
    orvo::symbol getClass() const override;

    void switchChannelSetupPage(ePage page);
    void lockChannelSetupPage(bool lock);
    // The info bar's lock, "SAVE" and "CANCEL" buttons.
    void onLock();
    void onSave();
    void onCancel();
    // Enables or disables the page buttons and panels (on connection changes).
    void enableControls(bool enable);
    // Reads the four channels back and shows them (on the Current page and the locked Startup page).
    void updateControls();
    ChannelSetupPanel::tSettings getDeviceSettings(ePage page, unsigned index);
    void setDirectThru(unsigned index, bool on);
    void setMulticoreCable(unsigned index, bool on);
    void setSensitivity(unsigned index, bool line);

    // Keeps m_pLinkedWidget, when set, as tall as panel A.
    void updatePanel();
    void onChildsAligned() override;

    ePage getPage() const { return m_ePage; }
    bool isLocked() const { return m_bLocked; }
    ChannelSetupPanel& panel(unsigned index) const { return *m_collPanels[index]; }

    // A widget sized along with panel A after each layout; this application sets none.
    std::shared_ptr<Orvo::Vela::Widget> m_pLinkedWidget;

private:
    bool isConnected() const;
    void setMessage(eMessageKind kind, InfoBar::eMessageID id, int lockSelected = -1);
    // A change's result for the channel at `index`: a failure is reported and the channel shows
    // what the interface holds.
    void checkWrite(unsigned index, bool ok);

    ChannelSetupHost* m_pHost = nullptr;
    std::array<std::shared_ptr<ChannelSetupPanel>, 4> m_collPanels;
    ePage m_ePage = PageStartup;
    bool m_bLocked = false;
    bool m_bReadingBack = false; // inside updateControls' series of reads
    std::shared_ptr<Orvo::Vela::Bar> m_pBarButtons;
    std::shared_ptr<Orvo::Vela::Bar> m_pBarChannels;
    std::shared_ptr<Orvo::Vela::Button> m_pBtnCurrent;
    std::shared_ptr<Orvo::Vela::Button> m_pBtnStartup;
    bool m_bMulticoreSupported = false;
};
