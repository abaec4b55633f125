#pragma once
// eUSBDeviceType: how the library reaches a device, which decides the class of its device object.
#include <cstdint>

namespace Orvo::Dax2 {

enum class eUSBDeviceType : uint32_t {
    USB = 0,             // a plain USB device, through the USB device interface
    VendorDriver = 1,    // a device served by the maker's kernel driver
    HID = 2,             // a HID device, through the HID manager
    VendorInterface = 3, // a USB device that takes its settings as vendor requests
};

} // namespace Orvo::Dax2
