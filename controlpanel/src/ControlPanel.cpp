/*
 * Assembles the main window's widget tree, then drives it from two directions: a repeating timer
 * and the layout pass. Each visible timer run queries the device, compares its connection state
 * with the one last seen, passes a change on to the info bar, channel controls and about text, and
 * lets the channel tab read back its settings. Each layout pass fits the tab stack to its page and
 * resizes the window to match. The message in m_message is shared with the channel tab, so the
 * connection check looks at its id before replacing it. build must run before init, which uses the
 * widgets made there.
 */
#include "ControlPanel.h"

#include <AudioClient/Device.h>
#include <Dax2/USBDeviceInfo.h>
#include <Vela/Pane.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

using Orvo::Vela::Bar;
using Orvo::Vela::Button;
using Orvo::Vela::Label;
using Orvo::Vela::Stack;
using Orvo::Vosk::Point;

const std::string PanelSetupParams::s_strDeviceName = "KESX";

ControlPanel::ControlPanel(ControlPanelShell* shell, AudioClient::Device* device)
    : m_pShell(shell), m_pDevice(device)
{
}

ControlPanel::~ControlPanel()
{
    // The info bar's callbacks own the channel tab, and the tab owns the info bar while it is
    // inserted there. Taking the bar out breaks that ring; otherwise neither would be freed.
    if (m_pInfoBar && m_pInfoBar->getParent())
        m_pInfoBar->getParent()->eraseChild(m_pInfoBar);
}

void ControlPanel::build()
{
    style(Orvo::Vela::kAlignTop, "RootPanel");
    auto bar = [](Widget& parent, const char* name) {
        auto b = std::make_shared<Bar>();
        parent.insertChildWidget(b, name);
        return b;
    };
    // Header: the title left of the "About" button.
    m_pHeaderPanel = bar(*this, "HeaderPanel");
    m_pHeaderPanel->style(Orvo::Vela::kAlignTop, nullptr);
    auto title = bar(*m_pHeaderPanel, "barTitleBackground");
    title->style(Orvo::Vela::kAlignRight, nullptr);
    m_pBtnAbout = std::make_shared<Button>();
    title->insertChildWidget(m_pBtnAbout, "btnAbout");
    m_pBtnAbout->style("About", nullptr);
    m_pBtnAbout->clickSignal.connect([this](const Button::tSignalData*) { showAboutScreen(); });
    auto labelTitle = std::make_shared<Label>();
    title->insertChildWidget(labelTitle, "labelTitle");
    labelTitle->style("", nullptr);
    labelTitle->setAttribute("device", PanelSetupParams::s_strDeviceName);

    // Main: the tab button left of the tab stack.
    m_pMainPanel = bar(*this, "MainPanel");
    m_pMainPanel->style(Orvo::Vela::kAlignLeft, nullptr);
    m_pButtonPanel = bar(*m_pMainPanel, "ButtonPanel");
    m_pButtonPanel->style(Orvo::Vela::kAlignTop, nullptr);
    m_pButtonPanel->styleBreadthMax();
    m_pBtnChannelSetup = std::make_shared<Button>();
    m_pButtonPanel->insertChildWidget(m_pBtnChannelSetup, "btnChannelSetup");
    m_pBtnChannelSetup->style("Channel Setup", "ButtonPanelButton");
    m_pBtnChannelSetup->setAttribute("isTopButton", "true");
    m_pBtnChannelSetup->clickSignal.connect(
        [this](const Button::tSignalData*) { switchToTab(TabChannelSetup); });
    m_pTabPanel = bar(*m_pMainPanel, "TabPanel");
    m_pTabPanel->styleBreathMaxAndLengthByExtent();
    m_pTabPanel->style(Orvo::Vela::kAlignTop, nullptr);
    m_pTabStack = std::make_shared<Stack>();
    m_pTabPanel->insertChildWidget(m_pTabStack, "TabStack");
    m_pTabStack->style(nullptr);
    m_pTabStack->setTop(0);
    // The order of these steps matters: the tab goes into m_pTabStack, and the info bar is built
    // inside the tab and bound to it, so each needs the one before.
    m_pChannelSetupTab = createChannelSetupTab();
    m_pMainPanel->setFlex(1);
    m_pInfoBar = createInfoBar();

    m_pAboutPanel = createAboutPanel();

    m_pToolTip = std::make_shared<Label>();
    insertChildWidget(m_pToolTip, "labelToolTip");
    m_pToolTip->style("", "ToolTip");
    // The tooltip takes no part in the layout and stays disabled and hidden until onTimer shows
    // it.
    m_pToolTip->setNoAlign(true);
    m_pToolTip->setEnabled(false);
    m_pToolTip->setVisible(false);
    m_pToolTip->m_bAutoSize = true;
    m_pToolTip->toFront();
    m_helpManager.m_pToolTip = m_pToolTip;
    m_helpManager.m_uDelay = 1;

    // Forced, because m_bConnected starts false: without a device nothing would count as a change
    // and the info bar would start without a message. The check uses the info bar, the tab and the
    // about panel, so it comes after all three are made.
    onCheckConnection(true);
    setFlex(1);
    setTimer(kPollTicks);
}

