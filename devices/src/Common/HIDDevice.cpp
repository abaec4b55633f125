#include <Dax2/HIDDevice.h>

#include "macOS/HIDDeviceOSImpl.h"

namespace Orvo::Dax2 {

HIDDevice::HIDDevice() : HIDDevice(createOSImpl()) {}

HIDDevice::HIDDevice(OSImpl* pOSImpl) : USBDevice(eUSBDeviceType::HID, pOSImpl) {}

HIDDevice::~HIDDevice() = default;

} // namespace Orvo::Dax2
