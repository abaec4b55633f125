#pragma once
// A device on the simulated USB bus (SimBus.h): answers the control requests of its default pipe.
//
// The bus calls it on the thread that makes the transfer (the main thread), one request at a time,
// and its plug-in hook on the thread that plugs it in. A device may be plugged in again after it
// was unplugged; it keeps its own state (such as a flash memory) across.
#include <OrvoPlatform/UsbBackend.h>

#include <cstdint>
#include <vector>

namespace orvo::platform::usb {

class SimDevice {
public:
    virtual ~SimDevice() = default;

    // The device's identity; the bus fills in the id when it plugs the device in.
    virtual DeviceDescription description() const = 0;

    // The device has just been plugged into the bus (powered up).
    virtual void pluggedIn() = 0;

    // Answers one request. `data` holds setup.wLength bytes (null when 0): for a device-to-host
    // request the device writes its answer there and sets `bytesDone` (at most wLength); for
    // host-to-device it reads them. Answers kIOReturnSuccess, or kIOUSBPipeStalled for a request it
    // does not know, as a device stalls its default pipe.
    virtual IOReturn handleRequest(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone) = 0;

    // The device's interfaces with their endpoints. The bus serves their bulk and interrupt pipes
    // itself (SimBus::sendFromDevice, SimBus::receivedByDevice). Asked once per plug-in, by the
    // bus. Default: none.
    virtual std::vector<InterfaceDescription> interfaces() const { return {}; }
};

} // namespace orvo::platform::usb
