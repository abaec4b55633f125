#pragma once
// DropSource: decides from a source's mouse events when a press has become a drag.
//
// A press of the left button on a point where canDragStart agrees makes a drag pending; a drag or
// move event then starts the drag (answer 2) once the pointer has gone 3 pixels or more from the
// press (squared distance 8 or more) and the drag-start time-out has passed since the press. A leave,
// any other button event, or the start itself ends the pending press. Main thread only.
#include <cstdint>

#include <Mirra/Event.h>
#include <Vosk/Point.h>

namespace Orvo::Mirra {

class DropSource {
public:
    // Answers of handleDropSourceMouseEvent.
    enum eResult : int { kNotForSource = 0, kConsumed = 1, kStartDrag = 2 };

    DropSource() = default;
    virtual ~DropSource() = default;

    // Whether a press at this point (the record's coordinates) may start a drag.
    virtual bool canDragStart(const Vosk::Point& point) const = 0;
    // Milliseconds that must pass after the press before a drag may start; 0 by default.
    virtual void setDragStartTimeout(unsigned milliseconds) { m_uDragStartTimeout = milliseconds; }

    // Feeds one mouse event (ids kEventMouseButton to 1099, records of Event.h) to the detection;
    // answers an eResult.
    int handleDropSourceMouseEvent(unsigned id, EventData* data);

    bool isDragPending() const { return m_uPressTime != 0; }

protected:
    Vosk::Point m_ptPress;            // where the pending press was
    std::uint32_t m_uPressTime = 0;   // milliseconds of the core timer; 0: no press pending
    unsigned m_uDragStartTimeout = 0; // milliseconds
    bool m_bEnabled = true;           // the detection as a whole
};

} // namespace Orvo::Mirra
