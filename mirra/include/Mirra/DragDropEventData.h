#pragma once
// The records of the drag-and-drop events (kEventDragOver 1300, kEventDrop 1301, kEventDragLeft
// 1303, kEventDragFinished 1304) and the application's own drag data. Positions are in
// content-view coordinates, like the mouse records. The records live on the sender's stack for the
// length of the call; handlers write only the fields marked as answers. Main thread only.
#include <vector>

#include <Mirra/DragDropSupport.h>
#include <Mirra/Event.h>

namespace Orvo::Mirra {

class ClipBoardFormat;
class ClipBoardFormatHandle;
class EventTarget;
class ExchangeData;

// The application's own drag data; the framework passes it by address and never copies it.
class DragDropData {
public:
    explicit DragDropData(unsigned formatId) : m_uFormat(formatId) {}
    virtual ~DragDropData() = default;

    // The id of the data's drag-and-drop format.
    unsigned getFormatId() const { return m_uFormat; }

private:
    unsigned m_uFormat;
};

struct DragEventData : EventData {
    Vosk::Point position;         // content-view coordinates
    unsigned modifiers = 0;       // eModifierKey bits
    ExchangeData* data = nullptr; // what the drag carries, not owned
    int effect = 0;               // answer: the effect a handler accepted

    // The installed drag-and-drop delegate's answers for this drag.
    bool getFormat(ClipBoardFormat& format) const;
    bool containsFormat(const ClipBoardFormatHandle& handle) const;
};

// kEventDragOver: the drag moved over a window.
struct DragDropRequestEventData : DragEventData {
    int allowedEffects = 0;                     // drop-effect bits: 1 copy, 2 move, 4 link
    std::vector<EventTarget*> candidateTargets; // answer: filled by handlers
    EventTarget* acceptingTarget = nullptr;     // answer: set by the handler that takes the drop
};

// kEventDrop.
struct DragDropReceiveEventData : DragEventData {};

// kEventDragLeft: its senders fill in nothing.
struct DragDropLeavedEventData : DragEventData {};

// kEventDragFinished: how a drag that this process started ended.
struct DragFinishedEventData : EventData {
    DragDropSupport::DropResult result = DragDropSupport::DropResultOther;
};

} // namespace Orvo::Mirra
