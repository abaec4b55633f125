// The power manager's registration for the system's power messages.
#include "Mirra/PowerManager.h"

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSProcessInfo.h>
#include <IOKit/pwr_mgt/IOPMLib.h>
#include <objc/message.h>

#include <utility>

namespace Orvo::Mirra {

namespace {

// The unit's process-wide registration and callbacks.
IONotificationPortRef g_notifyPort = nullptr;
io_object_t g_notifier = IO_OBJECT_NULL;
io_connect_t g_rootPort = IO_OBJECT_NULL;
std::function<void()> g_onSleep;
std::function<void()> g_onWake;
// Whether the system may sleep; nothing in this program clears it.
bool g_sleepModeEnabled = true;

void powerCallback(void*, io_service_t, natural_t messageType, void* messageArgument)
{
    switch (messageType) {
    case kIOMessageSystemWillSleep:
        if (g_onSleep)
            g_onSleep();
        break;
    case kIOMessageSystemHasPoweredOn:
        if (g_onWake)
            g_onWake();
        break;
    case kIOMessageCanSystemSleep:
        if (!g_sleepModeEnabled)
            IOCancelPowerChange(g_rootPort, reinterpret_cast<intptr_t>(messageArgument));
        break;
    default:
        break;
    }
}

// Can be called repeatedly and after a failed registration: each handle is tested before it is
// given up, and IODeregisterForSystemPower clears the notifier itself. The notifier goes first
// because it delivers through the port destroyed below.
void deregister()
{
    if (g_notifier != IO_OBJECT_NULL) {
        IODeregisterForSystemPower(&g_notifier);
        g_rootPort = IO_OBJECT_NULL;
    }
    // Destroying the port also takes its source out of the run loop, so `powerCallback` gets no
    // further messages.
    if (g_notifyPort) {
        IONotificationPortDestroy(g_notifyPort);
        g_notifyPort = nullptr;
    }
}

} // namespace

PowerManager::PowerManager(std::function<void()> onSleep, std::function<void()> onWake)
{
    deregister(); // the registration is process-wide: a second manager replaces the first's
    g_rootPort = IORegisterForSystemPower(nullptr, &g_notifyPort, &powerCallback, &g_notifier);
    // A failed registration leaves the root port null, and then no source is added. The source
    // joins the run loop of the constructing thread, so that thread must run its loop in the
    // default mode for messages to arrive.
    if (g_rootPort != IO_OBJECT_NULL)
        CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(g_notifyPort),
                           kCFRunLoopDefaultMode);
    // Storing these after adding the source loses nothing: messages are delivered only once the
    // run loop runs again.
    g_onSleep = std::move(onSleep);
    g_onWake = std::move(onWake);
}

PowerManager::~PowerManager()
{
    deregister();
    if (m_activity) {
        // The activity is ended while this object still holds its reference, then released.
        msg<void>(NSProcessInfo::processInfo(), OBJC_SELECTOR("endActivity:"), m_activity);
        objc_release(m_activity);
        m_activity = nil;
    }
}

} // namespace Orvo::Mirra
