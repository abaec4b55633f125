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
//
// Besides USB devices, a back-end may report two kinds of service that have no USB device
// interface: HID devices (class "IOHIDDevice", reached through IOHIDDevice) and services of a
// vendor kernel driver (reached through user clients: IOServiceOpen, IOConnectCallMethod). Only
// the simulated bus has them; their operations are optional.
#include <IOKit/IOReturn.h>
#include <IOKit/usb/USB.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace orvo::platform::usb {

using DeviceId = uint64_t;

enum class ServiceKind : uint8_t {
    UsbDevice,     // class "IOUSBDevice": control requests, interfaces and pipes
    HidDevice,     // class "IOHIDDevice": reports (IOKit/hid/IOHIDDevice.h)
    DriverService, // a class of a vendor kernel driver: user clients (IOServiceOpen)
};

// A registry property: a number (a CFNumber in the registry) or a text (a CFString).
using PropertyValue = std::variant<int64_t, std::string>;
struct RegistryProperty {
    std::string key;
    PropertyValue value;
};

// What the registry learns of a device when it arrives.
// - UsbDevice: a service of class "IOUSBDevice" with vendorId, productId and releaseNumber as its
//   "idVendor", "idProduct" and "bcdDevice", and `properties` besides.
// - HidDevice: a service of class "IOHIDDevice" whose registry properties are `properties` alone
//   ("VendorID", "ProductID", "MaxInputReportSize", ...: IOKit/hid/IOHIDKeys.h); the id fields
//   are not used.
// - DriverService: a service of class classNames[0] that also matches as each further name (the
//   driver's base classes); its properties are `properties` alone.
// `parent`, when not 0, is a device reported earlier (and still present) under which the service
// sits in the registry; IORegistryEntrySearchCFProperty looks there for properties it lacks.
struct DeviceDescription {
    DeviceId id = 0;
    uint16_t vendorId = 0;      // idVendor of the device descriptor
    uint16_t productId = 0;     // idProduct
    uint16_t releaseNumber = 0; // bcdDevice
    ServiceKind kind = ServiceKind::UsbDevice;
    std::vector<std::string> classNames; // DriverService only; at least one
    std::vector<RegistryProperty> properties;
    DeviceId parent = 0;
};

// USB interfaces and endpoints, as their descriptors give them (the current alternate setting of
// each interface of the active configuration).
enum : uint8_t {
    kEndpointDirectionIn = 0x80, // bit 7 of the endpoint address
    kEndpointNumberMask = 0x0F,
    kEndpointTypeMask = 0x03, // bits 0-1 of bmAttributes: 0 control, 1 isochronous, 2 bulk, 3 interrupt
};
struct EndpointDescription {
    uint8_t address = 0;        // bEndpointAddress: number and direction bit
    uint8_t attributes = 0;     // bmAttributes
    uint16_t maxPacketSize = 0; // wMaxPacketSize & 0x7FF
    uint8_t interval = 0;       // bInterval

    bool isIn() const { return (address & kEndpointDirectionIn) != 0; }
    uint8_t number() const { return address & kEndpointNumberMask; }
    uint8_t transferType() const { return attributes & kEndpointTypeMask; }
};
struct InterfaceDescription {
    uint8_t number = 0;           // bInterfaceNumber
    uint8_t alternateSetting = 0; // bAlternateSetting
    uint8_t interfaceClass = 0;   // 0xFF vendor specific, 1 audio, 3 HID, ...
    uint8_t interfaceSubClass = 0;
    uint8_t interfaceProtocol = 0;
    std::vector<EndpointDescription> endpoints; // in descriptor order: pipe references 1, 2, ...
};

// Names an asynchronous pipe transfer; chosen by the registry, unique for the process.
using TransferId = uint64_t;

// The HID report kinds, with the values of IOHIDReportType.
enum class HidReportType : uint32_t { Input = 0, Output = 1, Feature = 2 };

// A user client of a driver service, opened by openUserClient; chosen by the back-end, never 0.
using UserClientId = uint64_t;