std::shared_ptr<ChannelSetupTab> ControlPanel::createChannelSetupTab()
{
    auto tab = std::make_shared<ChannelSetupTab>();
    m_pTabStack->insertChildWidget(tab, "ChannelSetupTab");
    tab->styleBreathMaxAndLengthByExtent();
    tab->style(Orvo::Vela::kAlignTop, nullptr);
    tab->build(*this);
    return tab;
}

std::shared_ptr<InfoBar> ControlPanel::createInfoBar()
{
    // The info bar lives in whichever tab is shown; it is inserted by switchToTab.
    auto info = std::make_shared<InfoBar>();
    // The bar is inserted only so that build runs while it has a parent. The local pointer keeps
    // it alive when it is taken out again.
    m_pChannelSetupTab->insertChildWidget(info, "barInfo");
    info->build();
    m_pChannelSetupTab->eraseChild(info);
    std::shared_ptr<ChannelSetupTab> tab = m_pChannelSetupTab;
    info->m_fnLock = [tab] { tab->onLock(); };
    info->m_fnSave = [tab] { tab->onSave(); };
    info->m_fnCancel = [tab] { tab->onCancel(); };
    return info;
}

std::shared_ptr<Button> ControlPanel::createAboutPanel()
{
    // A button over the whole panel that closes on any click.
    auto about = std::make_shared<Button>();
    insertChildWidget(about, "AboutPanel");
    about->style("", nullptr);
    about->setNoAlign(true);
    about->setActive(false);
    // A plain pointer, because the callback is stored in the button's own signal; a shared pointer
    // there would make the button own itself and never be freed.
    Button* self = about.get();
    about->clickSignal.connect([self](const Button::tSignalData*) { self->setActive(false); });
    auto aboutBar = std::make_shared<Bar>();
    about->insertChildWidget(aboutBar, "AboutBar");
    aboutBar->style(Orvo::Vela::kAlignLeft, nullptr);
    aboutBar->setEnabled(false);
    auto labels = std::make_shared<Bar>();
    aboutBar->insertChildWidget(labels, "AboutLabelBar");
    labels->style(Orvo::Vela::kAlignTop, nullptr);
    auto copyright = std::make_shared<Label>();
    aboutBar->insertChildWidget(copyright, "AboutCopyright");
    copyright->style("\xC2\xA9 2026", nullptr);
    copyright->setEnabled(false);
    m_pAboutVersion = std::make_shared<Label>();
    labels->insertChildWidget(m_pAboutVersion, "AboutVersionFirmware");
    m_pAboutVersion->style("", "VersionLabel");
    m_pAboutSerial = std::make_shared<Label>();
    labels->insertChildWidget(m_pAboutSerial, "AboutSerial");
    m_pAboutSerial->style("", "VersionLabel");
    return about;
}

