#pragma once
// MainWindow: a window whose closing and drag-and-drop events become application actions.
// - kEventWindowClosed: asks the application to quit (postQuit) unless it is already quitting;
// - kEventWindowShouldClose: answered by the application's kEventAppQueryQuit;
// - drag-and-drop events: passed on to the application with this window named.
// Main thread only.
#include <Mirra/Window.h>

namespace Orvo::Mirra {

class MainWindow : public Window {
public:
    bool onEvent(unsigned id, EventData* data) override;
};

} // namespace Orvo::Mirra
