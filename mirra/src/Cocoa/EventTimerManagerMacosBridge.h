#pragma once
// The master timer's ticks on macOS: an instance of the run-time class "ComOrvoCocoaNSTimerCallback"
// holds a one-shot NSTimer in the current run loop's common modes. At each firing it arms the next
// timer first, with the same interval, and then runs the manager's tick, so the next tick is timed
// from the start of this one and ticks keep coming while a handler runs a modal loop. Main thread.
#include <objc/objc.h>

#include "Mirra/EventTimerManager.h"

namespace Orvo::Mirra {

class EventTimerManagerMacosBridge final : public AbstractEventTimerManagerOsBridge {
public:
    explicit EventTimerManagerMacosBridge(EventTimerManager& manager);
    ~EventTimerManagerMacosBridge() override;

    // A second install while installed keeps the first interval.
    void install(std::chrono::milliseconds period) override;
    void deinstall() override;

    // The period of the install in progress, for the timer object's initialiser.
    std::chrono::milliseconds installingPeriod() const { return m_installingPeriod; }

private:
    id m_timerCallback = nil; // the ComOrvoCocoaNSTimerCallback; nil while not installed
    std::chrono::milliseconds m_installingPeriod{0};
};

} // namespace Orvo::Mirra
