#include "macOS/FX2DeviceOSImpl.h"

namespace Orvo::Dax2 {

FX2Device::OSImpl* FX2Device::createOSImpl()
{
    return new OSImpl();
}

bool FX2Device::OSImpl::connect(uint32_t)
{
    return false;
}

bool FX2Device::getDeviceInfoForOSHandle(const USBDeviceOSHandle&, USBDeviceInfo&, bool)
{
    return false;
}

} // namespace Orvo::Dax2
