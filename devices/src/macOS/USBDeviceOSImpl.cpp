#include "macOS/USBDeviceOSImpl.h"

#include <Dax2/Logging.h>

#include <IOKit/IOCFPlugIn.h>

#include <boost/locale/encoding_utf.hpp>

#include <algorithm>

namespace Orvo::Dax2 {

namespace {

constexpr uint8_t kGetDescriptorRequestType = 0x80; // device to host, standard, device
constexpr uint8_t kDeviceDescriptorLength = 18;
// Byte offsets of the string indexes in the device descriptor.
constexpr size_t kManufacturerIndexAt = 14;
constexpr size_t kProductIndexAt = 15;
constexpr size_t kSerialNumberIndexAt = 16;

IOUSBDevRequest getDescriptorRequest(uint8_t type, uint8_t index, uint8_t* buffer, uint16_t size)
{
    return IOUSBDevRequest{kGetDescriptorRequestType,
                           kUSBRqGetDescriptor,
                           static_cast<UInt16>(type << 8 | index),
                           0,
                           size,
                           buffer,
                           0};
}

} // namespace

USBDevice::OSImpl* USBDevice::createOSImpl()
{
    return new OSImpl();
}

void USBDevice::destroyOSImpl(OSImpl* pOSImpl)
{
    delete pOSImpl;
}

USBDevice::OSImpl::~OSImpl()
{
    releaseServiceAndInterface();
}

bool USBDevice::OSImpl::connect(uint32_t service)
{
    IOUSBDeviceInterface** device = getUSBDeviceInterfaceFor(service);
    if (!device)
        return false;
    m_service = service;
    m_ppDeviceInterface = device;
    IOObjectRetain(service);
    return true;
}

void USBDevice::OSImpl::disconnect()
{
    releaseServiceAndInterface();
}

bool USBDevice::OSImpl::getDeviceInfo(USBDeviceInfo& info, Status& status) const
{
    return getDeviceInfo(m_ppDeviceInterface, info, true, &status);
}

bool USBDevice::OSImpl::getDriverVersion(std::string&) const
{
    return false;
}

bool USBDevice::OSImpl::getDriverVersion(uint32_t&) const
{
    return false;
}

USBDevice::Status USBDevice::OSImpl::deviceRequest(Request& request)
{
    if (!m_ppDeviceInterface)
        return kStatusNotConnected;
    IOUSBDevRequest deviceRequest{request.bmRequestType,
                                  request.bRequest,
                                  request.wValue,
                                  request.wIndex,
                                  request.wLength,
                                  request.pData,
                                  0};
    const IOReturn status = (*m_ppDeviceInterface)->DeviceRequest(m_ppDeviceInterface, &deviceRequest);
    if (status == kIOReturnSuccess)
        request.wLenDone = deviceRequest.wLenDone;
    return static_cast<Status>(status);
}

void USBDevice::OSImpl::releaseServiceAndInterface()
{
    if (m_service != IO_OBJECT_NULL) {
        IOObjectRelease(m_service);
        m_service = IO_OBJECT_NULL;
    }
    if (m_ppDeviceInterface) {
        (*m_ppDeviceInterface)->Release(m_ppDeviceInterface);
        m_ppDeviceInterface = nullptr;
    }
}

IOUSBDeviceInterface** USBDevice::OSImpl::getUSBDeviceInterfaceFor(uint32_t service)
{
    IOCFPlugInInterface** plugIn = nullptr;
    SInt32 score = 0;
    const IOReturn created = IOCreatePlugInInterfaceForService(service, kIOUSBDeviceUserClientTypeID,
                                                               kIOCFPlugInInterfaceID, &plugIn, &score);
    if (created != kIOReturnSuccess || !plugIn)
        return nullptr;
    IOUSBDeviceInterface** device = nullptr;
    const HRESULT queried = (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID),
                                                      reinterpret_cast<LPVOID*>(&device));
    (*plugIn)->Release(plugIn);
    if (queried != S_OK) {
        Logging::printLine("Couldn't create a USB device interface (%08x)\n", static_cast<unsigned>(queried));
        return nullptr;
    }
    return device;
}

bool USBDevice::OSImpl::getDeviceInfo(IOUSBDeviceInterface** device, USBDeviceInfo& info, bool withStrings,
                                      Status* descriptorStatus)
{
    if (descriptorStatus)
        *descriptorStatus = kStatusSuccess;
    if (!device)
        return false;
    (*device)->GetDeviceVendor(device, &info.vendorId);
    (*device)->GetDeviceProduct(device, &info.productId);
    (*device)->GetDeviceReleaseNumber(device, &info.releaseNumber);
    if (!withStrings)
        return true;

    uint8_t descriptor[256] = {};
    IOUSBDevRequest request = getDescriptorRequest(kUSBDeviceDesc, 0, descriptor, sizeof descriptor);
    const IOReturn status = (*device)->DeviceRequest(device, &request);
    if (descriptorStatus)
        *descriptorStatus = static_cast<Status>(status);
    if (status != kIOReturnSuccess) {
        Logging::printLine("getDeviceDescriptor() failed with status 0x%x (%s)\n",
                           static_cast<unsigned>(status), statusAsString(static_cast<Status>(status)));
        return false;
    }
    // Only bytes that arrived count: a short answer is a failed read.
    if (request.wLenDone < kDeviceDescriptorLength || descriptor[0] < kDeviceDescriptorLength)
        return false;

    const std::pair<size_t, std::string USBDeviceInfo::*> strings[] = {
        {kManufacturerIndexAt, &USBDeviceInfo::manufacturer},
        {kProductIndexAt, &USBDeviceInfo::product},
        {kSerialNumberIndexAt, &USBDeviceInfo::serialNumber},
    };
    for (const auto& [at, field] : strings) {
        std::u16string text;
        const uint8_t index = descriptor[at];
        if (index != 0 && getDescriptorString(device, index, text))
            info.*field = boost::locale::conv::utf_to_utf<char>(text, boost::locale::conv::skip);
        else
            (info.*field).clear();
    }
    return true;
}

bool USBDevice::OSImpl::getDescriptorString(IOUSBDeviceInterface** device, uint8_t index,
                                            std::u16string& text)
{
    if (!device)
        return false;
    uint8_t buffer[512] = {};
    IOUSBDevRequest request = getDescriptorRequest(kUSBStringDesc, index, buffer, sizeof buffer);
    if ((*device)->DeviceRequest(device, &request) != kIOReturnSuccess)
        return false;
    const size_t arrived = std::min<size_t>(request.wLenDone, sizeof buffer);
    if (arrived < 2 || buffer[1] != kUSBStringDesc || buffer[0] < 2)
        return false;
    // The length byte counts only as far as the bytes that arrived; an odd last byte is dropped.
    const size_t length = std::min<size_t>(buffer[0], arrived);
    text.clear();
    for (size_t at = 2; at + 1 < length; at += 2)
        text.push_back(static_cast<char16_t>(buffer[at] | buffer[at + 1] << 8));
    return true;
}

} // namespace Orvo::Dax2
