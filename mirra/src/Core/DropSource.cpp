/*
 * Decides from mouse events when a press turns into a drag. A left press on a draggable point is
 * remembered, and a later move starts the drag once the pointer has gone far enough and the press
 * is old enough. m_uPressTime carries the state between calls, and 0 stands for no press.
 */
#include "Mirra/DropSource.h"

#include <Vosk/Timer.h>

namespace Orvo::Mirra {

namespace {

std::uint32_t nowMs()
{
    const std::uint32_t ms =
        static_cast<std::uint32_t>(Vosk::Timer::convertTicksToMS(Vosk::Timer::getCurrentTicks()));
    return ms ? ms : 1; // 0 means "no press pending"
}

} // namespace

int DropSource::handleDropSourceMouseEvent(unsigned id, EventData* data)
{
    if (id < kEventMouseButton || id > 1099)
        return kNotForSource;
    switch (id) {
    case kEventMouseButton: {
        auto* button = static_cast<MouseButtonEventData*>(data);
        if (m_bEnabled && button->button == kMouseButtonLeft && button->action != kMouseButtonRelease &&
            button->action != kMouseButtonDoubleClick && canDragStart(button->point)) {
            m_uPressTime = nowMs();
            m_ptPress = button->point;
            return kConsumed;
        }
        m_uPressTime = 0;
        return kNotForSource;
    }
    case kEventMouseExited:
        m_uPressTime = 0;
        return kNotForSource;
    case kEventMouseDragged:
    case kEventMouseMoved: {
        if (!m_uPressTime)
            return kNotForSource;
        const Vosk::Point& p = static_cast<MouseEventData*>(data)->point;
        const long long dx = p.x - m_ptPress.x;
        const long long dy = p.y - m_ptPress.y;
        // Compares squared distances: an offset of (2, 1) gives 5 and waits, (2, 2) gives 8 and
        // passes.
        if (dx * dx + dy * dy < 8)
            return kConsumed;
        // Unsigned subtraction survives the wrap of the 32-bit clock: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (static_cast<std::uint32_t>(nowMs() - m_uPressTime) < m_uDragStartTimeout)
            return kConsumed;
        m_uPressTime = 0;
        return kStartDrag;
    }
    default:
        return kNotForSource;
    }
}

} // namespace Orvo::Mirra
