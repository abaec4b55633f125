/*
 * Turns a USB back-end's hot-plug reports into service objects, handles and notification
 * callbacks. A report passes through Sink and post into the inbox. On the main thread, pump
 * applies it to m_present, and deliver appends the service to the iterators that match. An armed
 * iterator is queued on its port, and performPort later makes the callback. The client must then
 * drain the iterator with next until it returns 0, or no further callback comes. Handles,
 * m_present and pending lists share ownership of services, so a removed device's service lives on
 * while one of them holds it.
 */
#include "Registry.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include "AsyncPort.h"

#include <algorithm>

namespace orvo::platform::iokit {

// The registry's queue for the installed back-end.
class Registry::Sink final : public usb::DeviceEvents {
public:
    explicit Sink(Registry& registry) : m_registry(registry) {}
    void deviceArrived(const usb::DeviceDescription& device) override { m_registry.post({true, device}); }
    void deviceRemoved(usb::DeviceId id) override
    {
        // A removal needs just the id: apply finds the service by it and takes the rest from the
        // stored description.
        usb::DeviceDescription device;
        device.id = id;
        m_registry.post({false, device});
    }
    void pipeTransferCompleted(usb::TransferId transfer, IOReturn status, const uint8_t* data,
                               uint32_t bytes) override
    {
        AsyncHub::shared().completed(transfer, status, data, bytes);
    }
    void hidInputReport(usb::DeviceId id, uint32_t reportId, const uint8_t* data, size_t length) override
    {
        deliverHidInputReport(id, reportId, data, length);
    }

private:
    Registry& m_registry;
};

bool Service::conformsTo(const std::string& name) const
{
    // Exact, case-sensitive comparison against the whole list, so a service also matches by the
    // base classes listed after its own class.
    return std::find(classNames.begin(), classNames.end(), name) != classNames.end();
}

const usb::PropertyValue* Service::property(const std::string& key) const
{
    // The first entry with the key wins. The pointer returned points into the service's own vector
    // and is valid until properties changes.
    for (const auto& entry : properties)
        if (entry.key == key)
            return &entry.value;
    return nullptr;
}

CFTypeRef copyCFValue(const usb::PropertyValue& value)
{
    if (const auto* number = std::get_if<int64_t>(&value)) {
        // 32-bit where the value fits, as the registry's numbers of ids and sizes are.
        if (*number >= INT32_MIN && *number <= INT32_MAX) {
            // For example, 1452 becomes a 32-bit number, while 3000000000 exceeds INT32_MAX
            // (2147483647) and takes the 64-bit path below.
            const SInt32 small = static_cast<SInt32>(*number);
            return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &small);
        }
        const SInt64 large = *number;
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &large);
    }
    // A value that is not an integer has to be a string, as std::get throws for another
    // alternative. The text ends at its first NUL, and the result is null if the bytes are not
    // valid UTF-8.
    return CFStringCreateWithCString(kCFAllocatorDefault, std::get<std::string>(value).c_str(),
                                     kCFStringEncodingUTF8);
}

bool Matching::matches(const Service& service) const
{
    if (matchesNothing || !service.conformsTo(className))
        return false;
    // All the numbers must hold; with none given, the class alone decides. A property that is
    // missing or holds a string fails the match, even if the string spells the wanted number.
    for (const auto& [key, wanted] : numbers) {
        const usb::PropertyValue* value = service.property(key);
        const auto* number = value ? std::get_if<int64_t>(value) : nullptr;
        if (!number || *number != wanted)
            return false;
    }
    return true;
}

Registry& Registry::shared()
{
    // Never destroyed: clients may still release handles while other statics go away.
    static Registry* const registry = new Registry();
    return *registry;
}

// Both counters are incremented before use, so the first handle is 0x1004 and the first entry id
// 0x100000101. Port names from newPortName come from the handle counter too, which keeps them
// distinct from handles.
Registry::Registry() : m_lastHandle(0x1003), m_lastEntryId(0x100000100ULL) {}

// --- Handles ---------------------------------------------------------------------------------------

