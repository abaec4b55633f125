#pragma once
// HIDDevice: a HID device, reached through the HID manager rather than the USB device interface.
// It holds no USB device interface, so its control transfers answer kStatusNotConnected.
//
// The HID manager road is not built on this platform yet: a HID device never connects, and the
// registry holds no HID services for discovery to find.
#include <Dax2/USBDevice.h>

namespace Orvo::Dax2 {

class HIDDevice : public USBDevice {
public:
    class OSImpl;

    // An unconnected device of type HID.
    HIDDevice();
    ~HIDDevice() override;

protected:
    static OSImpl* createOSImpl();

private:
    explicit HIDDevice(OSImpl* pOSImpl);
};

} // namespace Orvo::Dax2
