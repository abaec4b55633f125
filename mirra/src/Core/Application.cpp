// The application object: routing, the quit protocol, the window list and the menu.
#include "Mirra/Application.h"

#include <Mirra/AppModule.h>
#include <Mirra/CursorManager.h>
#include <Mirra/DisplayManager.h>
#include <Mirra/DragDropDelegate.h>
#include <Mirra/MainWindow.h>
#include <Mirra/Window.h>

#include <algorithm>

#include "Core/ImplApplication.h"
#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra {

// Holds plain pointers in the order the windows were added; it does not own them.
std::list<Window*> Application::s_listWindows;

namespace {

// What the windows ask of the current application (Application::getApplication()).
class ApplicationWindowLink final : public DETAIL::WindowAppLink {
public:
    bool sendEvent(unsigned id, EventData* data) override
    {
        // The application is looked up on every call rather than stored, so windows may outlive
        // it: without one, events are unhandled, nothing is quitting and commands are 0.
        Application* app = Application::getApplication();
        return app && app->sendEvent(id, data);
    }
    bool sendWndEvent(unsigned id, EventData* data, WindowBase& window) override
    {
        Application* app = Application::getApplication();
        // A window that is not a MainWindow gives null here, and onWndEvent then goes straight to
        // the application.
        return app && app->sendWndEvent(id, data, {dynamic_cast<MainWindow*>(&window)});
    }
    bool isQuitting() const override
    {
        Application* app = Application::getApplication();
        return app && app->getQuitFlag();
    }
    void postQuit() override
    {
        if (Application* app = Application::getApplication())
            app->postQuit();
    }
    void addWindow(Window& window) override { Application::addWindow(&window); }
    void removeWindow(Window& window) override { Application::removeWindow(&window); }
    void setMainWindow(MainWindow* window) override
    {
        if (Application* app = Application::getApplication())
            app->setMainWindow(window);
    }
    bool isHighResolution() const override
    {
        Application* app = Application::getApplication();
        return app && app->isHighResolution();
    }
    int getAcceleratorCommand(unsigned key) const override
    {
        Application* app = Application::getApplication();
        return app ? app->getAcceleratorManager().getCommand(key) : 0;
    }
    int getAppTarget() const override { return *AppTarget::instance(); }
    Vosk::Rect getDisplayBounds() const override { return DisplayManager::s_rectDisplayBounds; }
    void setSystemCursor(void* cursor) override { CursorManager::setSystemCursor(cursor); }
    void resetSystemCursor() override { CursorManager::resetSystemCursor(); }
};

void installWindowLink()
{
    // Static, so the installed pointer stays valid after the application is gone, when windows may
    // still call removeWindow.
    static ApplicationWindowLink s_link;
    DETAIL::setWindowAppLink(&s_link);
}

} // namespace

Application::Application()
    : m_powerManager([this] { onSystemSleep(); }, [this] { onSystemWake(); }),
      m_pImpl(std::make_unique<DETAIL::ImplApplication>())
{
    setDragDropDelegate(makeWindowingDragDropDelegate());
    installWindowLink();
}

Application::~Application() = default;

// Null without a current module, without an attached application, or when the attached object is
// not an Application.
Application* Application::getApplication()
{
    AppModule* module = AppModule::getCurrentModule();
    return module ? dynamic_cast<Application*>(module->getApplication()) : nullptr;
}

bool Application::init()
{
    DisplayManager::init();
    return true;
}

void Application::deInit(bool)
{
    DisplayManager::deInit();
}

// This implementation runs no event loop and reports -1.
int Application::run()
{
    return -1;
}

void Application::setApplicationTitle(const char* title)
{
    m_strTitle = title ? title : "";
}

bool Application::sendEvent(unsigned id, EventData* data)
{
    return sendWndEvent(id, data, {m_pMainWindow});
}