io_object_t Registry::handOut(const std::shared_ptr<Object>& object)
{
    // An object has at most one handle at a time: handing it out twice gives the same number with
    // handleRefs at 2. Once the references are gone, a later handOut gives it a new number.
    if (object->handle == IO_OBJECT_NULL) {
        object->handle = ++m_lastHandle;
        m_handles[object->handle] = object;
    }
    ++object->handleRefs;
    return object->handle;
}

std::shared_ptr<Object> Registry::lookup(io_object_t handle) const
{
    auto found = m_handles.find(handle);
    return found == m_handles.end() ? nullptr : found->second;
}

kern_return_t Registry::retain(io_object_t handle)
{
    auto found = m_handles.find(handle);
    if (found == m_handles.end())
        return kIOReturnBadArgument;
    ++found->second->handleRefs;
    return kIOReturnSuccess;
}

void Registry::forget(io_object_t handle)
{
    auto found = m_handles.find(handle);
    if (found == m_handles.end())
        return;
    // The object may live on elsewhere, as a service does in m_present, so its handle is cleared:
    // handOut then makes a fresh one instead of returning a number the map no longer knows.
    found->second->handle = IO_OBJECT_NULL;
    found->second->handleRefs = 0;
    std::shared_ptr<Object> last = std::move(found->second);
    m_handles.erase(found);
}

kern_return_t Registry::release(io_object_t handle)
{
    auto found = m_handles.find(handle);
    if (found == m_handles.end())
        return kIOReturnBadArgument;
    Object& object = *found->second;
    // The count is of handle references, not of shared owners. After two handOut calls the first
    // release leaves 1 and keeps the handle valid; the second removes it.
    if (--object.handleRefs == 0) {
        object.handle = IO_OBJECT_NULL;
        // Keeps the object alive past the erase, so that its destruction sees a consistent map.
        std::shared_ptr<Object> last = std::move(found->second);
        m_handles.erase(found);
    }
    return kIOReturnSuccess;
}

// --- Hot-plug events -------------------------------------------------------------------------------

void Registry::post(const Event& event)
{
    // Held through the loop below as well: destroyPort takes a port out of m_wakePorts under this
    // mutex before freeing it, so the pointers used here stay valid.
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    m_inbox.push_back(event);
    m_inboxFilled.store(true, std::memory_order_release);
    for (IONotificationPort* port : m_wakePorts) {
        CFRunLoopSourceSignal(port->source);
        // Signalling only marks the source as ready; a sleeping run loop must also be woken to
        // notice it. The loop is null while the source is in no run loop.
        if (CFRunLoopRef loop = port->loop.load())
            CFRunLoopWakeUp(loop);
    }
}

void Registry::applyInbox()
{
    std::vector<Event> events;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        // Taking the whole batch keeps the lock short, so a posting thread does not wait while
        // events are applied. Events posted meanwhile form the next batch.
        events.swap(m_inbox);
        // Cleared under the same lock as the swap: a later post sets the flag again, so no event
        // can sit in the inbox with the flag down.
        m_inboxFilled.store(false, std::memory_order_relaxed);
    }
    for (const Event& event : events)
        apply(event);
}

// Builds the service for a reported device but does not add it to m_present. The result is null
// for a driver service without a class, since className() reads the first entry of classNames.
std::shared_ptr<Service> Registry::makeService(const usb::DeviceDescription& device)
{
    auto service = std::make_shared<Service>();
    service->device = device;
    switch (device.kind) {
    case usb::ServiceKind::UsbDevice:
        service->kind = Service::Kind::UsbDevice;
        service->classNames = {"IOUSBDevice"};
        service->properties = {{"idVendor", int64_t{device.vendorId}},
                               {"idProduct", int64_t{device.productId}},
                               {"bcdDevice", int64_t{device.releaseNumber}}};
        break;
    case usb::ServiceKind::HidDevice:
        service->kind = Service::Kind::HidDevice;
        service->classNames = {"IOHIDDevice"};
        break;
    case usb::ServiceKind::DriverService:
        if (device.classNames.empty() || device.classNames.front().empty())
            return nullptr; // a service needs a class
        service->kind = Service::Kind::DriverService;
        service->classNames = device.classNames;
        break;
    }
    // The properties set above take precedence: a reported "idVendor" is skipped for a USB device,
    // which already has one. Of two reported entries with the same key, the first is kept.
    for (const auto& property : device.properties)
        if (!service->property(property.key))
            service->properties.push_back(property);
    service->entryId = ++m_lastEntryId;
    service->generation = m_generation;
    return service;
}

