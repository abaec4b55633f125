#include "ControlPanelApp.h"

#include "Commands.h"
#include "ControlPanelMenus.h"
#include "ControlPanelWindow.h"
#include "StartupManager.h"

#include <AudioClient/Device.h>
#include <Mirra/AppModule.h>
#include <Mirra/External.h>
#include <Mirra/Menu.h>
#include <Mirra/StatusBarMenu.h>
#include <Vela/StyleEngine.h>
#include <Vosk/FileName.h>
#include <objc/runtime.h>

#include <cstdio>
#include <cstring>
#include <string>

AudioClient::Device* ControlPanelApp::s_pDevice = nullptr;

namespace {
const char* const kTitle = "Orvo Kessa Control Panel";
const char* const kInstanceName = "orvokesxcpl-977D93A0-478A-439b-9099-DB73088DE274";

// The manuals lie in Documentation/ beside the bundle.
std::filesystem::path documentationFolder()
{
    const Orvo::Vosk::FileName bundle = Orvo::Mirra::AppModule::getCurrentModule()->getModuleFileName();
    return std::filesystem::path(bundle.getFilesystemPath()).parent_path() / "Documentation";
}

} // namespace

bool ControlPanelApp::tCmdLnInfo::parseParam(const char* param, bool bFlag, bool)
{
    if (!bFlag)
        return false;
    if (param && std::strncmp(param, "tab=", 4) == 0)
        m_strStartTab = param + 4;
    return true;
}

ControlPanelApp::ControlPanelApp() = default;

ControlPanelApp::~ControlPanelApp() = default;

bool ControlPanelApp::init()
{
    setApplicationTitle(kTitle);
    if (!Application::init())
        return false;
    // A second copy ends before it makes anything. The program hands a second start over to the
    // running copy before this (handOverToRunningCopy); this holds for any other way in.
    if (Orvo::Mirra::ApplicationInstanceSingleton::hasConflictingInstance(
            kInstanceName, Orvo::Mirra::ApplicationInstanceSingleton::kModeDefault))
        return false;

    // A sheet that fails to parse leaves the built-in rules in place.
    Orvo::Vela::StyleEngine::get().loadDefault("DefaultStyles.txt");

    s_pDevice = new AudioClient::Device;
    if (s_pDevice->connect([this] { onDeviceStatusChanged(); }))
        onDeviceStatusChanged();

    m_collHelpDocuments = findHelpDocuments(documentationFolder());
    Orvo::Mirra::HMenuBar bar;
    bar.create();
    buildMenuBar(bar, m_collHelpDocuments);
    setMenu(bar);
    objc_release(bar.getNSMenu()); // the application's main menu holds it now

    Orvo::Mirra::CLI::parseCommandLine(m_cmdLnInfo);

    // The window deletes itself when the platform window goes; it tells us so first.
    m_pMainWindow = new ControlPanelWindow(s_pDevice, [this] { m_pMainWindow = nullptr; });
    m_pMainWindow->create(m_cmdLnInfo.m_strStartTab);
    m_pMainWindow->setAutoDelete(true);

    if (!m_pMainWindow->m_pStatusBarMenu) {
        Orvo::Mirra::StatusBarMenu* menu = Orvo::Mirra::StatusBarMenu::get();
        m_pMainWindow->m_pStatusBarMenu = menu;
        menu->init(m_pMainWindow, "KESX", "KESX");
        menu->change("cpl.icns", kTitle);
        m_pMainWindow->updateSystemTray();
    }

    const bool startHidden = StartupManager::get().getStartMinimized();
    m_pMainWindow->m_bVisible = !startHidden;
    if (startHidden) {
        // A hidden launch does not activate the application, so the next activation is a
        // user's (a second start, the task list) and shows the window.
        m_bFirstActivation = false;
        hideApplication();
        m_pMainWindow->show(false);
    } else {
        showApplication(true);
        m_pMainWindow->show(true);
        m_pMainWindow->activate();
    }

    m_pMainWindow->controlPanel()->helpManager().m_bShowToolTips = StartupManager::get().getShowTooltips();
    return true;
}

void ControlPanelApp::deInit(bool bInitResult)
{
    if (s_pDevice) {
        s_pDevice->disconnect();
        delete s_pDevice;
        s_pDevice = nullptr;
    }
    Application::deInit(bInitResult);
}

