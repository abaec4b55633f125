/*
 * Translates widget mouse events into the ids that handleDropSourceMouseEvent expects and maps a
 * drag's results to pending, started or ignored. A press opens the sequence, drags decide whether
 * it starts, and a release or exit is passed on but reported as ignored.
 */
#include "Vela/DragDropSource.h"

#include "Vela/Pane.h"

namespace Orvo::Vela {

bool DragDropSource::canDragStart(const Vosk::Point& point) const
{
    // Without a callback no drag can start.
    return m_fnCanDragStart ? m_fnCanDragStart(point) : false;
}

int DragDropSource::handleDragDropSourceMouse(unsigned id, Mirra::MouseEventData* data, Pane* pane)
{
    switch (id) {
    case kWidgetMouseLeftPress:
        return handleDropSourceMouseEvent(Mirra::kEventMouseButton, data);
    case kWidgetMouseLeftRelease:
        // The release record says action 2, which ends a pending press.
        handleDropSourceMouseEvent(Mirra::kEventMouseButton, data);
        return kSourceIgnored;
    case kWidgetMouseLeftDrag: {
        const int r = handleDropSourceMouseEvent(Mirra::kEventMouseDragged, data);
        // The drag was consumed but has not started yet.
        if (r == kConsumed)
            return kSourcePending;
        if (r != kStartDrag)
            return kSourceIgnored;
        // The drag takes over the mouse, so the pane's hovered and pressed widgets are marked for
        // repainting and released before the callback runs.
        if (pane) {
            if (Widget* over = pane->getOver()) {
                if (over->hasFlags(Widget::kFlagCanOver))
                    over->setInvalid(0);
                pane->setOver(nullptr);
            }
            if (Widget* down = pane->getDown()) {
                down->setInvalid(0);
                pane->setDown(nullptr);
            }
        }
        if (m_fnDragStarted)
            m_fnDragStarted(data);
        return kSourceDragStarted;
    }
    case Mirra::kEventMouseExited:
        handleDropSourceMouseEvent(Mirra::kEventMouseExited, data);
        return kSourceIgnored;
    default:
        return kSourceIgnored;
    }
}

} // namespace Orvo::Vela