orvo::symbol ControlPanel::getClassStatic()
{
    static const orvo::symbol sc_sId("ControlPanel");
    return sc_sId;
}

orvo::symbol ControlPanel::getClass() const
{
    return getClassStatic();
}

// A null device counts as not connected, so code that has seen true here may use m_pDevice without
// a check of its own.
bool ControlPanel::isConnected() const
{
    return m_pDevice && m_pDevice->isConnected();
}

void ControlPanel::init()
{
    eTab tab = TabChannelSetup;
    if (m_eStartTab == TabNone) {
        m_pTabStack->setTop(0);
        if (getPane())
            getPane()->forceAlign();
    } else {
        m_pTabStack->setTop(m_eStartTab);
        if (getPane())
            getPane()->forceAlign();
        // Only an explicitly chosen start tab fits the stack to its page here; with TabNone that
        // is left to onChildsAligned.
        m_pTabStack->setSizeToTop();
        tab = m_eStartTab;
    }
    switchToTab(tab);
    if (getPane())
        getPane()->m_pHelpManager = &m_helpManager;
    // Called whatever the state, since onCheckConnection passes on changes only: with no device at
    // build time it has not yet called enableControls at all.
    m_pChannelSetupTab->enableControls(isConnected());
    refreshOverlays();
    updateValues();
}

// Upper and lower case are treated alike, so "Channels" selects the channel setup tab; an unknown
// name leaves the earlier choice standing. Only init reads the result, so a later call has no
// effect.
void ControlPanel::setStartupTab(const std::string& name)
{
    std::string lower = name;
    // The character goes through unsigned char because tolower is undefined for negative values
    // other than EOF, which bytes above 127 can be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "channels")
        m_eStartTab = TabChannelSetup;
}

void ControlPanel::switchToTab(eTab tab)
{
    m_pTabStack->setTop(tab);
    const auto& pages = m_pTabStack->getChildren();
    // The single info bar moves to the page being shown, leaving its old parent first. An index
    // outside the stack, such as TabNone, leaves the bar where it is.
    if (tab >= 0 && static_cast<size_t>(tab) < pages.size()) {
        if (m_pInfoBar->getParent())
            m_pInfoBar->getParent()->eraseChild(m_pInfoBar);
        pages[static_cast<size_t>(tab)]->insertChildWidget(m_pInfoBar, "barInfo");
    }
    m_eCurrentTab = tab;
    m_pBtnChannelSetup->setSelected(tab == TabChannelSetup);
    m_pChannelSetupTab->setVisible(tab == TabChannelSetup);
    // Showing the tab while connected always goes to the Current page; while disconnected the page
    // stays as it was.
    if (tab == TabChannelSetup && isConnected())
        m_pChannelSetupTab->switchChannelSetupPage(ChannelSetupTab::PageCurrent);
    reloadStyleSheetValues();
    setAlign();
}

void ControlPanel::onTimer()
{
    if (!m_pShell || m_pShell->isApplicationVisible()) {
        // The count advances only while a tooltip is pending. With m_uDelay at 1, the first
        // increment from 0 already reaches the limit and shows it.
        if (m_helpManager.m_bPending && ++m_helpManager.m_uTickCount >= m_helpManager.m_uDelay) {
            m_pToolTip->setEnabled(true);
            m_pToolTip->setVisible(true);
            m_helpManager.m_bPending = false;
        }
        // The connection check inside updateValues runs before the channels are read, so controls
        // are enabled or disabled before updateControls uses them.
        updateValues();
        if (m_pChannelSetupTab->isVisible())
            m_pChannelSetupTab->updateControls();
    }
    // Armed again even when the application is hidden: only the work is skipped, so polling
    // resumes by itself once it is visible.
    setTimer(kPollTicks);
}

void ControlPanel::updateValues()
{
    if (isConnected()) {
        m_pDevice->queryAudioSettings();
        m_pDevice->queryStreamingParams();
    }
    // Checked after the queries, and even when disconnected, so a connection lost during them is
    // noticed in the same poll and a new one is found.
    onCheckConnection(false);
}

