#include <Dax2/FX2Device.h>

#include "macOS/FX2DeviceOSImpl.h"

namespace Orvo::Dax2 {

FX2Device::FX2Device() : FX2Device(createOSImpl(*this)) {}

FX2Device::FX2Device(OSImpl* pOSImpl) : USBDevice(eUSBDeviceType::VendorDriver, pOSImpl), m_pFX2Impl(pOSImpl)
{
}

FX2Device::~FX2Device() = default;

} // namespace Orvo::Dax2
