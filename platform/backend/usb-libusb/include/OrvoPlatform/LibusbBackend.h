#pragma once
// The USB back-end for real devices, on libusb-1.0. Every device on the machine's buses becomes a
// service of class "IOUSBDevice".
//
// Threads: start() starts one event thread that runs libusb's event handling. Hot-plug callbacks
// run on it (and, for the devices present at start, inside start()); they only record the device
// and queue its arrival or removal into the registry, since libusb forbids synchronous I/O there.
// Where the system offers no hot-plug notification, the event thread lists the devices every two
// seconds and reports the difference. stop() ends the thread and joins it.
//
// Devices are opened when a transfer first needs them and closed when the registry releases them
// (close). No interface is claimed for control transfers on the default pipe, so the kernel's
// audio driver keeps its interfaces. Every transfer is bounded (kControlTransferTimeoutMs); libusb's
// errors become IOReturn codes (ioReturnFromLibusb).
#include <OrvoPlatform/UsbBackend.h>

#include <memory>

namespace orvo::platform::usb {

// The IOReturn code for a libusb result: LIBUSB_SUCCESS and byte counts (0 or more) are success,
// ERROR_PIPE the pipe-stalled code, NO_DEVICE kIOReturnNoDevice, ACCESS kIOReturnNotPrivileged,
// TIMEOUT kIOReturnTimeout, and so on; an unknown error is kIOReturnError.
IOReturn ioReturnFromLibusb(int libusbResult);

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
    void close(DeviceId device) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace orvo::platform::usb
