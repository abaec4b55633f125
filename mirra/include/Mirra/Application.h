#pragma once
// Application: the framework's application object. It receives the application events and the
// commands nobody else handled, owns the main menu, the accelerator table, the power watcher and
// the master timer, keeps the window list and the main window, and runs the quit protocol, the
// delayed tasks and the main-thread tasks. A program derives its application from it, overrides
// init, deInit and onEvent, and hands an instance to its application module (AppModule.h), which
// owns it.
//
// Routing: sendEvent offers commands (kEventCommandRangeFirst..Last) to the main window first and
// every other event to the application's own onEvent. Quitting: the 'quit' command asks
// kEventAppQueryQuit of onEvent (a derived class may refuse) and sets the quit flag; whenever the
// flag becomes set during a sendEvent, and in postQuit, the shared NSApplication is asked to
// terminate from the run loop's next pass in the default mode (so not inside a modal run).
//
// Threads: executeAfter, cancelTimer and executeOnMainThread may be called from any thread; the
// tasks run on the main thread from the main queue (common modes), never inline. Everything else
// is main-thread only. Destroying the application cancels its pending delayed tasks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include <Mirra/AcceleratorManager.h>
#include <Mirra/EventTarget.h>
#include <Mirra/EventTimerManager.h>
#include <Mirra/Menu.h>
#include <Mirra/PowerManager.h>

namespace Orvo::Mirra {

class AppModule;
class MainWindow;
class Window;

// The number of one delayed task, unique per application object; the first is 0.
using TimerHandle = uint64_t;

// What the application module holds of its application.
class IApplication {
public:
    virtual ~IApplication() = default;
    virtual void setModuleOwner(AppModule* module) = 0;
    virtual int run() = 0;
    virtual bool init() = 0;
    virtual void deInit(bool initResult) = 0;
    virtual void postQuit() = 0;
    virtual void executeOnMainThread(std::function<void()> fn) = 0;
    virtual void setMasterTimerTimeout(unsigned ms) = 0;
    virtual unsigned getMasterTimerTimeout() = 0;
    virtual TimerHandle executeAfter(std::chrono::microseconds delay, std::function<void()> fn) = 0;
    virtual void cancelTimer(TimerHandle handle) = 0;
};

namespace DETAIL {
class ImplApplication;
} // namespace DETAIL

class Application : public EventTarget, public IApplication {
public:
    // What onWndEvent knows about the sender: the main window at the time of sending.
    struct WndEventExtra {
        MainWindow* mainWindow = nullptr;
    };

    Application();
    ~Application() override;

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // --- Events
    // onWndEvent with the current main window; asks Cocoa to terminate when the quit flag became
    // set meanwhile.
    bool sendEvent(unsigned id, EventData* data) override;
    // The 'quit' command: kEventAppQueryQuit to onEvent, then, when not refused, the main window is
    // forgotten and the quit flag set; handled whatever the answer. Everything else: not handled.
    bool onEvent(unsigned id, EventData* data) override;
    // Commands go to the main window first (extra names it); everything else to onEvent.
    virtual bool onWndEvent(unsigned id, EventData* data, const WndEventExtra& extra);
    // sendEvent with `extra` in place of the current main window (the windows use it).
    bool sendWndEvent(unsigned id, EventData* data, const WndEventExtra& extra);

    // --- Life
    // Starts the display manager; true.
    bool init() override;
    // Stops the display manager.
    void deInit(bool initResult) override;
    // The framework has no loop of its own: -1.
    int run() override;
    void setModuleOwner(AppModule* module) override { m_pModule = module; }
    AppModule* getAppModule() const { return m_pModule; }
    // The current module's application, or null.
    static Application* getApplication();

    virtual std::string getHostName() { return "Standalone"; }
    virtual int getHostVersion() { return 0; }
    virtual std::string getHostVersionString() { return std::string(); }

    // Null stores the empty title.
    void setApplicationTitle(const char* title);
    const std::string& getApplicationTitle() const { return m_strTitle; }

    void setMainWindow(MainWindow* window) { m_pMainWindow = window; }
    MainWindow* getMainWindow() const { return m_pMainWindow; }

    // --- Quitting
    // Sets the quit flag and asks Cocoa to terminate.
    void postQuit() override;
    // Set once quitting has been decided; never cleared.
    bool getQuitFlag() const { return m_bQuit; }

    // Windows paint at the screen's backing scale when set (nothing in this program sets it).
    void setHighResolution(bool on) { m_bHighResolution = on; }
    bool isHighResolution() const { return m_bHighResolution; }

    // --- Windows (the list is class-wide, in the order of registration)
    static void addWindow(Window* window);
    static void removeWindow(Window* window);
    // Forgets the current application's main window, then destroys the listed windows, first
    // registered first, until the list is empty.
    static void destroyAllWindows();
    static const std::list<Window*>& getWindows() { return s_listWindows; }

    // --- Showing and hiding, through the shared NSApplication
    static void showApplication(bool activate);
    static void hideApplication();
    static bool isApplicationVisible();
    static bool isApplicationActive();

    // --- Menu and accelerators
    // Installs the menu bar as the main menu and copies the menus' shortcut map into the
    // accelerator table.
    void setMenu(const HMenuBar& menu);
    const HMenuBar& getMenu() const { return m_menuBar; }
    AcceleratorManager& getAcceleratorManager() { return m_accelerators; }

    // --- Timers and tasks
    unsigned getMasterTimerTimeout() override { return m_timerManager.getMasterTimerTimeout(); }
    void setMasterTimerTimeout(unsigned ms) override { m_timerManager.setMasterTimerTimeout(ms); }
    // Runs fn on the main thread after `delay` on the wall clock (sleep counts); an empty fn throws
    // std::bad_function_call when the task runs. Any thread.
    TimerHandle executeAfter(std::chrono::microseconds delay, std::function<void()> fn) override;
    // A task that has run, was cancelled or was never issued is ignored. Any thread.
    void cancelTimer(TimerHandle handle) override;
    // Runs fn on the main thread from the main queue, later even when called there. Any thread.
    void executeOnMainThread(std::function<void()> fn) override;

    // --- Power: called by the power manager; do nothing here.
    virtual void onSystemSleep() {}
    virtual void onSystemWake() {}

private:
    AppModule* m_pModule = nullptr;
    std::string m_strTitle;
    MainWindow* m_pMainWindow = nullptr;
    bool m_bQuit = false;
    bool m_bHighResolution = false;
    PowerManager m_powerManager;
    HMenuBar m_menuBar;
    AcceleratorManager m_accelerators;
    EventTimerManager m_timerManager;
    std::unique_ptr<DETAIL::ImplApplication> m_pImpl; // last: destroyed first, cancelling the tasks

    static std::list<Window*> s_listWindows;
};

// Whether another copy of the program runs.
class ApplicationInstanceSingleton {
public:
    enum Mode { kModeDefault = 0 };
    // False for an empty name; otherwise true when more than one running application carries the
    // main bundle's identifier (the calling one among them). The name's text plays no further part.
    static bool hasConflictingInstance(const std::string& name, Mode mode);
};

} // namespace Orvo::Mirra