// Compares the present state with m_bConnected and m_bAccessRefused, which still hold the previous
// one, and sets a message only on a change or when forced. Both fields must therefore be updated
// after the messages are chosen.
void ControlPanel::onCheckConnection(bool force)
{
    const bool connected = isConnected();
    const bool refused = !connected && m_pDevice && m_pDevice->isAccessRefused();
    if (connected) {
        AudioClient::Statistics statistics;
        m_pDevice->getStatistics(statistics);
        if (statistics.uStreamingState == 2) {
            // The id is compared so that the message is set once and not at every poll while the
            // state lasts. It does replace any other message on show.
            if (m_message.id != InfoBar::MsgNoStreaming)
                setInfoMessage({MsgKindError, InfoBar::MsgNoStreaming});
        } else if (!m_bConnected || m_message.id == InfoBar::MsgNoStreaming) {
            setInfoMessage({MsgKindOk, InfoBar::MsgInterfaceConnected});
        }
    } else if (m_bConnected || force || refused != m_bAccessRefused) {
        // An interface this user may not open is named as such, not as missing.
        setInfoMessage({MsgKindError, refused ? InfoBar::MsgAccessRefused : InfoBar::MsgInterfaceNotFound});
    }
    // Stored before the early return, because refusal can change while the panel stays
    // disconnected; otherwise the same message would be set again at every poll.
    m_bAccessRefused = refused;
    if (connected == m_bConnected)
        return;
    m_bConnected = connected;
    m_pChannelSetupTab->enableControls(connected);
    refreshOverlays();
}

void ControlPanel::refreshOverlays()
{
    // An open about screen gets its texts renewed in place, so it follows a device being plugged
    // in or removed. The pane is still null when build makes its first check.
    if (isOverlayActive())
        onAboutScreenUpdate();
    else if (getPane())
        getPane()->eraseAllOverlayWidgets();
}

void ControlPanel::setInfoMessage(InfoBar::tMessage msg)
{
    m_message = msg;
    m_pInfoBar->setMessage(msg);
    m_pInfoBar->update();
}

void ControlPanel::heightsChanged()
{
    reloadStyleSheetValues();
    setAlign();
}

void ControlPanel::onChildsAligned()
{
    Bar::onChildsAligned();
    if (m_pTabStack->getTop() >= 0 &&
        static_cast<size_t>(m_pTabStack->getTop()) < m_pTabStack->getChildren().size()) {
        // The stack must take its page's size first, since the window size is computed from it.
        m_pTabStack->setSizeToTop();
        updateWindowSizeIfNeeded();
    }
    if (isOverlayActive()) {
        const Orvo::Vosk::Rect area = getRect();
        m_pAboutPanel->setSize(Point{area.width(), area.height()});
        const auto& children = m_pAboutPanel->getChildren();
        if (!children.empty()) {
            Widget& child = *children.front();
            const Orvo::Vosk::Rect inner = child.getRect();
            // Shares out the space left around the about box, the odd pixel going to the far side.
            // For a width of 600, a box of 401 and outer margins of 5 and 5, dx is 199 and the
            // margins are 99 and 90; with the box and its outer margins they add up to 600.
            const int dx = area.width() - inner.width();
            const int dy = area.height() - inner.height();
            const auto& outer = child.getOuterMargin();
            m_pAboutPanel->setMargin(Orvo::Vela::Margin{dx / 2, dy / 2,
                                                        dx - dx / 2 - outer.right - outer.left,
                                                        dy - dy / 2 - outer.bottom - outer.top});
            m_pAboutPanel->arrangeChilds(Orvo::Vela::kAlignLeft, 0);
        }
    }
}

