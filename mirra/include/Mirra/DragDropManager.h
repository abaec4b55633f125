#pragma once
// DragDropManager: the state of a drag over the application's windows and of a drag that this
// process started. The content view calls the handle operations from AppKit's dragging callbacks
// (with the window as window and target); they send the drag events to the current target and to
// the observers, the candidate targets that requests collected.
//
// A drag over the windows is a sequence of requests (kEventDragOver) with a current target and
// effect; it ends with a drop (kEventDrop, then kEventDragLeft) or a leave (kEventDragLeft), which
// both clear the target, the effect and the observers. A drag started here runs inside the AppKit
// drag call, with s_bIsDragInProgress set, and ends with kEventDragFinished to its result receiver.
//
// Targets are held as raw pointers: an event target that goes is forgotten here (its destructor
// calls forgetTarget), so a later drag reaches nothing freed; so is a drag's source window.
// Main thread only; nothing locks.
#include <Mirra/DragDropEventData.h>
#include <Mirra/DragDropSupport.h>

#include <boost/container/flat_set.hpp>
#include <boost/optional.hpp>

namespace Orvo::Mirra {

class ClipBoardFormat;
class EventTarget;
class ExchangeData;
class WindowBase;

class DragDropManager {
public:
    using tOptionalImage = boost::optional<DragDropSupport::DragImage>;

    // A drag moved over `window`: offered to `target`, then to the observers. False when the
    // target refuses, and for drags of this process's internal data over another window than the
    // one they started from.
    static bool handleDragRequestEvent(const WindowBase* window, DragDropRequestEventData& request,
                                       EventTarget* target);
    // A drop: kEventDrop to the current target (when its effect is not 0) and the observers, then
    // kEventDragLeft to both; the target's answer.
    static bool handleDragReceiveEvent(DragDropReceiveEventData& record);
    // The drag left the windows: kEventDragLeft to the current target and the observers.
    static bool handleDragLeavedEvent(DragDropLeavedEventData& record);
    // A drag of this process ended: kEventDragFinished to its result receiver and the observers.
    static bool handleDragFinishedEvent(DragDropSupport::DropResult result);

    // The id of the named format: ids run from the application's signature value plus 1 in order
    // of first registration; a name registered before answers its id.
    static unsigned registerFormat(const char* name);

    // Starts a drag of the format's data on a new pasteboard; `receiver` (may be null) hears how
    // it ended.
    static void DoDragWithCallback(EventTarget* receiver, const ClipBoardFormat& format, unsigned effects,
                                   const tOptionalImage& image);
    // Starts a drag of the exchange data's pasteboard from the view of the last mouse event. When
    // none can start (no pasteboard, no view) the drag is reported finished with result 0.
    static void DoDragWithCallback(const ExchangeData& exchange, unsigned effects,
                                   const tOptionalImage& image);

    // Forgets a target that goes: as current target, result receiver, observer and drag source
    // window.
    static void forgetTarget(const EventTarget* target);

    static EventTarget* s_pCurrentDragTarget;
    static int s_eCurrentDropEffect;
    static boost::container::flat_set<EventTarget*>& s_observerReceivers;
    static EventTarget* s_pResultReceiver;
    static bool s_bIsDragInProgress;
    // The source window of the internal data of the drag this process is running; cleared when
    // that drag ends or the window goes. Internal data naming any other window is only compared
    // by address, never reached through, as its window may be gone.
    static const WindowBase* s_pDragSourceWindow;

private:
    // Sends an observer event to each observer that is still one when its turn comes.
    static void notifyObservers(unsigned id, EventData* data);
};

} // namespace Orvo::Mirra
