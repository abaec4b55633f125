#pragma once
// The IOKit side of a HID device, and the process-wide cache of HID device information that
// discovery consults to compare ids and clears when a service goes away.
#include <Dax2/HIDDevice.h>

#include "macOS/USBDeviceOSImpl.h"

#include <map>
#include <mutex>

namespace Orvo::Dax2 {

class HIDDevice::OSImpl : public USBDevice::OSImpl {
public:
    OSImpl() = default;

    // False: there is no HID manager to open the device with.
    bool connect(uint32_t service) override;

    // The information of a HID service from the cache; false when it has none. The bool is
    // ignored (strings are always part of an entry).
    static bool getHIDDeviceInfo(uint32_t service, USBDeviceInfo& info, bool withStrings);

    // Cached information by service; every access holds s_csHIDDeviceInfos.
    static std::map<uint32_t, USBDeviceInfo> s_mapHIDDeviceInfos;
    static std::mutex s_csHIDDeviceInfos;
};

} // namespace Orvo::Dax2
