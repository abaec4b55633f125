#pragma once
// PowerManager: turns the system's power messages into two calls: `onSleep` when the system is
// about to sleep, `onWake` when it has powered on again. The registration is process-wide: a
// second manager replaces the callbacks and the registration of the first. The messages come from
// an IOKit notification port in the main run loop's default mode only, so they wait while the loop
// runs in another mode (a modal panel). Main thread only.
#include <functional>

#include <objc/objc.h>

namespace Orvo::Mirra {

class PowerManager {
public:
    PowerManager(std::function<void()> onSleep, std::function<void()> onWake);
    ~PowerManager();

    PowerManager(const PowerManager&) = delete;
    PowerManager& operator=(const PowerManager&) = delete;

private:
    id m_activity = nil; // an NSProcessInfo activity; nothing in this program begins one
};

} // namespace Orvo::Mirra
