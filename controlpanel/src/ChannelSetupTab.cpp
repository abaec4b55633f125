/*
 * Shows the four input channels' settings for one page at a time, Current or Startup, and carries
 * them both ways between panels and device. A click arrives through a panel's callback and is
 * written to the device at once; a failed write makes that channel be read again. In the other
 * direction updateControls reads all four channels. The page, the lock and the read-back flag
 * steer both paths: while connected, entering Startup locks the switches and entering Current
 * unlocks them. build has to run first, as it sets the host and creates the widgets.
 */
#include "ChannelSetupTab.h"

#include "BarRow.h"
#include "HelpManager.h"

#include <AudioClient/Device.h>

using AudioClient::Device;
using Orvo::Vela::Bar;
using Orvo::Vela::Button;

namespace {
// Channels 0 to 3 become the bytes 3, 5, 7 and 9.
uint8_t channelByte(unsigned index)
{
    return static_cast<uint8_t>(3 + 2 * index);
}
} // namespace

ChannelSetupTab::ChannelSetupTab() = default;

void ChannelSetupTab::build(ChannelSetupHost& host)
{
    // The host is kept as a plain pointer, so it must outlive the tab's use of it.
    m_pHost = &host;
    auto pageButton = [this](const char* name, const char* text, ePage page, int helpId) {
        auto button = std::make_shared<Button>();
        m_pBarButtons->insertChildWidget(button, name);
        button->style(text, "btnChannelSetup");
        button->clickSignal.connect(
            [this, page](const Button::tSignalData*) { switchChannelSetupPage(page); });
        button->m_iHelpId = helpId;
        return button;
    };
    m_pBarButtons = insertBarRow(*this, "barButtons");
    m_pBtnCurrent = pageButton("btnCurrent", "Current", PageCurrent, HelpCurrentPage);
    m_pBtnStartup = pageButton("btnStartup", "Startup", PageStartup, HelpStartupPage);
    m_pBarChannels = insertBarRow(*this, "barChannels");
    for (unsigned i = 0; i < 4; ++i) {
        auto panel = std::make_shared<ChannelSetupPanel>();
        m_collPanels[i] = panel;
        m_pBarChannels->insertChildWidget(panel, std::string("barChannelSettings") + char('A' + i));
        panel->build();
        panel->m_fnDirectThru = [this, i](bool on) { setDirectThru(i, on); };
        panel->m_fnMulticoreCable = [this, i](bool on) { setMulticoreCable(i, on); };
        panel->m_fnSensitivity = [this, i](bool line) { setSensitivity(i, line); };
    }
}

void ChannelSetupTab::updatePanel()
{
    if (!m_pLinkedWidget)
        return;
    const std::shared_ptr<ChannelSetupPanel> panelA = m_collPanels[0];
    const int height = m_pLinkedWidget->getRect().height();
    // The width goes in as a negative number, -15 for a margin of 10 and a spacing of 5; the
    // second call takes the width that resulted and swaps in the first panel's height.
    m_pLinkedWidget->setSize(
        Orvo::Vosk::Point{-(panelA->getOuterMargin().right + m_pBarChannels->getSpacing()), height});
    m_pLinkedWidget->setSize(
        Orvo::Vosk::Point{m_pLinkedWidget->getRect().width(), panelA->getRect().height()});
}

void ChannelSetupTab::onChildsAligned()
{
    Bar::onChildsAligned();
    if (m_pLinkedWidget)
        updatePanel();
}

orvo::symbol ChannelSetupTab::getClassStatic()
{
    static const orvo::symbol sc_sId("ChannelSetupTab");
    return sc_sId;
}

orvo::symbol ChannelSetupTab::getClass() const
{
    return getClassStatic();
}

bool ChannelSetupTab::isConnected() const
{
    const Device* device = m_pHost ? m_pHost->device() : nullptr;
    return device && device->isConnected();
}

