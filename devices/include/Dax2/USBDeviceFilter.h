#pragma once
// USBDeviceFilter: the devices a user of the library wants: a device type, an IOKit class name and
// optional vendor and product ids (0 matches any).
#include <Dax2/USBDeviceType.h>

#include <cstdint>
#include <string>

namespace Orvo::Dax2 {

struct USBDeviceFilter {
    // A null C string gives an empty string.
    USBDeviceFilter(eUSBDeviceType type = eUSBDeviceType::USB, const char* guid = nullptr,
                    const char* className = nullptr, uint16_t vendorId = 0, uint16_t productId = 0);
    USBDeviceFilter(eUSBDeviceType type, const std::string& guid, const char* className, uint16_t vendorId,
                    uint16_t productId);

    eUSBDeviceType deviceType;
    std::string interfaceGUID; // carried and copied; not used with IOKit
    std::string className;     // the IOKit class of the matching dictionary (UTF-8)
    uint16_t vendorId;
    uint16_t productId;
};

} // namespace Orvo::Dax2
