#pragma once
// The IOKit registry behind IOKitLib.h: the objects that handles name, the services of the USB
// back-end's devices (USB devices and their interfaces, HID devices, driver services), notification
// ports and the queue of hot-plug events.
//
// Threads: everything runs on the main thread except post(), which the back-end calls from any
// thread through the registry's DeviceEvents; it only appends to the inbox (under m_inboxMutex)
// and signals the notification ports' run-loop sources. The inbox is applied (pump) on the main
// thread at the start of the IOKit calls that look at devices and whenever a port's source runs;
// notification callbacks are made only from a port's source (perform). The back-end's pipe
// completions and HID input reports bypass the registry: they go straight to the async ports
// (AsyncPort.h) and HID device objects, which lock for themselves.
#include <IOKit/IOKitLib.h>
#include <OrvoPlatform/UsbBackend.h>

#include <CoreFoundation/CFBase.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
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

// A service of the installed back-end: a device it reported, or an interface of a USB device.
struct Service final : Object {
    enum class Kind { UsbDevice, UsbInterface, HidDevice, DriverService };
    const char* className() const override { return classNames.front().c_str(); }
    // Whether the service is of class `name` or of a class it derives from.
    bool conformsTo(const std::string& name) const;
    // The property `key`, or null.
    const usb::PropertyValue* property(const std::string& key) const;

    Kind kind = Kind::UsbDevice;
    uint64_t entryId = 0;
    usb::DeviceDescription device; // of the device itself; for an interface, of its USB device
    std::vector<std::string> classNames;
    std::vector<usb::RegistryProperty> properties;
    uint64_t generation = 0; // the back-end installation the device belongs to
    bool terminated = false; // an interface is terminated with its device
    std::weak_ptr<Service> parent;
    std::vector<std::weak_ptr<Service>> children; // in the order they were attached

    // USB devices.
    uint32_t users = 0;             // live device and interface interfaces; the last one closes the device
    const void* openedBy = nullptr; // the device interface that holds the device open
    bool interfacesListed = false;
    std::vector<std::shared_ptr<Service>> interfaceServices; // made on first iteration, kept

    // USB interfaces.
    usb::InterfaceDescription interface;
    const void* claimedBy = nullptr; // the interface interface that holds it open
};

// The CF value of a property (a new reference).
CFTypeRef copyCFValue(const usb::PropertyValue& value);

// What a matching dictionary asks for, read once at registration.
struct Matching {
    std::string className;
    std::vector<std::pair<std::string, int64_t>> numbers; // further keys: numeric properties
    bool matchesNothing = false;                          // a key or value no service can have

    bool matches(const Service& service) const;
};

// The iterator of one matching notification (the services not yet taken by the caller), or of a
// fixed list of services (Kind::List: every service in `all`, which a reset starts over).
struct Iterator final : Object {
    enum class Kind { Arrival, Termination, List };
    const char* className() const override { return "IOUserIterator"; }

    Kind kind = Kind::Arrival;
    Matching matching;
    IOServiceMatchingCallback callback = nullptr;
    void* refCon = nullptr;
    IONotificationPort* port = nullptr; // null once the port is destroyed
    std::deque<std::shared_ptr<Service>> pending;
    bool armed = false;         // drained since the last callback: the next addition calls back
    bool calloutQueued = false; // waiting in the port's callouts
    std::vector<std::shared_ptr<Service>> all; // Kind::List
};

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
    // Drops every reference of the handle (IOServiceClose).
    void forget(io_object_t handle);
    // A port name that no handle will ever have (async ports).
    mach_port_t newPortName() { return ++m_lastHandle; }

    // Applies the queued hot-plug events; with none queued (every transfer's case) a test of one
    // flag.
    void pump()
    {
        if (m_inboxFilled.load(std::memory_order_acquire))
            applyInbox();
    }

    // Notifications.
    IONotificationPort* createPort();
    void destroyPort(IONotificationPort* port);
    kern_return_t addNotification(IONotificationPort* port, Iterator::Kind kind, Matching matching,
                                  IOServiceMatchingCallback callback, void* refCon, io_iterator_t* result);
    // IOIteratorNext: the next service with a reference for the caller, or 0 (which arms the iterator).
    io_object_t next(Iterator& iterator);
    // A list iterator over `services`, with one reference for the caller.
    io_iterator_t listIterator(std::vector<std::shared_ptr<Service>> services);

    // The interface services of a USB device, made from the back-end's descriptors on first use.
    IOReturn interfacesOf(Service& device, std::vector<std::shared_ptr<Service>>& interfaces);

    // Back-end.
    IOReturn install(std::unique_ptr<usb::UsbBackend> backend);
    usb::UsbBackend* backend() const { return m_backend.get(); }
    // Counts the installations of back-ends; a service belongs to the one it arrived in.
    uint64_t generation() const { return m_generation; }
    // The back-end of a service that is still present, or null.
    usb::UsbBackend* backendFor(const Service& service) const
    {
        return service.terminated || service.generation != m_generation ? nullptr : m_backend.get();
    }
    // A device or interface interface of the USB device was made or released.
    void deviceUserCreated(Service& device);
    void deviceUserReleased(Service& device);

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
    // Takes the queued events and applies them in order (pump, when some are queued).
    void applyInbox();
    std::shared_ptr<Service> makeService(const usb::DeviceDescription& device);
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
    std::vector<Event> m_inbox; // guarded by m_inboxMutex
    // Set by every post, cleared when pump empties the inbox: pump, called before every
    // transfer, looks at it without taking the lock and so costs nothing while no device comes
    // or goes.
    std::atomic<bool> m_inboxFilled{false};
    std::vector<IONotificationPort*> m_wakePorts; // guarded by m_inboxMutex: ports to signal on post
};

// Hands an input report of the back-end to the open HID device objects of the device (any thread;
// HIDDevice.cpp).
void deliverHidInputReport(usb::DeviceId id, uint32_t reportId, const uint8_t* data, size_t length);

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
    // Interest messages (system power) queued for this port: delivered by each perform after the
    // matching callouts. Set by the registration that made the port; empty otherwise.
    std::function<void()> performInterest;
};
