/*
 * Passes drag events to registered handlers. Each drag-over request searches for a handler that
 * accepts and remembers it in m_pAcceptingHandler, and a following drop or leave goes to that one.
 * Format handlers are asked before general ones, and the first to accept ends the search. Leave
 * observers are told separately, through onObserverEvent.
 */
#include "Vela/DragDropEventTarget.h"

#include <Mirra/DNDDelegate.h>

namespace Orvo::Vela {

DragDropEventTarget::~DragDropEventTarget()
{
    // Leave observers, then format handlers, then general handlers.
    m_collLeaveObservers.clear();
    m_collFormatDropHandlers.clear();
    m_collDropHandlers.clear();
}

bool DragDropEventTarget::onEvent(unsigned id, Mirra::EventData* data)
{
    switch (id) {
    case Mirra::kEventDragOver:
        return dispatchRequest(static_cast<Mirra::DragDropRequestEventData*>(data));
    case Mirra::kEventDrop:
        if (m_pAcceptingHandler)
            return m_pAcceptingHandler->onDrop(data);
        break;
    case Mirra::kEventDragLeft:
        if (m_pAcceptingHandler) {
            if (m_pAcceptingHandler->m_fnOnLeave)
                m_pAcceptingHandler->m_fnOnLeave();
            // Forgotten after the leave, so a later drop cannot reach it without a new accepted
            // request.
            m_pAcceptingHandler = nullptr;
            return true;
        }
        break;
    default:
        break;
    }
    return EventTarget::onEvent(id, data);
}

void DragDropEventTarget::onObserverEvent(unsigned id, Mirra::EventData* data)
{
    // Observers are told whether or not a handler had accepted the drag.
    if (id == Mirra::kEventDragLeft) {
        for (const auto& observer : m_collLeaveObservers)
            if (observer->m_fnOnLeave)
                observer->m_fnOnLeave();
    }
    EventTarget::onObserverEvent(id, data);
}

bool DragDropEventTarget::dispatchRequest(Mirra::DragDropRequestEventData* data)
{
    // Cleared before the search, so a refused request does not leave the previous handler in line
    // for the drop.
    m_pAcceptingHandler = nullptr;
    if (!m_collFormatDropHandlers.empty()) {
        // Format handlers are asked only when internal drag data is available; otherwise the
        // search goes straight to the general ones.
        if (Mirra::DragDropData* internal = Mirra::DNDDelegate::getInternalDragDropData(*data)) {
            for (const auto& handler : m_collFormatDropHandlers) {
                if (handler->m_uFormat != internal->getFormatId())
                    continue;
                if (handler->m_fnOnFormatRequest(data, internal)) {
                    m_pAcceptingHandler = handler.get();
                    return true;
                }
            }
        }
    }
    for (const auto& handler : m_collDropHandlers) {
        if (handler->m_fnOnRequest(data)) {
            m_pAcceptingHandler = handler.get();
            return true;
        }
    }
    return false;
}

} // namespace Orvo::Vela
