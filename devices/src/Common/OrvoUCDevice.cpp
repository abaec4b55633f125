#include <Dax2/OrvoUCDevice.h>

#include "macOS/OrvoUCDeviceOSImpl.h"

#include <boost/thread/lock_guard.hpp>

namespace Orvo::Dax2 {

using Lock = boost::lock_guard<boost::recursive_mutex>;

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

bool OrvoUCDevice::openVendorInterface(uint8_t subclass, uint32_t pipes)
{
    return m_pOrvoUCImpl->openVendorInterface(subclass, pipes);
}

void OrvoUCDevice::closeVendorInterface()
{
    m_pOrvoUCImpl->closeVendorInterface();
}

bool OrvoUCDevice::readFromPipe(fPipe pipe, void* buffer, size_t size, size_t& read)
{
    return m_pOrvoUCImpl->readFromPipe(pipe, buffer, size, read);
}

bool OrvoUCDevice::writeToPipe(fPipe pipe, void* data, size_t size)
{
    Lock lock(m_pOSImpl->mutex());
    return m_pOrvoUCImpl->writeToPipe(pipe, data, size);
}

bool OrvoUCDevice::subscribeToPipe(fPipe pipe, std::function<void(const uint8_t*, size_t)> callback)
{
    return m_pOrvoUCImpl->subscribeToPipe(pipe, std::move(callback));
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
