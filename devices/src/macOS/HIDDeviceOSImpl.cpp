#include "macOS/HIDDeviceOSImpl.h"

namespace Orvo::Dax2 {

std::map<uint32_t, USBDeviceInfo> HIDDevice::OSImpl::s_mapHIDDeviceInfos;
std::mutex HIDDevice::OSImpl::s_csHIDDeviceInfos;

HIDDevice::OSImpl* HIDDevice::createOSImpl()
{
    return new OSImpl();
}

bool HIDDevice::OSImpl::connect(uint32_t)
{
    return false;
}

bool HIDDevice::OSImpl::getHIDDeviceInfo(uint32_t service, USBDeviceInfo& info, bool)
{
    std::lock_guard<std::mutex> lock(s_csHIDDeviceInfos);
    const auto found = s_mapHIDDeviceInfos.find(service);
    if (found == s_mapHIDDeviceInfos.end())
        return false;
    info = found->second;
    return true;
}

} // namespace Orvo::Dax2
