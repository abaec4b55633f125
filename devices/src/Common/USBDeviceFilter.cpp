#include <Dax2/USBDeviceFilter.h>

namespace Orvo::Dax2 {

namespace {

std::string fromCString(const char* text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

USBDeviceFilter::USBDeviceFilter(eUSBDeviceType type, const char* guid, const char* className,
                                 uint16_t vendorId, uint16_t productId)
    : USBDeviceFilter(type, fromCString(guid), className, vendorId, productId)
{
}

USBDeviceFilter::USBDeviceFilter(eUSBDeviceType type, const std::string& guid, const char* className,
                                 uint16_t vendorId, uint16_t productId)
    : deviceType(type), interfaceGUID(guid), className(fromCString(className)), vendorId(vendorId),
      productId(productId)
{
}

} // namespace Orvo::Dax2
