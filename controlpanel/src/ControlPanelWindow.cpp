/*
 * Ties the root panel to a platform window and keeps the two in step. The constructor builds the
 * panel, and create then installs it as root, makes the platform window at the panel's size and
 * starts the panel last. The small query methods at the end let the panel ask about its window and
 * application through the shell interface. m_bVisible records the intended visibility, which the
 * application also sets and the status-bar menu is filled from.
 */
#include "ControlPanelWindow.h"

#include "SystemTray.h"

#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <Mirra/Event.h>

namespace {
const char* const kTitle = "Orvo Kessa Control Panel";
// A titled window with close and minimise buttons, not resizable, outside full-screen mode.
constexpr uint32_t kWindowStyle = 1;
} // namespace

ControlPanelWindow::ControlPanelWindow(AudioClient::Device* device, std::function<void()> onGone)
    : m_pControlPanel(std::make_shared<ControlPanel>(this, device)), m_onGone(std::move(onGone))
{
    // Runs after m_pControlPanel is set, so code reached from build can already use
    // controlPanel(); inside the panel's own constructor that pointer would still be null.
    m_pControlPanel->build();
}

ControlPanelWindow::~ControlPanelWindow()
{
    // The callback comes before the panel is released: the application clears its window pointer
    // here, so its device status handler no longer reaches for the panel.
    if (m_onGone)
        m_onGone();
    m_pControlPanel.reset();
}

void ControlPanelWindow::create(const std::string& startTab)
{
    // The default sheet is in place before the panel becomes the root, so the tree is styled once.
    loadDefaultStyleSheet("DefaultStyles.txt");
    setRoot(m_pControlPanel, "RootPanel");

    CreateData data;
    data.setTitle(kTitle);
    data.flags |= CreateData::kHasSize;
    const Orvo::Vosk::Point size = m_pControlPanel->getSize();
    data.rect = Orvo::Vosk::Rect{0, 0, size.x, size.y};
    data.style = kWindowStyle;
    StandaloneWindow::create(data);
    setWindowIcon(Orvo::Mirra::AppModule::getCurrentModule(), 1);

    m_pControlPanel->setStartupTab(startTab);
    m_pControlPanel->init();
}

[[gnu::hot]] bool ControlPanelWindow::onEvent(unsigned id, Orvo::Mirra::EventData* data)
{
    if (id == Orvo::Mirra::kEventWindowShouldClose) {
        // Closing hides window and application; the window stays for the status-bar menu.
        m_pControlPanel->onHide();
        // showMainWindow returns early while this is true and the application is active, so a
        // stale true could keep the window from coming back.
        m_bVisible = false;
        Orvo::Mirra::Application::hideApplication();
        show(false);
        if (data)
            static_cast<Orvo::Mirra::QueryEventData*>(data)->answer = false;
        return false;
    }
    if (id == Orvo::Mirra::kEventWindowClosed)
        m_pControlPanel->onDestroy();
    return Orvo::Vela::Window<Orvo::Mirra::StandaloneWindow>::onEvent(id, data);
}

void ControlPanelWindow::updateSystemTray()
{
    if (m_pStatusBarMenu)
        fillSystemTray(*m_pStatusBarMenu, m_bVisible, Orvo::Mirra::Application::isApplicationActive());
}

bool ControlPanelWindow::hasPlatformWindow() const
{
    return getImpl() != nullptr;
}

Orvo::Vosk::Point ControlPanelWindow::getClientSize() const
{
    return StandaloneWindow::getSize(true);
}

void ControlPanelWindow::setClientSize(const Orvo::Vosk::Point& size)
{
    StandaloneWindow::setSize(size, true);
}

bool ControlPanelWindow::isApplicationVisible() const
{
    return Orvo::Mirra::Application::isApplicationVisible();
}

std::string ControlPanelWindow::getVersionInfo() const
{
    std::string version;
    Orvo::Mirra::AppModule::getVersionInfo(version);
    return version;
}
