/*
 * Hands events to onEvent and onObserverEvent, whose versions here handle nothing, and forwards
 * timer requests to the timer manager's singleton.
 */
#include "Mirra/EventTarget.h"

#include "Mirra/DragDropManager.h"
#include "Mirra/EventTimerManager.h"

namespace Orvo::Mirra {

EventTarget::~EventTarget()
{
    // The drag manager keeps plain pointers to targets, which would dangle without this.
    DragDropManager::forgetTarget(this);
}

[[gnu::hot]] bool EventTarget::sendEvent(unsigned id, EventData* data)
{
    return onEvent(id, data);
}

void EventTarget::sendObserverEvent(unsigned id, EventData* data)
{
    onObserverEvent(id, data);
}

[[gnu::hot]] bool EventTarget::onEvent(unsigned, EventData*)
{
    return false;
}

void EventTarget::onObserverEvent(unsigned, EventData*) {}

HEventTimer EventTarget::setEventTimer(int periodMs, int key)
{
    EventTimerManager* manager = EventTimerManager::getSingleton();
    // Without a manager no timer is made and the caller gets null.
    return manager ? manager->setEventTimer(*this, periodMs, key) : nullptr;
}

void EventTarget::killEventTimer(HEventTimer timer)
{
    if (EventTimerManager* manager = EventTimerManager::getSingleton())
        manager->killEventTimer(*this, timer);
}

} // namespace Orvo::Mirra