void ChannelSetupTab::setMessage(eMessageKind kind, InfoBar::eMessageID id, int lockSelected)
{
    if (!m_pHost)
        return;
    InfoBar::tMessage& shown = m_pHost->message();
    if (shown.kind == MsgKindError || shown.id == InfoBar::MsgNoStreaming)
        return; // the connection's error stays on show
    shown = InfoBar::tMessage{kind, id};
    InfoBar* bar = m_pHost->infoBar();
    if (!bar)
        return;
    bar->setMessage(shown);
    // A negative lockSelected leaves the lock button as it is.
    if (lockSelected >= 0)
        bar->lockButton().setSelected(lockSelected == 1);
    bar->update();
}

void ChannelSetupTab::switchChannelSetupPage(ePage page)
{
    const bool changed = page != m_ePage;
    if (changed) {
        m_ePage = page;
        m_pBtnCurrent->setSelected(page == PageCurrent);
        m_pBtnStartup->setSelected(page == PageStartup);
    }
    // Without a connection a page change only moves the selection; choosing the same page again
    // goes on to updateControls, which then drops the Multicore Cable support.
    if (!isConnected() && changed)
        return;
    // A Current page left locked by a relock made while disconnected is unlocked here.
    if (isConnected() && (changed || (page == PageCurrent && m_bLocked)))
        lockChannelSetupPage(page == PageStartup);
    updateControls();
    // Comes after the unlock, whose MsgConfirmStartup would otherwise stay on show.
    if (page == PageCurrent)
        setMessage(MsgKindInfo, InfoBar::MsgCurrentPageHint);
}

void ChannelSetupTab::lockChannelSetupPage(bool lock)
{
    if (lock)
        setMessage(MsgKindLocked, InfoBar::MsgClickLock, 0);
    else
        setMessage(MsgKindUnlocked, InfoBar::MsgConfirmStartup, 1);
    for (const auto& panel : m_collPanels)
        panel->lockControls(lock);
    m_bLocked = lock;
    // False only for an unlocked page other than Current: the Current button is then disabled,
    // Startup stays enabled while it is the page, and the tab button is enabled only while tab 0
    // is showing.
    const bool open = lock || m_ePage == PageCurrent;
    m_pBtnCurrent->setEnabled(open);
    m_pBtnStartup->setEnabled(open || m_ePage == PageStartup);
    if (Orvo::Vela::Widget* tabButton = m_pHost ? m_pHost->tabButton() : nullptr)
        tabButton->setEnabled(open || m_pHost->currentTab() == 0);
}

void ChannelSetupTab::onLock()
{
    lockChannelSetupPage(!m_bLocked);
    // Relocking leads back to the Current page, which unlocks again while connected, so the lock
    // lasts only on Startup.
    if (m_bLocked)
        switchChannelSetupPage(PageCurrent);
}

void ChannelSetupTab::onSave()
{
    if (!isConnected())
        return;
    if (!m_pHost->device()->writeSettingsToFlashMemory(m_ePage)) {
        // Nothing was stored: say so and leave the page open for another try.
        if (!m_bLocked)
            setMessage(MsgKindUnlocked, InfoBar::MsgSaveFailed, 1);
        return;
    }
    if (m_bLocked)
        return;
    // On the Current page the switch below sees no page change but finds the lock set, and so
    // unlocks at once.
    lockChannelSetupPage(true);
    if (m_bLocked)
        switchChannelSetupPage(PageCurrent);
}

void ChannelSetupTab::onCancel()
{
    if (m_bLocked)
        return;
    // The same way out as after a save, without the flash write.
    lockChannelSetupPage(true);
    if (m_bLocked)
        switchChannelSetupPage(PageCurrent);
}

void ChannelSetupTab::enableControls(bool enable)
{
    if (enable == m_pBarButtons->isEnabled())
        return;
    m_pBarButtons->setEnabled(enable);
    m_pBarChannels->setEnabled(enable);
    if (enable) {
        if (m_pHost && m_pHost->currentTab() == 0)
            switchChannelSetupPage(PageCurrent);
        return;
    }
    for (const auto& panel : m_collPanels)
        panel->clearSwitches();
    // With the connection gone this reads nothing; it takes back the Multicore Cable support and
    // sets the panels to H0 if they had it.
    updateControls();
}