// One call of a user client's method (IOConnectCallMethod).
struct UserClientCall {
    uint32_t selector = 0;
    std::vector<uint64_t> scalarInput;
    std::vector<uint8_t> structInput;
    uint32_t scalarOutputCapacity = 0; // how many scalars the caller can take
    size_t structOutputCapacity = 0;   // how many bytes the caller can take
};
struct UserClientReply {
    std::vector<uint64_t> scalarOutput; // at most scalarOutputCapacity, else the call fails
    std::vector<uint8_t> structOutput;  // at most structOutputCapacity, else the call fails
};

// The setup packet of a control transfer, with host-order fields.
struct SetupPacket {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
};

// The registry's queue of hot-plug events and completions, handed to UsbBackend::start. Any
// thread, also from inside the back-end's own operations; each call only queues (or copies) and
// wakes the run loops that deliver to IOKit clients. Valid until stop() has returned.
class DeviceEvents {
public:
    // A device is present. Reporting an id that is present already changes nothing.
    virtual void deviceArrived(const DeviceDescription& device) = 0;
    // A device reported earlier has gone. An id that is not present is ignored.
    virtual void deviceRemoved(DeviceId id) = 0;

    // An asynchronous pipe transfer (submitPipeTransfer) has ended: `status` with `bytes` bytes
    // (device-to-host: `data` holds them; the registry copies them before it returns). Exactly once
    // per accepted transfer, also for an aborted one (kIOReturnAborted); an unknown id is ignored.
    // Optional for a receiver that only watches hot-plug (the default drops it).
    virtual void pipeTransferCompleted(TransferId /*transfer*/, IOReturn /*status*/, const uint8_t* /*data*/,
                                       uint32_t /*bytes*/)
    {
    }

    // A HID device sent an input report: its bytes as on the wire (with the report id in byte 0
    // when the device numbers its reports; then reportId is that byte, else 0). Dropped unless an
    // IOHIDDevice of the device is open and scheduled on a run loop. Optional as above.
    virtual void hidInputReport(DeviceId /*id*/, uint32_t /*reportId*/, const uint8_t* /*data*/,
                                size_t /*length*/)
    {
    }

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

    // The last device interface and interface interface of the device are gone: the back-end may
    // close the device (it is opened again on next use); no interface of it is claimed then. Also
    // called for devices that have gone away.
    virtual void close(DeviceId device) = 0;

    // Optional: asked when IOCreatePlugInInterfaceForService creates a plug-in for the device or one
    // of its interfaces. A code other than kIOReturnSuccess refuses, and the call answers it. The
    // simulated bus injects failures here; the default accepts.
    virtual IOReturn willCreatePlugIn(DeviceId device);

    // Optional: asked when QueryInterface is about to hand out the device interface, or the
    // interface interface of one of its interfaces. A result other than 0 (an HRESULT such as
    // E_NOINTERFACE) refuses, and QueryInterface answers it. The default accepts.
    virtual int32_t willQueryInterface(DeviceId device);

    // --- Interfaces and pipes (optional: the defaults offer no interface) ----------------------

    // The interfaces of the device's active configuration, current alternate settings only, in
    // descriptor order. Asked once per device when a client first iterates its interfaces. No I/O
    // to the device beyond descriptors the system already holds. Default: none.
    virtual IOReturn interfaces(DeviceId device, std::vector<InterfaceDescription>& interfaces);

    // Claims the interface for this process (USBInterfaceOpen). A back-end on a real bus claims
    // only vendor-specific interfaces (class 0xFF) and answers kIOReturnExclusiveAccess for any
    // other, which a kernel driver (such as the audio driver) owns. Default: kIOReturnUnsupported.
    virtual IOReturn claimInterface(DeviceId device, uint8_t interfaceNumber);
    // Gives the claim back (USBInterfaceClose). Only called for a claimed interface, after every
    // transfer on it was aborted. Default: nothing.
    virtual void releaseInterface(DeviceId device, uint8_t interfaceNumber);

