#include <Dax2/OrvoUCDevice.h>

#include "macOS/OrvoUCDeviceOSImpl.h"

namespace Orvo::Dax2 {

namespace {

constexpr uint8_t kVendorReadRequestType = 0xC0;  // device to host, vendor, device
constexpr uint8_t kVendorWriteRequestType = 0x40; // host to device, vendor, device

} // namespace

OrvoUCDevice::OrvoUCDevice() : OrvoUCDevice(createOSImpl()) {}

OrvoUCDevice::OrvoUCDevice(OSImpl* pOSImpl)
    : USBDevice(eUSBDeviceType::VendorInterface, pOSImpl), m_pOrvoUCImpl(pOSImpl)
{
}

OrvoUCDevice::~OrvoUCDevice() = default;

bool OrvoUCDevice::openVendorInterface(uint8_t, uint32_t)
{
    return false;
}

void OrvoUCDevice::closeVendorInterface()
{
    m_pOrvoUCImpl->closeVendorInterface();
}

bool OrvoUCDevice::readFromPipe(fPipe, void*, size_t, size_t&)
{
    return false;
}

bool OrvoUCDevice::writeToPipe(fPipe, void*, size_t)
{
    return false;
}

bool OrvoUCDevice::subscribeToPipe(fPipe, std::function<void(const uint8_t*, size_t)>)
{
    return false;
}

void OrvoUCDevice::unsubscribeFromPipes()
{
    m_pOrvoUCImpl->unsubscribeFromPipes();
}

bool OrvoUCDevice::simpleVendorReadRequest(uint8_t request, uint16_t index, uint8_t& value)
{
    // The byte lands in `value` only when it arrived: a back-end may have written its buffer
    // beyond the bytes it reports.
    uint8_t byte = 0;
    Request read;
    read.bmRequestType = kVendorReadRequestType;
    read.bRequest = request;
    read.wValue = 0;
    read.wIndex = index;
    read.wLength = 1;
    read.pData = &byte;
    if (controlTransfer(read) != kStatusSuccess)
        return false;
    if (read.wLenDone >= 1)
        value = byte;
    return true;
}

bool OrvoUCDevice::simpleVendorWriteRequest(uint8_t request, uint16_t index, uint8_t value)
{
    Request write;
    write.bmRequestType = kVendorWriteRequestType;
    write.bRequest = request;
    write.wValue = value;
    write.wIndex = index;
    write.wLength = 0;
    write.pData = nullptr;
    return controlTransfer(write) == kStatusSuccess;
}

} // namespace Orvo::Dax2
