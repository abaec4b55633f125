#pragma once
// FX2Device: a device served by the maker's kernel driver, reached through the driver's user
// client rather than the USB device interface.
//
// The driver road is not built on this platform yet: such a device never connects, and its
// identity cannot be read.
#include <Dax2/USBDevice.h>
#include <Dax2/USBDeviceInfo.h>
#include <Dax2/USBDeviceOSHandle.h>

namespace Orvo::Dax2 {

class FX2Device : public USBDevice {
public:
    class OSImpl;

    // An unconnected device of type VendorDriver.
    FX2Device();
    ~FX2Device() override;

    // The identity (and, with strings, the strings) of a driver service without making a device
    // object; false when the driver cannot be asked.
    static bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info,
                                         bool withStrings);

protected:
    static OSImpl* createOSImpl();

private:
    explicit FX2Device(OSImpl* pOSImpl);
};

} // namespace Orvo::Dax2
