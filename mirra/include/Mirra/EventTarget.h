#pragma once
// EventTarget: the one receiver type of the framework. The application, every window, the widgets
// and the menu plumbing derive from it. A sender calls sendEvent and continues with the answer:
// true means handled, not to be offered elsewhere. Delivery is synchronous, on the main thread.
//
// Override onEvent to handle events; override sendEvent only to intercept them before the own
// handler runs. setEventTimer subscribes the target to the process-wide master timer
// (EventTimerManager), which then sends it kEventTimer from the main run loop; a target ends its
// subscriptions before it is destroyed.
#include <Mirra/Event.h>

namespace Orvo::Mirra {

class EventTarget {
public:
    EventTarget() = default;
    // Forgets the target in drag and drop, which holds targets by address.
    virtual ~EventTarget();

    // The entry point for senders; calls onEvent and answers its answer.
    virtual bool sendEvent(unsigned id, EventData* data);
    // The entry point for observer notifications (drag and drop); calls onObserverEvent.
    virtual void sendObserverEvent(unsigned id, EventData* data);
    // Not handled.
    virtual bool onEvent(unsigned id, EventData* data);
    // Does nothing.
    virtual void onObserverEvent(unsigned id, EventData* data);

    // Subscribes to the master timer: kEventTimer every `periodMs` (rounded to the master period;
    // zero and less give one period), ordered by `key`, highest first. Null while no manager
    // exists.
    HEventTimer setEventTimer(int periodMs, int key);
    // Ends one of this target's own subscriptions; a null, foreign or stale handle is ignored,
    // and so is every call while no manager exists. Safe inside the subscription's own tick.
    void killEventTimer(HEventTimer timer);
};

} // namespace Orvo::Mirra
