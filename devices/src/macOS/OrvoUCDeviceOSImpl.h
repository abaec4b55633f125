#pragma once
// The IOKit side of a vendor-interface device: the plain USB device road, and at disconnect the
// clean-up of the vendor pipes (none are opened on this platform yet).
#include <Dax2/OrvoUCDevice.h>

#include "macOS/USBDeviceOSImpl.h"

namespace Orvo::Dax2 {

class OrvoUCDevice::OSImpl : public USBDevice::OSImpl {
public:
    OSImpl() = default;
    ~OSImpl() override;

    // Unsubscribes from and closes the vendor pipes, then the plain clean-up.
    void disconnect() override;

    void unsubscribeFromPipes();
    void closeVendorInterface();
};

} // namespace Orvo::Dax2
