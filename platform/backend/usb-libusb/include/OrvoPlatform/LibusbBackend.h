#pragma once
// The USB back-end for real devices, on libusb-1.0. Every device on the machine's buses becomes a
// service of class "IOUSBDevice".
//
// Threads: start() starts one event thread that runs libusb's event handling. Hot-plug callbacks
// run on it (and, for the devices present at start, inside start()); they only record the device
// and queue its arrival or removal into the registry, since libusb forbids synchronous I/O there.
// Where the system offers no hot-plug notification, the event thread lists the devices every two
// seconds and reports the difference. Otherwise it sleeps until libusb has an event for it (see
// eventWaitBound); stop() interrupts that wait, ends the thread and joins it. When the thread
// cannot start (the thread limit), start() answers kIOReturnNoResources before it touches libusb
// or reports a device.
//
// Devices are opened when a transfer first needs them and closed when the registry releases them
// (close). No interface is claimed for control transfers on the default pipe, so the kernel's
// audio driver keeps its interfaces; only vendor-specific interfaces (class 0xFF) are ever claimed,
// for their pipes, and no kernel driver is detached for that. Every synchronous transfer is bounded
// (kControlTransferTimeoutMs, kPipeTransferTimeoutMs); asynchronous pipe transfers run until they
// end or are aborted, and their completions come from the event thread. libusb's errors become
// IOReturn codes (ioReturnFromLibusb, ioReturnFromTransferStatus). HID devices and driver services
// are not offered: on Linux the kernel's HID driver owns HID devices, and the vendor driver does
// not exist.
#include <OrvoPlatform/UsbBackend.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

struct libusb_config_descriptor;

namespace orvo::platform::usb {

// The IOReturn code for a libusb result: LIBUSB_SUCCESS and byte counts (0 or more) are success,
// ERROR_PIPE the pipe-stalled code, NO_DEVICE kIOReturnNoDevice, ACCESS kIOReturnNotPrivileged,
// TIMEOUT kIOReturnTimeout, and so on; an unknown error is kIOReturnError.
IOReturn ioReturnFromLibusb(int libusbResult);
// The IOReturn code for the status of an ended asynchronous libusb transfer: completed is success,
// cancelled kIOReturnAborted, stall the pipe-stalled code, and so on.
IOReturn ioReturnFromTransferStatus(int transferStatus);

// How long the event thread may wait in libusb's event handling before it looks again, given the
// time since it last listed the devices: with hot-plug notifications, no bound (it wakes for an
// event, a transfer's end or the stop, so an idle program does not wake at all); without them,
// until the next listing is due (0 when it is due now).
std::optional<std::chrono::milliseconds> eventWaitBound(bool hotplug,
                                                        std::chrono::steady_clock::duration sinceListing);

// The interfaces of a configuration descriptor as the registry sees them: the first alternate
// setting of each interface (the back-end never selects another), with its endpoints. Interfaces
// without an alternate setting are left out; nothing is read beyond the counts the descriptor gives.
std::vector<InterfaceDescription> interfacesOfConfiguration(const libusb_config_descriptor& config);
// Whether the back-end claims the interface of that number: only a vendor-specific one (class
// 0xFF). kIOReturnSuccess; kIOReturnExclusiveAccess for an interface of any other class (the
// kernel's drivers keep it); kIOUSBInterfaceNotFound when there is no such interface.
IOReturn mayClaimInterface(const std::vector<InterfaceDescription>& interfaces, uint8_t interfaceNumber);

class LibusbBackend final : public UsbBackend {
public:
    LibusbBackend();
    ~LibusbBackend() override; // stops, if still started

    // True when hot-plug notifications are used, false when the event thread polls. Valid after a
    // successful start.
    bool usesHotplug() const;

    // UsbBackend. Locking: the device tables are guarded by one mutex, taken briefly by the
    // hot-plug callbacks and by these operations; it is not held while a transfer runs.
    const char* name() const override { return "libusb"; }
    IOReturn start(DeviceEvents& events) override;
    void stop() override;
    IOReturn controlTransfer(DeviceId device, const SetupPacket& setup, void* data, uint32_t timeoutMs,
                             uint32_t& bytesDone) override;
    // Gives back the device's claimed interfaces after its asynchronous transfers were cancelled
    // and have ended (waits for the event thread), then closes it.
    void close(DeviceId device) override;
    IOReturn interfaces(DeviceId device, std::vector<InterfaceDescription>& interfaces) override;
    IOReturn claimInterface(DeviceId device, uint8_t interfaceNumber) override;
    void releaseInterface(DeviceId device, uint8_t interfaceNumber) override;
    IOReturn pipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint, uint8_t transferType,
                          void* data, uint32_t length, uint32_t timeoutMs, uint32_t& bytesDone) override;
    IOReturn submitPipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint,
                                uint8_t transferType, TransferId transfer, uint32_t length,
                                const uint8_t* outData) override;
    void abortPipe(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace orvo::platform::usb
