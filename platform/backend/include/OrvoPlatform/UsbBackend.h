#pragma once
// The USB back-end: the one interface between the IOKit registry (platform/iokit) and whatever
// reaches USB devices on this machine: the simulated bus (usb-sim) or real devices (usb-libusb).
// The registry is its only caller; a bridge never talks to a back-end directly, it calls IOKit.
//
// Contract for every operation:
// - All operations are mandatory, except ones explicitly noted as optional (those have a default).
// - The registry calls them on the main thread, never with a lock of its own held. The back-end
//   locks what it shares with its own threads; each operation says what it locks.
// - Results are IOReturn codes with the platform's numbers (IOKit/IOReturn.h, IOKit/usb/USB.h).
// - Devices are named by a DeviceId that the back-end chooses: unique among the devices the
//   back-end has reported for the whole process, never reused (a device unplugged and plugged in
//   again gets a new id).
// - Bytes from a device are untrusted: the back-end never reports more bytes than were asked for,
//   and the registry checks that again.
//
// Hot-plug: the back-end reports arrivals and removals through DeviceEvents from any thread,
// including from inside its own callbacks and from inside controlTransfer. DeviceEvents only
// queues (it does no I/O and calls no library code), so it is safe where synchronous I/O is not;
// the registry applies the queue later on the main thread and delivers the IOKit notifications from
// the run loop.
#include <IOKit/IOReturn.h>
#include <IOKit/usb/USB.h>

#include <cstdint>
#include <memory>

namespace orvo::platform::usb {

using DeviceId = uint64_t;

// What the registry learns of a device when it arrives; it becomes a service of class
// "IOUSBDevice" with these values as "idVendor", "idProduct" and "bcdDevice". All fields mandatory.
struct DeviceDescription {
    DeviceId id = 0;
    uint16_t vendorId = 0;      // idVendor of the device descriptor
    uint16_t productId = 0;     // idProduct
    uint16_t releaseNumber = 0; // bcdDevice
};

// The setup packet of a control transfer, with host-order fields.
struct SetupPacket {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
};

// The registry's queue of hot-plug events, handed to UsbBackend::start. Any thread; each call only
// queues and wakes the run loops that deliver notifications. Valid until stop() has returned.
class DeviceEvents {
public:
    // A device is present. Reporting an id that is present already changes nothing.
    virtual void deviceArrived(const DeviceDescription& device) = 0;
    // A device reported earlier has gone. An id that is not present is ignored.
    virtual void deviceRemoved(DeviceId id) = 0;

protected:
    ~DeviceEvents() = default;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // A short name for messages: "sim", "libusb".
    virtual const char* name() const = 0;

    // Starts the back-end: reports every device present through `events` before it returns, then
    // reports arrivals and removals as they happen until stop(). Called once, by installBackend.
    // Answers kIOReturnSuccess, or the reason it cannot reach USB at all (then stop() is still
    // called, and no device ever arrives).
    virtual IOReturn start(DeviceEvents& events) = 0;

    // Stops hot-plug reporting and any thread of the back-end (joined before it returns) and closes
    // every device. After it returns the back-end calls `events` no more. Called once, by
    // installBackend when the back-end is replaced or removed.
    virtual void stop() = 0;

    // A control transfer on the device's default pipe, synchronous: it returns when the transfer
    // has ended or `timeoutMs` (1 to 1000) has passed. The device is opened on first use. `data`
    // holds setup.wLength bytes (null when that is 0); the direction bit of bmRequestType says
    // which way they travel. `bytesDone` receives the bytes transferred (0 on failure, never more
    // than wLength). Answers kIOReturnSuccess; kIOReturnNoDevice for a device that has gone (also
    // during the transfer); kIOUSBPipeStalled when the device refuses the request; kIOReturnTimeout;
    // kIOReturnNotPrivileged when the system refuses access; or another code for other failures.
    // May report the device's removal through `events` before it returns.
    virtual IOReturn controlTransfer(DeviceId device, const SetupPacket& setup, void* data,
                                     uint32_t timeoutMs, uint32_t& bytesDone) = 0;

    // The last device interface of the device is gone: the back-end may close the device (it is
    // opened again on next use). Also called for devices that have gone away.
    virtual void close(DeviceId device) = 0;

    // Optional: asked when IOCreatePlugInInterfaceForService creates a plug-in for the device. A code
    // other than kIOReturnSuccess refuses, and the call answers it. The simulated bus injects
    // failures here; the default accepts.
    virtual IOReturn willCreatePlugIn(DeviceId device);

    // Optional: asked when QueryInterface is about to hand out the device interface. A result
    // other than 0 (an HRESULT such as E_NOINTERFACE) refuses, and QueryInterface answers it. The
    // default accepts.
    virtual int32_t willQueryInterface(DeviceId device);
};

// The bound of every control transfer, in milliseconds: a device that hangs must not freeze the
// program.
constexpr uint32_t kControlTransferTimeoutMs = 1000;

// Installs `backend` as the registry's one back-end: the old one (if any) is stopped and deleted,
// its devices leave the registry (their terminate notifications are queued and their device
// interfaces answer kIOReturnNoDevice from then on), then the new one is started and its devices
// arrive. nullptr leaves no back-end. Main thread. Answers the new back-end's start result
// (kIOReturnSuccess for nullptr); a back-end that fails to start stays installed, without devices.
IOReturn installBackend(std::unique_ptr<UsbBackend> backend);

// The installed back-end, or null. Main thread.
UsbBackend* installedBackend();

} // namespace orvo::platform::usb
