#pragma once
// DragDropEventTarget: the drop-target part of every widget. The pane offers it the drag-and-drop
// request (kEventDragOver) of a drag over the widget; the handlers registered in its lists decide
// whether the widget takes the drop. The handler that accepted the last request receives the drop
// (kEventDrop) and is told when the drag leaves (kEventDragLeft).
//
// Lists are empty by default, so every request is declined. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include <Mirra/DragDropEventData.h>
#include <Mirra/EventTarget.h>

namespace Orvo::Vela {

class DragDropEventTarget : public Mirra::EventTarget {
public:
    struct tDropHandler {
        virtual ~tDropHandler() = default;
        // The drop; true when taken.
        virtual bool onDrop(Mirra::EventData* data)
        {
            (void)data;
            return false;
        }

        std::function<void()> m_fnOnLeave;
        // Accepts the request; a handler without one makes the dispatch throw
        // std::bad_function_call.
        std::function<bool(Mirra::DragDropRequestEventData*)> m_fnOnRequest;
    };

    // A handler for one internal drag format; its general request callable is not used.
    struct tFormatDropHandler : tDropHandler {
        std::function<bool(Mirra::DragDropRequestEventData*, Mirra::DragDropData*)> m_fnOnFormatRequest;
        unsigned m_uFormat = 0; // the internal format id served
    };

    DragDropEventTarget() = default;
    ~DragDropEventTarget() override;

    // kEventDragOver: dispatchRequest; kEventDrop: the accepting handler's onDrop; kEventDragLeft:
    // the accepting handler's leave callable, and the handler is forgotten. Other ids, and drop and
    // leave without an accepting handler: EventTarget's answer.
    bool onEvent(unsigned id, Mirra::EventData* data) override;
    // kEventDragLeft: every leave observer's callable, in list order.
    void onObserverEvent(unsigned id, Mirra::EventData* data) override;

    // Offers the request to the format handlers (for the drag's internal data) and then to the
    // general handlers; the first that accepts becomes the accepting handler. False when none does.
    bool dispatchRequest(Mirra::DragDropRequestEventData* data);

    std::vector<std::shared_ptr<tDropHandler>> m_collDropHandlers;
    std::vector<std::shared_ptr<tFormatDropHandler>> m_collFormatDropHandlers;
    std::vector<std::shared_ptr<tDropHandler>> m_collLeaveObservers;

protected:
    // The handler that accepted the last request; null when none did.
    tDropHandler* m_pAcceptingHandler = nullptr;
};

} // namespace Orvo::Vela
