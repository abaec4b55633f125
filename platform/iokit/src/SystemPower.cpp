// System power registrations: a notification port each, and the messages queued for it.
#include <IOKit/pwr_mgt/IOPMLib.h>
#include <OrvoPlatform/SystemPower.h>

#include <CoreFoundation/CFRunLoop.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Registry.h"

using orvo::platform::iokit::Object;
using orvo::platform::iokit::Registry;

namespace {

// Holds no state: it exists to have a handle, whose type shows that a caller's connection came
// from IORegisterForSystemPower.
struct RootDomainConnection final : Object {
    const char* className() const override { return "RootDomainUserClient"; }
};

// Shared by the notifier handle and PowerState::registrations. The port is a plain pointer that
// postSystemPowerMessage follows, so the registration must be removed before its port is
// destroyed.
struct PowerRegistration final : Object {
    const char* className() const override { return "IOServiceUserNotification"; }

    IONotificationPort* port = nullptr;
    IOServiceInterestCallback callback = nullptr;
    void* refcon = nullptr;
    io_connect_t rootConnection = IO_OBJECT_NULL;
    std::mutex mutex;
    std::deque<std::pair<natural_t, intptr_t>> messages; // guarded by mutex
};

// Where both mutexes are needed, this one is taken before a registration's own.
struct PowerState {
    std::mutex mutex;
    std::vector<std::shared_ptr<PowerRegistration>> registrations; // guarded by mutex
    std::vector<orvo::platform::iokit::PowerChangeReply> replies;  // main thread
};

PowerState& state()
{
    static PowerState* s_state = new PowerState; // immortal: messages may come from any thread
    return *s_state;
}

// Runs as the port's performInterest and sends queued messages, oldest first, until none is left.
void deliver(const std::weak_ptr<PowerRegistration>& weak)
{
    for (;;) {
        // Looked up afresh for each message, because the callback may deregister. The handle is
        // then null or the object gone, and the remaining messages are dropped.
        std::shared_ptr<PowerRegistration> registration = weak.lock();
        if (!registration || registration->handle == IO_OBJECT_NULL)
            return;
        std::pair<natural_t, intptr_t> message;
        {
            std::lock_guard<std::mutex> lock(registration->mutex);
            if (registration->messages.empty())
                return;
            message = registration->messages.front();
            registration->messages.pop_front();
        }
        // Called with no lock held, so the callback may post or deregister. A message it posts to
        // this registration is sent by the same loop.
        registration->callback(registration->refcon, IO_OBJECT_NULL, message.first,
                               reinterpret_cast<void*>(message.second));
    }
}

std::shared_ptr<RootDomainConnection> rootConnection(io_connect_t kernelPort)
{
    // Null for an unknown handle and also for a valid handle to another type of object.
    return Registry::shared().lookupAs<RootDomainConnection>(kernelPort);
}

} // namespace

io_connect_t IORegisterForSystemPower(void* refcon, IONotificationPortRef* thePortRef,
                                      IOServiceInterestCallback callback, io_object_t* notifier)
{
    // Checked before anything is created, so a failure here leaves nothing to undo. A null refcon
    // is allowed, as it is just passed back.
    if (!thePortRef || !callback || !notifier)
        return IO_OBJECT_NULL;
    Registry& registry = Registry::shared();
    IONotificationPort* port = registry.createPort();
    if (!port)
        return IO_OBJECT_NULL;
    auto registration = std::make_shared<PowerRegistration>();
    registration->port = port;
    registration->callback = callback;
    registration->refcon = refcon;
    registration->rootConnection = registry.handOut(std::make_shared<RootDomainConnection>());
    // Weak, so that the function stored in the port does not keep a deregistered registration
    // alive.
    std::weak_ptr<PowerRegistration> weak = registration;
    port->performInterest = [weak] { deliver(weak); };
    *notifier = registry.handOut(registration);
    *thePortRef = port;
    {
        PowerState& power = state();
        std::lock_guard<std::mutex> lock(power.mutex);
        // Done last: once listed, the registration can receive messages from another thread, so
        // its port and callback must already be set.
        power.registrations.push_back(registration);
    }
    return registration->rootConnection;
}

IOReturn IODeregisterForSystemPower(io_object_t* notifier)
{
    if (!notifier)
        return kIOReturnBadArgument;
    Registry& registry = Registry::shared();
    std::shared_ptr<PowerRegistration> registration = registry.lookupAs<PowerRegistration>(*notifier);
    if (!registration)
        return kIOReturnBadArgument;
    {
        PowerState& power = state();
        std::lock_guard<std::mutex> lock(power.mutex);
        auto& all = power.registrations;
        // Unlisting comes first, under the lock, so no new message is queued while the handles are
        // dropped.
        all.erase(std::remove(all.begin(), all.end(), registration), all.end());
    }
    // Drops both handles whatever their reference counts, including references added by retain.
    // The port is left alone; destroying it is a separate step that comes afterwards.
    registry.forget(registration->rootConnection);
    registry.forget(*notifier);
    *notifier = IO_OBJECT_NULL;
    return kIOReturnSuccess;
}

IOReturn IOAllowPowerChange(io_connect_t kernelPort, intptr_t notificationID)
{
    if (!rootConnection(kernelPort))
        return kIOReturnBadArgument;
    // The id is recorded as given, without checking that a message carried it. true stands for
    // allowed, and IOCancelPowerChange records false in the same list, so the order of replies is
    // kept.
    state().replies.push_back({true, notificationID});
    return kIOReturnSuccess;
}

IOReturn IOCancelPowerChange(io_connect_t kernelPort, intptr_t notificationID)
{
    if (!rootConnection(kernelPort))
        return kIOReturnBadArgument;
    state().replies.push_back({false, notificationID});
    return kIOReturnSuccess;
}

namespace orvo::platform::iokit {

// Queues the message for each registration and returns how many there were: 2 with two registered,
// 0 with none. The callbacks come later, from the ports' sources.
int postSystemPowerMessage(natural_t messageType, intptr_t argument)
{
    PowerState& power = state();
    // Held for the whole loop, so a registration cannot be unlisted while its port is being
    // signalled.
    std::lock_guard<std::mutex> lock(power.mutex);
    for (const auto& registration : power.registrations) {
        {
            std::lock_guard<std::mutex> queueLock(registration->mutex);
            // Queued before the signal, so the source's run finds the message.
            registration->messages.emplace_back(messageType, argument);
        }
        CFRunLoopSourceSignal(registration->port->source);
        if (CFRunLoopRef loop = registration->port->loop.load())
            CFRunLoopWakeUp(loop);
    }
    return static_cast<int>(power.registrations.size());
}

const std::vector<PowerChangeReply>& powerChangeReplies()
{
    // A reference to the live list, not a snapshot: later replies and clearPowerChangeReplies
    // change what the caller sees.
    return state().replies;
}

void clearPowerChangeReplies()
{
    state().replies.clear();
}

} // namespace orvo::platform::iokit
