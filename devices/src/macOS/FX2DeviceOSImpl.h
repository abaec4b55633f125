#pragma once
// The IOKit side of a device of the maker's kernel driver.
#include <Dax2/FX2Device.h>

#include "macOS/USBDeviceOSImpl.h"

namespace Orvo::Dax2 {

class FX2Device::OSImpl : public USBDevice::OSImpl {
public:
    OSImpl() = default;

    // False: there is no driver user client to open.
    bool connect(uint32_t service) override;
};

} // namespace Orvo::Dax2