void Registry::apply(const Event& event)
{
    // Ids are unique within m_present, because an arrival with a known id is ignored below, as is
    // a removal with an unknown one.
    auto present = std::find_if(m_present.begin(), m_present.end(),
                                [&](const auto& service) { return service->device.id == event.device.id; });
    if (event.arrived) {
        if (present != m_present.end())
            return;
        std::shared_ptr<Service> service = makeService(event.device);
        if (!service)
            return;
        if (event.device.parent != 0) {
            // The parent has to arrive before its child; otherwise the child is still added, but
            // without a parent link. The links are weak in both directions, so they keep neither
            // service alive.
            auto parent = std::find_if(m_present.begin(), m_present.end(), [&](const auto& candidate) {
                return candidate->device.id == event.device.parent;
            });
            if (parent != m_present.end()) {
                service->parent = *parent;
                (*parent)->children.push_back(service);
            }
        }
        m_present.push_back(service);
        deliver(service, Iterator::Kind::Arrival);
    } else {
        if (present == m_present.end())
            return;
        // This copy keeps the service alive after the erase, which also invalidates `present`.
        std::shared_ptr<Service> service = *present;
        m_present.erase(present);
        // Set before delivery, so that backendFor already returns null when clients learn of the
        // removal. Interfaces are marked along with their device but get no notification of their
        // own. Other children, such as driver services, stay present until their own removal is
        // reported.
        service->terminated = true;
        for (const auto& interface : service->interfaceServices)
            interface->terminated = true;
        deliver(service, Iterator::Kind::Termination);
    }
}

void Registry::deliver(const std::shared_ptr<Service>& service, Iterator::Kind kind)
{
    for (IONotificationPort* port : m_ports) {
        for (const auto& weak : port->notifications) {
            std::shared_ptr<Iterator> iterator = weak.lock();
            if (!iterator || iterator->kind != kind || !iterator->matching.matches(*service))
                continue;
            // Queued whether or not the iterator is armed: a client that is still draining finds
            // the service through next, without another callback.
            iterator->pending.push_back(service);
            if (iterator->armed)
                queueCallout(iterator);
        }
    }
}

void Registry::queueCallout(const std::shared_ptr<Iterator>& iterator)
{
    // One callback covers a burst. If two devices arrive after a drain, the first queues the
    // callout and disarms the iterator; the second just joins pending. next arms it again on
    // returning 0.
    iterator->armed = false;
    // A client can drain the iterator, and so arm it again, before the queued callback has run.
    // This check then prevents a second entry for it in callouts.
    if (iterator->calloutQueued || !iterator->port)
        return;
    iterator->calloutQueued = true;
    IONotificationPort* port = iterator->port;
    port->callouts.push_back(iterator);
    CFRunLoopSourceSignal(port->source);
    if (CFRunLoopRef loop = port->loop.load())
        CFRunLoopWakeUp(loop);
}

// --- Notification ports ----------------------------------------------------------------------------

void Registry::schedule(void* info, CFRunLoopRef loop, CFRunLoopMode /*mode*/)
{
    auto* port = static_cast<IONotificationPort*>(info);
    port->loop.store(loop);
    // Called once for each mode the source is added to, so a source in two modes counts 2.
    ++port->scheduledModes;
}

void Registry::cancel(void* info, CFRunLoopRef /*loop*/, CFRunLoopMode /*mode*/)
{
    auto* port = static_cast<IONotificationPort*>(info);
    // With the source in two modes, leaving the first gives 1 and keeps the loop; leaving the
    // second gives 0 and forgets it.
    if (--port->scheduledModes <= 0) {
        port->scheduledModes = 0;
        port->loop.store(nullptr);
    }
}

void Registry::perform(void* info)
{
    shared().performPort(static_cast<IONotificationPort*>(info));
}

