#include "Mirra/MainWindow.h"

#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra {

[[gnu::hot]] bool MainWindow::onEvent(unsigned id, EventData* data)
{
    // The application link is fetched only by the events that use it: the master tick passes
    // through here on every period.
    if (id == kEventWindowClosed) {
        DETAIL::WindowAppLink* app = DETAIL::getWindowAppLink();
        if (app && !app->isQuitting()) {
            app->postQuit();
            return true;
        }
        return Window::onEvent(id, data);
    }
    if (id == kEventWindowShouldClose) {
        QueryEventData query;
        if (DETAIL::WindowAppLink* app = DETAIL::getWindowAppLink())
            app->sendWndEvent(kEventAppQueryQuit, &query, *this);
        static_cast<QueryEventData*>(data)->answer = query.answer;
        return true;
    }
    if (id >= kEventDragDropRangeFirst && id <= kEventDragDropRangeLast) {
        DETAIL::WindowAppLink* app = DETAIL::getWindowAppLink();
        return app && app->sendWndEvent(id, data, *this);
    }
    return Window::onEvent(id, data);
}

} // namespace Orvo::Mirra
