#pragma once
// USBDeviceOSHandle: names one matched device on the bus, as discovery hands it to connect.
#include <cstdint>

namespace Orvo::Dax2 {

struct USBDeviceOSHandle {
    uint32_t service = 0; // the IOKit service (io_service_t) of the device; 0 names none
};

} // namespace Orvo::Dax2