IONotificationPort* Registry::createPort()
{
    auto* port = new IONotificationPort();
    CFRunLoopSourceContext context{};
    context.version = 0;
    // No retain or release callback is set, so Core Foundation does not keep the port alive.
    // destroyPort must invalidate the source before the port is freed.
    context.info = port;
    context.schedule = &Registry::schedule;
    context.cancel = &Registry::cancel;
    context.perform = &Registry::perform;
    port->source = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    if (!port->source) {
        delete port;
        return nullptr;
    }
    // Listed twice: m_ports is for the main thread without a lock, m_wakePorts for post under the
    // inbox mutex. Both must be kept in step.
    m_ports.push_back(port);
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    m_wakePorts.push_back(port);
    return port;
}

void Registry::destroyPort(IONotificationPort* port)
{
    // Compares pointers without following them, so null or a port destroyed earlier is ignored.
    auto found = std::find(m_ports.begin(), m_ports.end(), port);
    if (found == m_ports.end())
        return;
    m_ports.erase(found);
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        m_wakePorts.erase(std::find(m_wakePorts.begin(), m_wakePorts.end(), port));
    }
    // Iterators can outlive the port through the client's handles. With a null port, queueCallout
    // does nothing for them, but next still works.
    for (const auto& weak : port->notifications)
        if (std::shared_ptr<Iterator> iterator = weak.lock())
            iterator->port = nullptr;
    port->notifications.clear();
    port->callouts.clear();
    // Invalidating takes the source out of its run loops and calls cancel, which still uses the
    // port, so this has to come before the delete.
    CFRunLoopSourceInvalidate(port->source);
    // A callback made by performPort may destroy its own port. The running loop still reads the
    // port, so freeing is left to the outermost performPort.
    if (port->performDepth > 0) {
        port->destroyed = true;
        return;
    }
    CFRelease(port->source);
    delete port;
}

void Registry::performPort(IONotificationPort* port)
{
    // Applies what post queued before signalling this source, so the resulting callouts are made
    // in this same run.
    pump();
    ++port->performDepth;
    while (!port->destroyed && !port->callouts.empty()) {
        std::shared_ptr<Iterator> iterator = port->callouts.front().lock();
        // Removed before the callback, which may destroy the port and clear the queue.
        port->callouts.pop_front();
        if (!iterator)
            continue;
        // Cleared before the callback, so that if the callback drains the iterator, the next
        // matching event can queue it again.
        iterator->calloutQueued = false;
        if (iterator->handle != IO_OBJECT_NULL)
            iterator->callback(iterator->refCon, iterator->handle);
    }
    if (!port->destroyed && port->performInterest) {
        // The copy keeps the function object alive while it runs, even if the port that holds the
        // original is freed.
        std::function<void()> performInterest = port->performInterest; // may destroy the port
        performInterest();
    }
    // Runs can nest when a callback runs the run loop itself; only the outermost, which brings the
    // depth to 0, frees a destroyed port.
    if (--port->performDepth == 0 && port->destroyed) {
        CFRelease(port->source);
        delete port;
    }
}

kern_return_t Registry::addNotification(IONotificationPort* port, Iterator::Kind kind, Matching matching,
                                        IOServiceMatchingCallback callback, void* refCon,
                                        io_iterator_t* result)
{
    if (std::find(m_ports.begin(), m_ports.end(), port) == m_ports.end())
        return kIOReturnBadArgument;
    // Events already queued are applied first, so earlier arrivals show up in the scan below and
    // earlier removals are not reported to the new iterator.
    pump();
    auto iterator = std::make_shared<Iterator>();
    iterator->kind = kind;
    iterator->matching = std::move(matching);
    iterator->callback = callback;
    iterator->refCon = refCon;
    iterator->port = port;
    // An arrival iterator starts with the matching devices already present; a termination iterator
    // starts empty. Both start disarmed, so no callback comes until the client has drained them
    // once.
    if (kind == Iterator::Kind::Arrival)
        for (const auto& service : m_present)
            if (iterator->matching.matches(*service))
                iterator->pending.push_back(service);
    // Drop notifications whose iterators are gone, so the list does not grow with each registration.
    port->notifications.erase(std::remove_if(port->notifications.begin(), port->notifications.end(),
                                             [](const auto& weak) { return weak.expired(); }),
                              port->notifications.end());
    // The port keeps a weak reference; the handle made below is the owner. Releasing the handle's
    // last reference therefore ends the notification.
    port->notifications.push_back(iterator);
    *result = handOut(iterator);
    return kIOReturnSuccess;
}

