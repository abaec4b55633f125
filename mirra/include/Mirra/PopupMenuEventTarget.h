#pragma once
// PopupMenuEventTarget: the process-wide target for tracking pop-up menus. It wraps another
// target, remembers the command id of every command event it sees (-1 until one), passes commands
// on only while pass-through is set and other events whenever a target is set; without a target
// it answers false. Nothing in this program installs a target. Main thread only.
#include <Mirra/EventTarget.h>

namespace Orvo::Mirra {

class PopupMenuEventTarget : public EventTarget {
public:
    static PopupMenuEventTarget& get();

    void setTarget(EventTarget* target) { m_pTarget = target; }
    void setPassThrough(bool on) { m_bPassThrough = on; }
    // The command id of the latest command event seen; -1 before any.
    int getLastCommand() const { return m_nLastCommand; }
    void resetLastCommand() { m_nLastCommand = -1; }

    bool sendEvent(unsigned id, EventData* data) override;

private:
    EventTarget* m_pTarget = nullptr;
    bool m_bPassThrough = false;
    int m_nLastCommand = -1;
};

} // namespace Orvo::Mirra