// Compares the quit flag before and after handling, so the quit command is posted once, by the
// event that set the flag. When that posted command arrives the flag is already true and nothing
// is posted again.
bool Application::sendWndEvent(unsigned id, EventData* data, const WndEventExtra& extra)
{
    const bool wasQuitting = m_bQuit;
    const bool handled = onWndEvent(id, data, extra);
    if (!wasQuitting && m_bQuit)
        m_pImpl->postCommandExecuteEvent(kCommandQuit);
    return handled;
}

bool Application::onWndEvent(unsigned id, EventData* data, const WndEventExtra& extra)
{
    // Only ids in the command range, both ends included, are offered to the window first. What it
    // does not handle, and every other id, goes to the application's onEvent.
    if (id >= kEventCommandRangeFirst && id <= kEventCommandRangeLast && extra.mainWindow &&
        extra.mainWindow->sendEvent(id, data))
        return true;
    return onEvent(id, data);
}

bool Application::onEvent(unsigned id, EventData* data)
{
    // The id is tested first because the cast is valid only for command events.
    if (id != kEventCommand || static_cast<CommandEventData*>(data)->commandId != kCommandQuit)
        return false;
    QueryEventData query;
    // The return value is ignored and only `answer` counts. A handler that refuses the quit clears
    // it; this implementation leaves the query's initial answer untouched.
    onEvent(kEventAppQueryQuit, &query);
    if (query.answer) {
        // Events sent from now on carry no main window, so commands reach the application
        // directly.
        m_pMainWindow = nullptr;
        m_bQuit = true;
    }
    // The command counts as handled even when the quit was refused.
    return true;
}

// Quits without asking the query. It posts the command itself because the flag is set here,
// outside the comparison in sendWndEvent.
void Application::postQuit()
{
    m_bQuit = true;
    m_pImpl->postCommandExecuteEvent(kCommandQuit);
}

void Application::addWindow(Window* window)
{
    // Adding a window twice keeps one entry, so a single removal is enough.
    if (std::find(s_listWindows.begin(), s_listWindows.end(), window) == s_listWindows.end())
        s_listWindows.push_back(window);
}

void Application::removeWindow(Window* window)
{
    auto found = std::find(s_listWindows.begin(), s_listWindows.end(), window);
    // An unknown window is ignored, which lets a window remove itself after destroyAllWindows has
    // already taken it off the list.
    if (found != s_listWindows.end())
        s_listWindows.erase(found);
}

void Application::destroyAllWindows()
{
    // Cleared first, so events sent during the teardown are not routed to a window that is going
    // away.
    if (Application* app = getApplication())
        app->setMainWindow(nullptr);
    while (!s_listWindows.empty()) {
        Window* window = s_listWindows.front();
        // Taken off before destroy(), which may change the list through removeWindow. The loop
        // rereads the front each time, so such changes do no harm and windows added meanwhile are
        // destroyed too.
        s_listWindows.pop_front();
        // A window without an implementation has nothing to destroy and is only dropped from the
        // list.
        if (window->getImpl())
            window->destroy();
    }
}

void Application::setMenu(const HMenuBar& menu)
{
    m_menuBar = menu;
    DETAIL::ImplApplication::installMainMenu(m_menuBar.getNSMenu());
    // Adds to the accelerators without clearing them: shortcuts from an earlier menu stay unless
    // the same key is given a new command.
    for (const auto& shortcut : HMenu::s_mapCommandShortcuts)
        m_accelerators.add(shortcut.first, shortcut.second);
}

// The returned handle is what cancelTimer takes to stop the call before it runs.
TimerHandle Application::executeAfter(std::chrono::microseconds delay, std::function<void()> fn)
{
    return m_pImpl->executeAfter(delay, std::move(fn));
}

void Application::cancelTimer(TimerHandle handle)
{
    m_pImpl->cancelTimer(handle);
}

void Application::executeOnMainThread(std::function<void()> fn)
{
    DETAIL::ImplApplication::executeOnMainThread(std::move(fn));
}

} // namespace Orvo::Mirra