void ControlPanelApp::onDeviceStatusChanged()
{
    if (!s_pDevice)
        return;
    if (s_pDevice->isConnected()) {
        s_pDevice->queryAudioSettings();
        s_pDevice->queryStreamingParams();
    }
    if (m_pMainWindow)
        m_pMainWindow->controlPanel()->updateValues();
}

void ControlPanelApp::showMainWindow()
{
    // Shown in front already: asking the window manager again would only make it map, raise and
    // focus the window once more.
    if (!m_pMainWindow || (m_pMainWindow->m_bVisible && isApplicationActive()))
        return;
    m_pMainWindow->m_bVisible = true;
    showApplication(true);
    m_pMainWindow->show(true);
    m_pMainWindow->activate();
}

void ControlPanelApp::hideMainWindow()
{
    // Only a window the user sees in front is hidden; otherwise nothing changes.
    if (!m_pMainWindow || !m_pMainWindow->m_bVisible || !isApplicationActive())
        return;
    // Hiding relocks an unlocked Startup page, as closing the window does.
    m_pMainWindow->controlPanel()->onHide();
    m_pMainWindow->m_bVisible = false;
    hideApplication();
    m_pMainWindow->show(false);
}

bool ControlPanelApp::onEvent(unsigned id, Orvo::Mirra::EventData* data)
{
    if (id == Orvo::Mirra::kEventAppBecameActive) {
        // The activation of the launch itself is no request to show the window.
        if (m_bFirstActivation)
            m_bFirstActivation = false;
        else
            showMainWindow();
        return Application::onEvent(id, data);
    }
    if (id == Orvo::Mirra::kEventCommandUpdate && data) {
        // The check marks are read from the stored preferences each time a menu is shown.
        auto* update = static_cast<Orvo::Mirra::CommandUpdateEventData*>(data);
        const StartupManager& startup = StartupManager::get();
        switch (update->commandId) {
        case CmdToggleTooltips:
            update->checkItem(startup.getShowTooltips());
            return true;
        case CmdToggleStartMinimized:
            update->checkItem(startup.getStartMinimized());
            return true;
        case CmdToggleAutostart:
            update->checkItem(startup.getAutostart());
            return true;
        default:
            return Application::onEvent(id, data);
        }
    }
    if (id == Orvo::Mirra::kEventMenuWillOpen) {
        // A menu covers the panel: the tooltip and other overlays go, the about overlay stays.
        if (m_pMainWindow && !m_pMainWindow->controlPanel()->isOverlayActive())
            m_pMainWindow->eraseAllOverlayWidgets();
        return Application::onEvent(id, data);
    }
    if (id != Orvo::Mirra::kEventCommand || !data)
        return Application::onEvent(id, data);
    const int command = static_cast<Orvo::Mirra::CommandEventData*>(data)->commandId;
    StartupManager& startup = StartupManager::get();
    switch (command) {
    case CmdShowWindow:
        showMainWindow();
        return true;
    case CmdHideWindow:
        hideMainWindow();
        return true;
    case CmdQuit:
        postQuit();
        return true;
    case CmdTrayAboutToShow:
        if (m_pMainWindow)
            m_pMainWindow->updateSystemTray();
        return Application::onEvent(id, data);
    case CmdToggleAutostart:
        startup.setAutostart(!startup.getAutostart());
        return true;
    case CmdToggleStartMinimized:
        startup.setStartMinimized(!startup.getStartMinimized());
        return true;
    case CmdToggleTooltips:
        startup.setShowTooltips(!startup.getShowTooltips());
        if (m_pMainWindow)
            m_pMainWindow->controlPanel()->helpManager().m_bShowToolTips = startup.getShowTooltips();
        return true;
    case CmdVisitProductPage:
        // A page or manual that cannot be opened is said, with its cause, where the opening fails.
        Orvo::Mirra::External::openURL(productPageURL().c_str());
        return true;
    case CmdVisitKnowledgeBase:
        Orvo::Mirra::External::openURL(knowledgeBaseURL().c_str());
        return true;
    case CmdAbout:
        if (m_pMainWindow) {
            showMainWindow();
            m_pMainWindow->controlPanel()->showAboutScreen();
        }
        return true;
    default:
        break;
    }
    const int manual = manualIndexOfCommand(command, m_collHelpDocuments.size());
    if (manual >= 0) {
        // The manuals are POSIX paths; a FileName made from a string takes the colon form.
        const boost::filesystem::path file(m_collHelpDocuments[manual].string());
        Orvo::Mirra::External::openDoc(Orvo::Vosk::FileName(file));
    }
    return Application::onEvent(id, data);
}