io_object_t Registry::next(Iterator& iterator)
{
    pump();
    if (iterator.pending.empty()) {
        // A list has no port or callback, so it is never armed.
        iterator.armed = iterator.kind != Iterator::Kind::List;
        return IO_OBJECT_NULL;
    }
    std::shared_ptr<Service> service = std::move(iterator.pending.front());
    iterator.pending.pop_front();
    return handOut(service);
}

io_iterator_t Registry::listIterator(std::vector<std::shared_ptr<Service>> services)
{
    auto iterator = std::make_shared<Iterator>();
    iterator->kind = Iterator::Kind::List;
    iterator->all = std::move(services);
    iterator->pending.assign(iterator->all.begin(), iterator->all.end());
    return handOut(iterator);
}

IOReturn Registry::interfacesOf(Service& device, std::vector<std::shared_ptr<Service>>& interfaces)
{
    pump();
    // Null once the device is terminated or belongs to an earlier back-end, including a removal
    // that the pump above has just applied.
    usb::UsbBackend* backend = backendFor(device);
    if (!backend || device.kind != Service::Kind::UsbDevice)
        return kIOReturnNoDevice;
    if (!device.interfacesListed) {
        std::vector<usb::InterfaceDescription> described;
        const IOReturn listed = backend->interfaces(device.device.id, described);
        if (listed != kIOReturnSuccess)
            return listed;
        // Set only after the back-end has answered, so a failed listing is tried again on the next
        // call.
        device.interfacesListed = true;
        for (const auto& description : described) {
            auto service = std::make_shared<Service>();
            service->kind = Service::Kind::UsbInterface;
            service->classNames = {"IOUSBInterface"};
            service->device = device.device;
            service->interface = description;
            service->properties = {{"bInterfaceNumber", int64_t{description.number}},
                                   {"bAlternateSetting", int64_t{description.alternateSetting}},
                                   {"bInterfaceClass", int64_t{description.interfaceClass}},
                                   {"bInterfaceSubClass", int64_t{description.interfaceSubClass}},
                                   {"bInterfaceProtocol", int64_t{description.interfaceProtocol}}};
            service->entryId = ++m_lastEntryId;
            service->generation = device.generation;
            // The weak parent link needs the shared owner of `device`, which is found by address
            // in m_present.
            for (const auto& present : m_present)
                if (present.get() == &device)
                    service->parent = present;
            device.interfaceServices.push_back(service);
            device.children.push_back(service);
        }
    }
    interfaces = device.interfaceServices;
    return kIOReturnSuccess;
}

// --- Back-end --------------------------------------------------------------------------------------

IOReturn Registry::install(std::unique_ptr<usb::UsbBackend> backend)
{
    if (m_backend) {
        m_backend->stop();
        // Must follow stop, when the last reports are in, and precede the reset, while they still
        // belong to the current generation.
        pump(); // what the old back-end reported until it stopped
        // The back-end was given a reference to the sink at start, so it goes first.
        m_backend.reset();
        m_sink.reset();
    }
    // Devices the old back-end left behind are removed as if unplugged, which delivers their
    // termination notifications. Each call erases the front entry, so the loop ends.
    while (!m_present.empty())
        apply({false, m_present.front()->device});
    // Separates old services from new ones even if the next back-end reuses an id: a service of
    // generation 1 gets null from backendFor once the counter is 2.
    ++m_generation;
    if (!backend)
        return kIOReturnSuccess;
    m_backend = std::move(backend);
    m_sink = std::make_unique<Sink>(*this);
    return m_backend->start(*m_sink);
}

void Registry::deviceUserCreated(Service& device)
{
    ++device.users;
}

void Registry::deviceUserReleased(Service& device)
{
    // With two users, the second release closes the device. The generation check keeps a late
    // release from closing a device of the same id in a newer back-end.
    if (--device.users == 0 && m_backend && device.generation == m_generation)
        m_backend->close(device.device.id);
}

} // namespace orvo::platform::iokit
