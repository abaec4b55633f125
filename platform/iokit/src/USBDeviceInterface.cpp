// The plug-ins of USB services (IOCFPlugIn.h) and the USB device interface that a device's plug-in
// hands out (IOUSBLib.h). The interface interface lives in USBInterfaceInterface.cpp.
#include <IOKit/IOCFPlugIn.h>
#include <IOKit/usb/IOUSBLib.h>

#include "PlugInObjects.h"
#include "Registry.h"
#include "USBInterfaceInterface.h"

#include <algorithm>
#include <cstring>

using namespace orvo::platform::iokit;
namespace usb = orvo::platform::usb;

namespace {

struct PlugIn {
    using Table = IOCFPlugInInterface;
    InterfaceRef<Table> ref;
    ULONG refs = 1;
    std::shared_ptr<Service> service; // a USB device or one of its interfaces
};

struct DeviceInterface {
    using Table = IOUSBDeviceInterface;
    InterfaceRef<Table> ref;
    ULONG refs = 1;
    std::shared_ptr<Service> service;
};

// Every control transfer of the device: deviceRequest and its time-out variant.
IOReturn transfer(DeviceInterface& device, IOUSBDevRequest& request, uint32_t timeoutMs)
{
    request.wLenDone = 0;
    if (request.wLength > 0 && !request.pData)
        return kIOReturnBadArgument;
    Registry& registry = Registry::shared();
    registry.pump();
    usb::UsbBackend* backend = registry.backendFor(*device.service);
    if (!backend)
        return kIOReturnNoDevice;
    usb::SetupPacket setup;
    setup.bmRequestType = request.bmRequestType;
    setup.bRequest = request.bRequest;
    setup.wValue = request.wValue;
    setup.wIndex = request.wIndex;
    setup.wLength = request.wLength;
    uint32_t done = 0;
    const IOReturn status = backend->controlTransfer(
        device.service->device.id, setup, request.wLength > 0 ? request.pData : nullptr, timeoutMs, done);
    if (status == kIOReturnSuccess)
        request.wLenDone = std::min<uint32_t>(done, request.wLength);
    return status;
}

// --- The USB device interface ----------------------------------------------------------------------

ULONG deviceAddRef(void* self)
{
    return ++objectOf<DeviceInterface>(self)->refs;
}

ULONG deviceRelease(void* self)
{
    DeviceInterface* device = objectOf<DeviceInterface>(self);
    if (--device->refs > 0)
        return device->refs;
    Service& service = *device->service;
    if (service.openedBy == device)
        service.openedBy = nullptr;
    Registry::shared().deviceUserReleased(service);
    delete device;
    return 0;
}

HRESULT deviceQueryInterface(void* self, REFIID iid, LPVOID* ppv)
{
    return orvo::platform::iokit::queryOwnInterface(self, iid, kIOUSBDeviceInterfaceID, &deviceAddRef, ppv);
}

IOReturn deviceOpen(void* self)
{
    DeviceInterface* device = objectOf<DeviceInterface>(self);
    Registry::shared().pump();
    if (!Registry::shared().backendFor(*device->service))
        return kIOReturnNoDevice;
    if (device->service->openedBy && device->service->openedBy != device)
        return kIOReturnExclusiveAccess;
    device->service->openedBy = device;
    return kIOReturnSuccess;
}

IOReturn deviceClose(void* self)
{
    DeviceInterface* device = objectOf<DeviceInterface>(self);
    if (device->service->openedBy != device)
        return kIOReturnNotOpen;
    device->service->openedBy = nullptr;
    return kIOReturnSuccess;
}

IOReturn deviceVendor(void* self, UInt16* value)
{
    if (!value)
        return kIOReturnBadArgument;
    *value = objectOf<DeviceInterface>(self)->service->device.vendorId;
    return kIOReturnSuccess;
}

IOReturn deviceProduct(void* self, UInt16* value)
{
    if (!value)
        return kIOReturnBadArgument;
    *value = objectOf<DeviceInterface>(self)->service->device.productId;
    return kIOReturnSuccess;
}

IOReturn deviceReleaseNumber(void* self, UInt16* value)
{
    if (!value)
        return kIOReturnBadArgument;
    *value = objectOf<DeviceInterface>(self)->service->device.releaseNumber;
    return kIOReturnSuccess;
}

IOReturn deviceRequest(void* self, IOUSBDevRequest* request)
{
    if (!request)
        return kIOReturnBadArgument;
    return transfer(*objectOf<DeviceInterface>(self), *request, usb::kControlTransferTimeoutMs);
}

IOReturn deviceRequestTO(void* self, IOUSBDevRequestTO* request)
{
    if (!request)
        return kIOReturnBadArgument;
    IOUSBDevRequest plain{request->bmRequestType,
                          request->bRequest,
                          request->wValue,
                          request->wIndex,
                          request->wLength,
                          request->pData,
                          0};
    uint32_t timeoutMs = usb::kControlTransferTimeoutMs;
    if (request->completionTimeout > 0)
        timeoutMs = std::min(request->completionTimeout, timeoutMs);
    const IOReturn status = transfer(*objectOf<DeviceInterface>(self), plain, timeoutMs);
    request->wLenDone = plain.wLenDone;
    return status;
}

bool wants(UInt16 wanted, uint8_t value)
{
    return wanted == kIOUSBFindInterfaceDontCare || wanted == value;
}

IOReturn deviceCreateInterfaceIterator(void* self, IOUSBFindInterfaceRequest* request,
                                       io_iterator_t* iterator)
{
    if (!request || !iterator)
        return kIOReturnBadArgument;
    *iterator = IO_OBJECT_NULL;
    Registry& registry = Registry::shared();
    std::vector<std::shared_ptr<Service>> interfaces;
    const IOReturn listed = registry.interfacesOf(*objectOf<DeviceInterface>(self)->service, interfaces);
    if (listed != kIOReturnSuccess)
        return listed;
    std::vector<std::shared_ptr<Service>> wanted;
    for (const auto& service : interfaces) {
        const usb::InterfaceDescription& interface = service->interface;
        if (wants(request->bInterfaceClass, interface.interfaceClass) &&
            wants(request->bInterfaceSubClass, interface.interfaceSubClass) &&
            wants(request->bInterfaceProtocol, interface.interfaceProtocol) &&
            wants(request->bAlternateSetting, interface.alternateSetting))
            wanted.push_back(service);
    }
    *iterator = registry.listIterator(std::move(wanted));
    return kIOReturnSuccess;
}

IOUSBDeviceInterface s_deviceTable = {
    nullptr,        &deviceQueryInterface, &deviceAddRef,
    &deviceRelease, &deviceOpen,           &deviceClose,
    &deviceVendor,  &deviceProduct,        &deviceReleaseNumber,
    &deviceRequest, &deviceRequestTO,      &deviceCreateInterfaceIterator,
};

// --- The plug-in -----------------------------------------------------------------------------------

ULONG plugInAddRef(void* self)
{
    return ++objectOf<PlugIn>(self)->refs;
}

ULONG plugInRelease(void* self)
{
    PlugIn* plugIn = objectOf<PlugIn>(self);
    if (--plugIn->refs > 0)
        return plugIn->refs;
    delete plugIn;
    return 0;
}

HRESULT plugInQueryInterface(void* self, REFIID iid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    PlugIn* plugIn = objectOf<PlugIn>(self);
    if (sameUUID(iid, CFUUIDGetUUIDBytes(IUnknownUUID)) ||
        sameUUID(iid, CFUUIDGetUUIDBytes(kIOCFPlugInInterfaceID))) {
        plugInAddRef(self);
        *ppv = self;
        return S_OK;
    }
    const bool isInterface = plugIn->service->kind == Service::Kind::UsbInterface;
    if (!sameUUID(iid,
                  CFUUIDGetUUIDBytes(isInterface ? kIOUSBInterfaceInterfaceID : kIOUSBDeviceInterfaceID)))
        return E_NOINTERFACE;
    Registry& registry = Registry::shared();
    if (usb::UsbBackend* backend = registry.backendFor(*plugIn->service)) {
        const HRESULT refused = backend->willQueryInterface(plugIn->service->device.id);
        if (refused != S_OK)
            return refused;
    }
    if (isInterface) {
        *ppv = orvo::platform::iokit::createInterfaceInterface(plugIn->service);
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    auto* device = new DeviceInterface();
    device->ref = {&s_deviceTable, device};
    device->service = plugIn->service;
    registry.deviceUserCreated(*device->service);
    *ppv = &device->ref;
    return S_OK;
}

IOCFPlugInInterface s_plugInTable = {nullptr, &plugInQueryInterface, &plugInAddRef, &plugInRelease, 1, 0};

} // namespace

kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType,
                                                CFUUIDRef interfaceType, IOCFPlugInInterface*** theInterface,
                                                SInt32* theScore)
{
    if (!theInterface)
        return kIOReturnBadArgument;
    *theInterface = nullptr;
    Registry& registry = Registry::shared();
    registry.pump();
    std::shared_ptr<Service> found = registry.lookupAs<Service>(service);
    if (!found)
        return kIOReturnBadArgument;
    const bool fits =
        (found->kind == Service::Kind::UsbDevice && sameUUID(pluginType, kIOUSBDeviceUserClientTypeID)) ||
        (found->kind == Service::Kind::UsbInterface && sameUUID(pluginType, kIOUSBInterfaceUserClientTypeID));
    if (!fits || !sameUUID(interfaceType, kIOCFPlugInInterfaceID))
        return kIOReturnUnsupported;
    usb::UsbBackend* backend = registry.backendFor(*found);
    if (!backend)
        return kIOReturnNoDevice;
    const IOReturn refused = backend->willCreatePlugIn(found->device.id);
    if (refused != kIOReturnSuccess)
        return refused;
    auto* plugIn = new PlugIn();
    plugIn->ref = {&s_plugInTable, plugIn};
    plugIn->service = std::move(found);
    *theInterface = reinterpret_cast<IOCFPlugInInterface**>(&plugIn->ref);
    if (theScore)
        *theScore = 0;
    return kIOReturnSuccess;
}

kern_return_t IODestroyPlugInInterface(IOCFPlugInInterface** interface)
{
    if (!interface)
        return kIOReturnBadArgument;
    (*interface)->Release(interface);
    return kIOReturnSuccess;
}