    // A synchronous bulk or interrupt transfer (by `transferType`, 2 or 3) on an endpoint of a
    // claimed interface; the direction bit of `endpoint` says which way `data` travels. Returns
    // when it has ended or after `timeoutMs` (1 to 1000) with kIOReturnTimeout. `bytesDone`
    // receives the bytes transferred (at most `length`; 0 on failure). Answers kIOReturnSuccess,
    // kIOReturnNoDevice, kIOUSBPipeStalled, kIOReturnTimeout, kIOReturnOverrun (the device sent
    // more than `length`), or another code. Default: kIOReturnUnsupported.
    virtual IOReturn pipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint,
                                  uint8_t transferType, void* data, uint32_t length, uint32_t timeoutMs,
                                  uint32_t& bytesDone);
    // Starts an asynchronous transfer without a time-out: device-to-host it asks for `length` bytes
    // (`outData` null), host-to-device it sends the `length` bytes of `outData` (copied before the
    // call returns). Its end is reported once through DeviceEvents::pipeTransferCompleted, from any
    // thread, possibly before this call returns. Answers kIOReturnSuccess when it was accepted; any
    // other code means it was not, and nothing will be reported for it. Default:
    // kIOReturnUnsupported.
    virtual IOReturn submitPipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint,
                                        uint8_t transferType, TransferId transfer, uint32_t length,
                                        const uint8_t* outData);
    // Cancels every asynchronous transfer on the endpoint; each still reports its end (normally
    // kIOReturnAborted), now or later. Default: nothing.
    virtual void abortPipe(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint);

    // --- HID devices (optional: the defaults answer kIOReturnUnsupported) ----------------------

    // The IOHIDDevice of a HID device is opened (IOHIDDeviceOpen) or closed. Input reports of the
    // device are wanted while at least one is open.
    virtual IOReturn hidOpen(DeviceId device);
    virtual void hidClose(DeviceId device);
    // Reads one report into `buffer`, which holds `length` bytes; `length` receives the bytes read
    // (never more than it held). kIOReturnNoDevice for a device that has gone.
    virtual IOReturn hidGetReport(DeviceId device, HidReportType type, uint32_t reportId, uint8_t* buffer,
                                  uint32_t& length);
    // Sends one report of `length` bytes.
    virtual IOReturn hidSetReport(DeviceId device, HidReportType type, uint32_t reportId, const uint8_t* data,
                                  uint32_t length);

    // --- User clients of driver services (optional: the defaults answer kIOReturnUnsupported) ----

    // Opens a user client of `type` (IOServiceOpen); `client` receives its id.
    virtual IOReturn openUserClient(DeviceId service, uint32_t type, UserClientId& client);
    // Closes it (IOServiceClose); its mappings end. Called once per opened client, also after
    // the service has gone.
    virtual void closeUserClient(UserClientId client);
    // Calls a method. kIOReturnNoDevice once the service has gone.
    virtual IOReturn callUserClient(UserClientId client, const UserClientCall& call, UserClientReply& reply);
    // Maps memory of `memoryType` of the client into the process: `address` and `size` receive it.
    // It stays readable and writable until unmapUserClientMemory or closeUserClient, also after
    // the service has gone.
    virtual IOReturn mapUserClientMemory(UserClientId client, uint32_t memoryType, void*& address,
                                         uint64_t& size);
    virtual IOReturn unmapUserClientMemory(UserClientId client, uint32_t memoryType, void* address);
};

// The bound of every control transfer, in milliseconds: a device that hangs must not freeze the
// program. Synchronous pipe transfers have the same bound.
constexpr uint32_t kControlTransferTimeoutMs = 1000;
constexpr uint32_t kPipeTransferTimeoutMs = 1000;

// Installs `backend` as the registry's one back-end: the old one (if any) is stopped and deleted,
// its devices leave the registry (their terminate notifications are queued and their device
// interfaces answer kIOReturnNoDevice from then on), then the new one is started and its devices
// arrive. nullptr leaves no back-end. Main thread. Answers the new back-end's start result
// (kIOReturnSuccess for nullptr); a back-end that fails to start stays installed, without devices.
IOReturn installBackend(std::unique_ptr<UsbBackend> backend);

// The installed back-end, or null. Main thread.
UsbBackend* installedBackend();

} // namespace orvo::platform::usb
