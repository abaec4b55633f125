#pragma once
// StandaloneWindow: a top-level application window. create() makes the system window with its
// content view (kEventWindowCreated is sent to this object during the call), then lists the window
// with the application and makes it the application's main window. The destructor removes it from
// the list and deletes the implementation without closing the system window (destroy() closes it).
// Main thread only.
#include <Mirra/MainWindow.h>

namespace Orvo::Mirra {

class StandaloneWindow : public MainWindow {
public:
    StandaloneWindow() = default;
    ~StandaloneWindow() override;

    void create(const Window::CreateData& data);
};

} // namespace Orvo::Mirra