void ControlPanel::updateWindowSizeIfNeeded()
{
    if (!m_pShell || !m_pShell->hasPlatformWindow())
        return;
    const auto& main = m_pMainPanel->getOuterMargin();
    const auto& buttons = m_pButtonPanel->getOuterMargin();
    const auto& tabPanel = m_pTabPanel->getMargin();
    const auto& stack = m_pTabStack->getOuterMargin();
    const auto& header = m_pHeaderPanel->getOuterMargin();
    // The width adds the button column and the tab stack side by side with their margins; the
    // height adds the header and the stack. Neither the header's width nor the button column's
    // height counts.
    const int width = main.left + main.right + m_pButtonPanel->getRect().width() + buttons.right +
                      buttons.left + tabPanel.right + tabPanel.left + m_pTabStack->getRect().width() +
                      stack.right + stack.left;
    const int height = main.top + main.bottom + m_pHeaderPanel->getRect().height() + header.bottom +
                       header.top + tabPanel.bottom + tabPanel.top + m_pTabStack->getRect().height() +
                       stack.bottom + stack.top;
    const Point size = m_pShell->getClientSize();
    const Point wanted{width, height};
    // An equal size makes no call, so repeated layouts leave the window alone, and a client size
    // of 0 by 0 is not touched.
    if (!(size == wanted) && !(size == Point{0, 0})) {
        m_pShell->setClientSize(wanted);
        m_helpManager.m_ptWindowSize = wanted;
    }
}

void ControlPanel::onHide()
{
    if (m_eCurrentTab != TabChannelSetup)
        return;
    ChannelSetupTab& tab = *m_pChannelSetupTab;
    if (tab.getPage() == ChannelSetupTab::PageCurrent || tab.isLocked())
        return;
    tab.lockChannelSetupPage(true);
    // The lock state is asked again because the page is left only once the lock has taken hold.
    if (tab.isLocked())
        tab.switchChannelSetupPage(ChannelSetupTab::PageCurrent);
}

void ControlPanel::onDestroy()
{
    // After an earlier onHide that switched to the Current page this does nothing; if the page is
    // still unlocked, the lock is tried again.
    onHide();
}

bool ControlPanel::isOverlayActive() const
{
    return m_pAboutPanel && m_pAboutPanel->isActive() && isActive();
}

void ControlPanel::showAboutScreen()
{
    if (isOverlayActive())
        return;
    if (getPane())
        getPane()->eraseAllOverlayWidgets();
    onAboutScreenUpdate();
    const Orvo::Vosk::Rect area = getRect();
    // The overlay is excluded from the layout, so it is placed over the panel by hand;
    // onChildsAligned keeps its size in step while it is open.
    m_pAboutPanel->setPos(Point{area.left, area.top});
    m_pAboutPanel->setSize(Point{area.width(), area.height()});
    m_pAboutPanel->setAttribute("isSmall", "false");
    setAlign();
    m_pAboutPanel->setActive(true);
}

std::string ControlPanel::firmwareText(const Orvo::Dax2::USBDeviceInfo& info)
{
    char text[64];
    const unsigned release = info.releaseNumber;
    // Product 0x1410 and those outside 0x1400 to 0x1FFF show the low byte as one number, the rest
    // show three parts. A release of 0x0123 reads "35" in the first form and "1.2.3" in the
    // second.
    if (info.productId == 0x1410 || info.productId < 0x1400 || info.productId > 0x1FFF)
        std::snprintf(text, sizeof text, "Firmware: %u   Device: ", release & 0xFFu);
    else
        std::snprintf(text, sizeof text, "Firmware: %u.%u.%u   Device: ", release >> 8, (release >> 4) & 0xFu,
                      release & 0xFu);
    return text;
}

void ControlPanel::onAboutScreenUpdate()
{
    std::string version = "Version " + (m_pShell ? m_pShell->getVersionInfo() : std::string("?.??.???"));
    std::string second = "(no device connected)";
    if (isConnected()) {
        const Orvo::Dax2::USBDeviceInfo& info = m_pDevice->getDeviceInfo();
        std::string driver;
        // The driver part is added only when its version could be read; the firmware text ends in
        // "Device: ", ready for the serial number.
        if (m_pDevice->getDriverVersion(driver))
            version += "   Driver: " + driver;
        second = firmwareText(info) + info.serialNumber;
    }
    m_pAboutVersion->setText(version);
    m_pAboutSerial->setText(second);
}
