#pragma once
// A simulated device with an audio interface and two vendor-specific interfaces, and the way to
// an interface interface through the interface iterator and the plug-in, as clients take it.
#include "iokit/IOKitTestSupport.h"

#include <IOKit/IOCFPlugIn.h>
#include <IOKit/usb/IOUSBLib.h>
#include <OrvoPlatform/SimDevice.h>

#include <thread>
#include <vector>

namespace iokit_test {

// Interface 0: audio, one isochronous IN endpoint. Interface 1: vendor subclass 1 with bulk IN 0x82
// (64 bytes), bulk OUT 0x02 (64) and interrupt IN 0x83 (16, interval 4). Interface 2: vendor
// subclass 2 with interrupt OUT 0x04 (8, interval 1).
class VendorDevice final : public orvo::platform::usb::SimDevice {
public:
    orvo::platform::usb::DeviceDescription description() const override
    {
        orvo::platform::usb::DeviceDescription device;
        device.vendorId = kTestVendor;
        device.productId = 0x2000;
        return device;
    }
    void pluggedIn() override {}
    IOReturn handleRequest(const orvo::platform::usb::SetupPacket&, uint8_t*, uint32_t& bytesDone) override
    {
        bytesDone = 0;
        return kIOUSBPipeStalled;
    }
    std::vector<orvo::platform::usb::InterfaceDescription> interfaces() const override
    {
        return {
            {0, 0, 1, 2, 0, {{0x81, 0x05, 192, 1}}},
            {1, 0, 0xFF, 1, 0, {{0x82, 0x02, 64, 0}, {0x02, 0x02, 64, 0}, {0x83, 0x03, 16, 4}}},
            {2, 0, 0xFF, 2, 0, {{0x04, 0x03, 8, 1}}},
        };
    }
};

using Interface = IOUSBInterfaceInterface**;

// The device interface of a USB device service; null on failure.
inline IOUSBDeviceInterface** usbDeviceInterface(io_service_t service)
{
    IOCFPlugInInterface** plugIn = nullptr;
    SInt32 score = 0;
    if (IOCreatePlugInInterfaceForService(service, kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID,
                                          &plugIn, &score) != kIOReturnSuccess)
        return nullptr;
    IOUSBDeviceInterface** device = nullptr;
    (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID),
                              reinterpret_cast<LPVOID*>(&device));
    (*plugIn)->Release(plugIn);
    return device;
}

// The interface interface of an interface service; null on failure.
inline Interface interfaceInterface(io_service_t service)
{
    IOCFPlugInInterface** plugIn = nullptr;
    SInt32 score = 0;
    if (IOCreatePlugInInterfaceForService(service, kIOUSBInterfaceUserClientTypeID, kIOCFPlugInInterfaceID,
                                          &plugIn, &score) != kIOReturnSuccess)
        return nullptr;
    Interface interface = nullptr;
    (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOUSBInterfaceInterfaceID),
                              reinterpret_cast<LPVOID*>(&interface));
    (*plugIn)->Release(plugIn);
    return interface;
}

// The interface services the request yields, each with a reference for the caller.
inline std::vector<io_service_t> interfaceServices(IOUSBDeviceInterface** device, UInt16 interfaceClass,
                                                   UInt16 subClass)
{
    IOUSBFindInterfaceRequest request{interfaceClass, subClass, kIOUSBFindInterfaceDontCare,
                                      kIOUSBFindInterfaceDontCare};
    io_iterator_t iterator = IO_OBJECT_NULL;
    std::vector<io_service_t> services;
    if ((*device)->CreateInterfaceIterator(device, &request, &iterator) != kIOReturnSuccess)
        return services;
    while (io_service_t service = IOIteratorNext(iterator))
        services.push_back(service);
    IOObjectRelease(iterator);
    return services;
}

// Records the completions of asynchronous transfers and on which thread they came.
struct Completions {
    struct Completion {
        IOReturn result;
        uint32_t count;
        std::thread::id thread;
    };
    std::vector<Completion> seen;

    static void callback(void* refcon, IOReturn result, void* arg0)
    {
        static_cast<Completions*>(refcon)->seen.push_back(
            {result, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg0)), std::this_thread::get_id()});
    }
};

} // namespace iokit_test
