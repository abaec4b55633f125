#include "Mirra/MainWindow.h"

#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra {

bool MainWindow::onEvent(unsigned id, EventData* data)
{
    DETAIL::WindowAppLink* app = DETAIL::getWindowAppLink();
    if (id == kEventWindowClosed) {
        if (app && !app->isQuitting()) {
            app->postQuit();
            return true;
        }
        return Window::onEvent(id, data);
    }
    if (id == kEventWindowShouldClose) {
        QueryEventData query;
        if (app)
            app->sendWndEvent(kEventAppQueryQuit, &query, *this);
        static_cast<QueryEventData*>(data)->answer = query.answer;
        return true;
    }
    if (id >= kEventDragDropRangeFirst && id <= kEventDragDropRangeLast)
        return app && app->sendWndEvent(id, data, *this);
    return Window::onEvent(id, data);
}

} // namespace Orvo::Mirra
