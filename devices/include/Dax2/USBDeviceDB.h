#pragma once
// USBDeviceDB: makes the device object of the right class for a filter.
#include <Dax2/USBDevice.h>
#include <Dax2/USBDeviceFilter.h>

namespace Orvo::Dax2 {

class USBDeviceDB {
public:
    // A new, unconnected device object owned by the caller, chosen by the filter's type alone:
    // USB a USBDevice, VendorDriver an FX2Device, HID a HIDDevice, VendorInterface an
    // OrvoUCDevice; null for any other type.
    static USBDevice* createDeviceFor(const USBDeviceFilter& filter);
};

} // namespace Orvo::Dax2
