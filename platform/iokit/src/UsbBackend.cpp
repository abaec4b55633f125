#include <OrvoPlatform/UsbBackend.h>

#include "Registry.h"

namespace orvo::platform::usb {

IOReturn UsbBackend::willCreatePlugIn(DeviceId /*device*/)
{
    return kIOReturnSuccess;
}

int32_t UsbBackend::willQueryInterface(DeviceId /*device*/)
{
    return 0;
}

IOReturn installBackend(std::unique_ptr<UsbBackend> backend)
{
    return iokit::Registry::shared().install(std::move(backend));
}

UsbBackend* installedBackend()
{
    return iokit::Registry::shared().backend();
}

} // namespace orvo::platform::usb
