#pragma once
// The IOKit registry behind IOKitLib.h: the objects that handles name, the services of the USB
// back-end's devices, notification ports and the queue of hot-plug events.
//
// Threads: everything runs on the main thread except post(), which the back-end calls from any
// thread through the registry's DeviceEvents; it only appends to the inbox (under m_inboxMutex)
// and signals the notification ports' run-loop sources. The inbox is applied (pump) on the main
// thread at the start of the IOKit calls that look at devices and whenever a port's source runs;
// notification callbacks are made only from a port's source (perform).
#include <IOKit/IOKitLib.h>
#include <OrvoPlatform/UsbBackend.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvo::platform::iokit {

// Something a handle can name.
struct Object {
    virtual ~Object() = default;
    virtual const char* className() const = 0;

    io_object_t handle = IO_OBJECT_NULL; // while it has references
    uint32_t handleRefs = 0;
};

// A USB device of the installed back-end.
struct Service final : Object {
    const char* className() const override { return "IOUSBDevice"; }

    uint64_t entryId = 0;
    usb::DeviceDescription device;
    uint64_t generation = 0; // the back-end installation the device belongs to
    bool terminated = false;
    uint32_t deviceInterfaces = 0;  // live device interfaces; the last one closes the device
    const void* openedBy = nullptr; // the device interface that holds the device open
};

// What a matching dictionary asks for, read once at registration.
struct Matching {
    std::string className;
    std::vector<std::pair<std::string, int64_t>> numbers; // further keys: numeric properties
    bool matchesNothing = false;                          // a key or value no service can have

    bool matches(const Service& service) const;
};

// The iterator of one matching notification: the services not yet taken by the caller.
struct Iterator final : Object {
    enum class Kind { Arrival, Termination };
    const char* className() const override { return "IOUserIterator"; }

    Kind kind = Kind::Arrival;
    Matching matching;
    IOServiceMatchingCallback callback = nullptr;
    void* refCon = nullptr;
    IONotificationPort* port = nullptr; // null once the port is destroyed
    std::deque<std::shared_ptr<Service>> pending;
    bool armed = false;         // drained since the last callback: the next addition calls back
    bool calloutQueued = false; // waiting in the port's callouts
};

// A numeric registry property of a service ("idVendor", "idProduct", "bcdDevice").
bool serviceProperty(const Service& service, const std::string& key, int64_t& value);

class Registry {
public:
    static Registry& shared();

    // Handles. handOut adds one reference, making a handle if the object has none.
    io_object_t handOut(const std::shared_ptr<Object>& object);
    std::shared_ptr<Object> lookup(io_object_t handle) const;
    template <class T> std::shared_ptr<T> lookupAs(io_object_t handle) const
    {
        return std::dynamic_pointer_cast<T>(lookup(handle));
    }
    kern_return_t retain(io_object_t handle);
    kern_return_t release(io_object_t handle);

    // Applies the queued hot-plug events.
    void pump();

    // Notifications.
    IONotificationPort* createPort();
    void destroyPort(IONotificationPort* port);
    kern_return_t addNotification(IONotificationPort* port, Iterator::Kind kind, Matching matching,
                                  IOServiceMatchingCallback callback, void* refCon, io_iterator_t* result);
    // IOIteratorNext: the next service with a reference for the caller, or 0 (which arms the iterator).
    io_object_t next(Iterator& iterator);

    // Back-end.
    IOReturn install(std::unique_ptr<usb::UsbBackend> backend);
    usb::UsbBackend* backend() const { return m_backend.get(); }
    // The back-end of a service that is still present, or null.
    usb::UsbBackend* backendFor(const Service& service) const;
    // A device interface of the service was made or released.
    void deviceInterfaceCreated(Service& service);
    void deviceInterfaceReleased(Service& service);

    // The source's callbacks (any thread for schedule and cancel; perform on the loop's thread).
    static void schedule(void* info, CFRunLoopRef loop, CFRunLoopMode mode);
    static void cancel(void* info, CFRunLoopRef loop, CFRunLoopMode mode);
    static void perform(void* info);

private:
    struct Event {
        bool arrived;
        usb::DeviceDescription device;
    };
    class Sink;

    Registry();
    void post(const Event& event); // any thread
    void apply(const Event& event);
    void deliver(const std::shared_ptr<Service>& service, Iterator::Kind kind);
    void queueCallout(const std::shared_ptr<Iterator>& iterator);
    void performPort(IONotificationPort* port);

    std::map<io_object_t, std::shared_ptr<Object>> m_handles;
    io_object_t m_lastHandle;
    uint64_t m_lastEntryId;
    std::vector<std::shared_ptr<Service>> m_present; // in the order they arrived
    std::vector<IONotificationPort*> m_ports;

    std::unique_ptr<usb::UsbBackend> m_backend;
    std::unique_ptr<Sink> m_sink;
    uint64_t m_generation = 0;

    std::mutex m_inboxMutex;
    std::vector<Event> m_inbox;                   // guarded by m_inboxMutex
    std::vector<IONotificationPort*> m_wakePorts; // guarded by m_inboxMutex: ports to signal on post
};

} // namespace orvo::platform::iokit

// The notification port of IOKitLib.h.
struct IONotificationPort {
    CFRunLoopSourceRef source = nullptr;
    // The run loop the source is in (the last one it was added to) and in how many of its modes; the
    // loop is forgotten when the source leaves its last mode, so that it is never woken after its end.
    std::atomic<CFRunLoopRef> loop{nullptr};
    std::atomic<int> scheduledModes{0};
    std::vector<std::weak_ptr<orvo::platform::iokit::Iterator>> notifications;
    std::deque<std::weak_ptr<orvo::platform::iokit::Iterator>> callouts;
    int performDepth = 0;
    bool destroyed = false; // destroyed inside its own perform; freed when that returns
};
