#pragma once
// What the windows need of the application object and its neighbours: the current application's
// event entry points, its quit flag, its window list and main window, its high-resolution switch,
// its accelerator table, the application-target value that turns the key-shortcut path on, the
// displays' bounds and the cursor manager's system cursor. One link is installed at a time (null: no
// application, every query answers false, 0 or an empty rectangle and every request does nothing). Main
// thread only.
#include <Vosk/Rect.h>

#include <Mirra/Event.h>

namespace Orvo::Mirra {

class MainWindow;
class Window;
class WindowBase;

namespace DETAIL {

class WindowAppLink {
public:
    virtual ~WindowAppLink() = default;

    virtual bool sendEvent(unsigned id, EventData* data) = 0;
    // Application::sendWndEvent with `window` named as the sending window.
    virtual bool sendWndEvent(unsigned id, EventData* data, WindowBase& window) = 0;
    virtual bool isQuitting() const = 0;
    virtual void postQuit() = 0;
    virtual void addWindow(Window& window) = 0;
    virtual void removeWindow(Window& window) = 0;
    virtual void setMainWindow(MainWindow* window) = 0;
    virtual bool isHighResolution() const = 0;
    virtual int getAcceleratorCommand(unsigned key) const = 0;
    virtual int getAppTarget() const = 0;
    virtual Vosk::Rect getDisplayBounds() const = 0;
    virtual void setSystemCursor(void* cursor) = 0;
    virtual void resetSystemCursor() = 0;
};

WindowAppLink* getWindowAppLink();
// Installs `link` (not owned) and answers the one before.
WindowAppLink* setWindowAppLink(WindowAppLink* link);

} // namespace DETAIL
} // namespace Orvo::Mirra
