/*
 * Remembers the id of the last command event and forwards events to the attached target, command
 * events just while m_bPassThrough is set.
 */
#include "Mirra/PopupMenuEventTarget.h"

namespace Orvo::Mirra {

PopupMenuEventTarget& PopupMenuEventTarget::get()
{
    static PopupMenuEventTarget s_target;
    return s_target;
}

bool PopupMenuEventTarget::sendEvent(unsigned id, EventData* data)
{
    if (id == kEventCommand) {
        m_nLastCommand = static_cast<CommandEventData*>(data)->commandId;
        return m_bPassThrough && m_pTarget && m_pTarget->sendEvent(id, data);
    }
    return m_pTarget && m_pTarget->sendEvent(id, data);
}

} // namespace Orvo::Mirra