void ChannelSetupTab::updateControls()
{
    const bool before = m_bMulticoreSupported;
    m_bMulticoreSupported = false;
    if (isConnected() && (m_ePage == PageCurrent || m_ePage == PageStartup)) {
        Device& device = *m_pHost->device();
        device.beginReadBack();
        // Showing a mode can report it through setSensitivity, which writes it to the device; the
        // flag keeps a failed write there from opening a second series inside this one.
        m_bReadingBack = true;
        for (unsigned i = 0; i < m_collPanels.size(); ++i) {
            const ChannelSetupPanel::tSettings settings = getDeviceSettings(m_ePage, i);
            if (settings.iMulticoreCable != -1)
                m_bMulticoreSupported = true;
            // An unlocked Startup page is read only for Multicore Cable support, so the user's
            // changes on the switches are not overwritten.
            if (m_ePage == PageCurrent || m_bLocked)
                m_collPanels[i]->updateControls(settings);
        }
        m_bReadingBack = false;
        device.endReadBack();
    }
    if (m_bMulticoreSupported != before) {
        for (const auto& panel : m_collPanels)
            panel->setAttribute("height", m_bMulticoreSupported ? "H1" : "H0");
        if (isVisible() && m_pHost)
            m_pHost->heightsChanged();
    }
}

ChannelSetupPanel::tSettings ChannelSetupTab::getDeviceSettings(ePage page, unsigned index)
{
    ChannelSetupPanel::tSettings settings;
    if (!isConnected())
        return settings;
    Device& device = *m_pHost->device();
    // The cast needs the two enumerations to give each page the same value.
    const auto setting = static_cast<Device::eSetting>(page);
    const uint8_t channel = channelByte(index);
    settings.bDirectThruKnown = device.getDirectThru(setting, channel, settings.bDirectThru);
    Device::eInputMode mode = Device::eInputModeLine;
    settings.bLineKnown = device.getInputMode(setting, channel, mode);
    settings.bLine = mode == Device::eInputModeLine;
    if (device.getHWRevision(true) >= 2) {
        bool on = false;
        settings.bMulticoreKnown = device.getHighImpendance(setting, channel, on);
        // Even a failed read gives 0 or 1 here, not -1, so the group stays shown while its
        // checkbox is left alone.
        settings.iMulticoreCable = on ? 1 : 0;
    }
    return settings;
}

void ChannelSetupTab::checkWrite(unsigned index, bool ok)
{
    if (ok)
        return;
    // The switch shows the change that did not happen: the unlocked Startup page is not read back
    // on its own, and a poll on the Current page would report the mode read back to the interface.
    // Read the channel now, as a read-back (a hung interface costs one time-out), and show it
    // without reporting anything.
    // A change that a read-back reports is already inside that read-back's series.
    if (isConnected()) {
        Device& device = *m_pHost->device();
        if (!m_bReadingBack)
            device.beginReadBack();
        // Reporting the mode from here would write it again, and a write that keeps failing would
        // come back to this method.
        m_collPanels[index]->updateControls(getDeviceSettings(m_ePage, index), false);
        if (!m_bReadingBack)
            device.endReadBack();
    }
    // A failure on the locked Startup page shows no message.
    if (m_ePage == PageStartup && !m_bLocked)
        setMessage(MsgKindUnlocked, InfoBar::MsgChangeFailed, 1);
    else if (m_ePage == PageCurrent)
        setMessage(MsgKindInfo, InfoBar::MsgChangeFailed);
}

void ChannelSetupTab::setDirectThru(unsigned index, bool on)
{
    if (isConnected())
        checkWrite(index, m_pHost->device()->setDirectThru(static_cast<Device::eSetting>(m_ePage),
                                                           channelByte(index), on));
}

void ChannelSetupTab::setMulticoreCable(unsigned index, bool on)
{
    // setHighImpendance is the device's side of the Multicore Cable switch.
    if (isConnected())
        checkWrite(index, m_pHost->device()->setHighImpendance(static_cast<Device::eSetting>(m_ePage),
                                                               channelByte(index), on));
}

// Also reached when updateControls reports a mode it has just read, not just on a click.
void ChannelSetupTab::setSensitivity(unsigned index, bool line)
{
    if (isConnected())
        checkWrite(index,
                   m_pHost->device()->setInputMode(static_cast<Device::eSetting>(m_ePage), channelByte(index),
                                                   line ? Device::eInputModeLine : Device::eInputModePhono));
}
