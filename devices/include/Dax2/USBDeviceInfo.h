#pragma once
// USBDeviceInfo: a device's identity and its strings, as read when it connected.
#include <cstdint>
#include <string>

namespace Orvo::Dax2 {

struct USBDeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t releaseNumber = 0; // bcdDevice: the firmware version in binary-coded decimal
    // UTF-8; empty when the string was not read or the device has none.
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
};

} // namespace Orvo::Dax2
