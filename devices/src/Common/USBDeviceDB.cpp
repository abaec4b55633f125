#include <Dax2/USBDeviceDB.h>

#include <Dax2/FX2Device.h>
#include <Dax2/HIDDevice.h>
#include <Dax2/OrvoUCDevice.h>

namespace Orvo::Dax2 {

USBDevice* USBDeviceDB::createDeviceFor(const USBDeviceFilter& filter)
{
    switch (filter.deviceType) {
    case eUSBDeviceType::USB:
        return new USBDevice();
    case eUSBDeviceType::VendorDriver:
        return new FX2Device();
    case eUSBDeviceType::HID:
        return new HIDDevice();
    case eUSBDeviceType::VendorInterface:
        return new OrvoUCDevice();
    }
    return nullptr;
}

} // namespace Orvo::Dax2
