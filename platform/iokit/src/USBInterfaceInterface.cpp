// The interface interface of a USB interface service: claim and release, pipe properties, and
// synchronous and asynchronous bulk and interrupt transfers over the USB back-end. Asynchronous
// transfers complete through the interface's async port (AsyncPort.h).
#include <IOKit/usb/IOUSBLib.h>

#include "AsyncPort.h"
#include "PlugInObjects.h"
#include "Registry.h"
#include "USBInterfaceInterface.h"

#include <atomic>

using namespace orvo::platform::iokit;
namespace usb = orvo::platform::usb;

namespace {

struct InterfaceInterface {
    using Table = IOUSBInterfaceInterface;
    InterfaceRef<Table> ref;
    ULONG refs = 1;
    std::shared_ptr<Service> service; // the interface
    std::shared_ptr<Service> device;  // its USB device; null when it had gone before
    bool open = false;
    mach_port_t asyncPort = MACH_PORT_NULL;
    CFRunLoopSourceRef asyncSource = nullptr; // one reference, the interface's
};

InterfaceInterface& interfaceOf(void* self)
{
    return *objectOf<InterfaceInterface>(self);
}

usb::TransferId nextTransferId()
{
    static std::atomic<usb::TransferId> last{0};
    return ++last;
}

// The back-end of the interface's device, or null once it has gone.
usb::UsbBackend* backendOf(InterfaceInterface& interface)
{
    Registry& registry = Registry::shared();
    registry.pump();
    return interface.device ? registry.backendFor(*interface.device) : nullptr;
}

// The checks of every pipe operation; `endpoint` receives the pipe's endpoint.
IOReturn pipeFor(InterfaceInterface& interface, UInt8 pipeRef, usb::UsbBackend*& backend,
                 const usb::EndpointDescription*& endpoint)
{
    backend = backendOf(interface);
    if (!backend)
        return kIOReturnNoDevice;
    if (!interface.open)
        return kIOReturnNotOpen;
    const auto& endpoints = interface.service->interface.endpoints;
    if (pipeRef == 0 || pipeRef > endpoints.size())
        return kIOUSBUnknownPipeErr;
    endpoint = &endpoints[pipeRef - 1];
    return kIOReturnSuccess;
}

// As pipeFor, for a transfer in the direction `in` on a bulk or interrupt pipe.
IOReturn transferPipeFor(InterfaceInterface& interface, UInt8 pipeRef, bool in, usb::UsbBackend*& backend,
                         const usb::EndpointDescription*& endpoint)
{
    const IOReturn found = pipeFor(interface, pipeRef, backend, endpoint);
    if (found != kIOReturnSuccess)
        return found;
    const uint8_t type = endpoint->transferType();
    if (type != kUSBBulk && type != kUSBInterrupt)
        return kIOReturnUnsupported;
    return endpoint->isIn() == in ? kIOReturnSuccess : kIOReturnBadArgument;
}

// Aborts every transfer of the interface (USBInterfaceClose and the last Release).
void abortAll(InterfaceInterface& interface, usb::UsbBackend* backend)
{
    if (interface.asyncPort != MACH_PORT_NULL)
        AsyncHub::shared().abort(interface.asyncPort, 0);
    if (!backend)
        return;
    const usb::InterfaceDescription& description = interface.service->interface;
    for (const auto& endpoint : description.endpoints)
        backend->abortPipe(interface.service->device.id, description.number, endpoint.address);
}

IOReturn interfaceClose(void* self)
{
    InterfaceInterface& interface = interfaceOf(self);
    if (!interface.open)
        return kIOReturnNotOpen;
    usb::UsbBackend* backend = backendOf(interface);
    abortAll(interface, backend);
    if (backend)
        backend->releaseInterface(interface.service->device.id, interface.service->interface.number);
    interface.service->claimedBy = nullptr;
    interface.open = false;
    return kIOReturnSuccess;
}

ULONG interfaceAddRef(void* self)
{
    return ++interfaceOf(self).refs;
}

ULONG interfaceRelease(void* self)
{
    InterfaceInterface& interface = interfaceOf(self);
    if (--interface.refs > 0)
        return interface.refs;
    if (interface.open)
        interfaceClose(self);
    if (interface.asyncPort != MACH_PORT_NULL)
        AsyncHub::shared().destroyPort(interface.asyncPort);
    if (interface.asyncSource)
        CFRelease(interface.asyncSource);
    if (interface.device)
        Registry::shared().deviceUserReleased(*interface.device);
    delete &interface;
    return 0;
}

HRESULT interfaceQueryInterface(void* self, REFIID iid, LPVOID* ppv)
{
    return orvo::platform::iokit::queryOwnInterface(self, iid, kIOUSBInterfaceInterfaceID, &interfaceAddRef,
                                                    ppv);
}

IOReturn interfaceOpen(void* self)
{
    InterfaceInterface& interface = interfaceOf(self);
    usb::UsbBackend* backend = backendOf(interface);
    if (!backend)
        return kIOReturnNoDevice;
    if (interface.open)
        return kIOReturnSuccess;
    if (interface.service->claimedBy)
        return kIOReturnExclusiveAccess;
    const IOReturn claimed =
        backend->claimInterface(interface.service->device.id, interface.service->interface.number);
    if (claimed != kIOReturnSuccess)
        return claimed;
    interface.service->claimedBy = &interface;
    interface.open = true;
    return kIOReturnSuccess;
}

IOReturn descriptorValue(void* self, UInt8* value, uint8_t usb::InterfaceDescription::*field)
{
    if (!value)
        return kIOReturnBadArgument;
    *value = interfaceOf(self).service->interface.*field;
    return kIOReturnSuccess;
}

IOReturn interfaceClass(void* self, UInt8* value)
{
    return descriptorValue(self, value, &usb::InterfaceDescription::interfaceClass);
}

IOReturn interfaceSubClass(void* self, UInt8* value)
{
    return descriptorValue(self, value, &usb::InterfaceDescription::interfaceSubClass);
}

IOReturn interfaceProtocol(void* self, UInt8* value)
{
    return descriptorValue(self, value, &usb::InterfaceDescription::interfaceProtocol);
}

IOReturn interfaceNumber(void* self, UInt8* value)
{
    return descriptorValue(self, value, &usb::InterfaceDescription::number);
}

IOReturn interfaceNumEndpoints(void* self, UInt8* count)
{
    if (!count)
        return kIOReturnBadArgument;
    *count = static_cast<UInt8>(interfaceOf(self).service->interface.endpoints.size());
    return kIOReturnSuccess;
}

IOReturn interfacePipeProperties(void* self, UInt8 pipeRef, UInt8* direction, UInt8* number,
                                 UInt8* transferType, UInt16* maxPacketSize, UInt8* interval)
{
    if (!direction || !number || !transferType || !maxPacketSize || !interval)
        return kIOReturnBadArgument;
    usb::UsbBackend* backend = nullptr;
    const usb::EndpointDescription* endpoint = nullptr;
    const IOReturn found = pipeFor(interfaceOf(self), pipeRef, backend, endpoint);
    if (found != kIOReturnSuccess)
        return found;
    *direction = endpoint->isIn() ? kUSBIn : kUSBOut;
    *number = endpoint->number();
    *transferType = endpoint->transferType();
    *maxPacketSize = endpoint->maxPacketSize;
    *interval = endpoint->interval;
    return kIOReturnSuccess;
}

IOReturn interfaceReadPipe(void* self, UInt8 pipeRef, void* buffer, UInt32* size)
{
    if (!size)
        return kIOReturnBadArgument;
    const UInt32 wanted = *size;
    *size = 0;
    if (!buffer && wanted > 0)
        return kIOReturnBadArgument;
    InterfaceInterface& interface = interfaceOf(self);
    usb::UsbBackend* backend = nullptr;
    const usb::EndpointDescription* endpoint = nullptr;
    const IOReturn found = transferPipeFor(interface, pipeRef, true, backend, endpoint);
    if (found != kIOReturnSuccess)
        return found;
    uint32_t done = 0;
    const IOReturn status = backend->pipeTransfer(
        interface.service->device.id, interface.service->interface.number, endpoint->address,
        endpoint->transferType(), buffer, wanted, usb::kPipeTransferTimeoutMs, done);
    if (status == kIOReturnSuccess)
        *size = std::min(done, wanted);
    return status;
}

IOReturn interfaceWritePipe(void* self, UInt8 pipeRef, void* buffer, UInt32 size)
{
    if (!buffer && size > 0)
        return kIOReturnBadArgument;
    InterfaceInterface& interface = interfaceOf(self);
    usb::UsbBackend* backend = nullptr;
    const usb::EndpointDescription* endpoint = nullptr;
    const IOReturn found = transferPipeFor(interface, pipeRef, false, backend, endpoint);
    if (found != kIOReturnSuccess)
        return found;
    uint32_t done = 0;
    return backend->pipeTransfer(interface.service->device.id, interface.service->interface.number,
                                 endpoint->address, endpoint->transferType(), buffer, size,
                                 usb::kPipeTransferTimeoutMs, done);
}

IOReturn startAsync(void* self, UInt8 pipeRef, bool in, void* buffer, UInt32 size, IOAsyncCallback1 callback,
                    void* refcon)
{
    if (!buffer && size > 0)
        return kIOReturnBadArgument;
    if (!callback)
        return kIOReturnNoCompletion;
    InterfaceInterface& interface = interfaceOf(self);
    usb::UsbBackend* backend = nullptr;
    const usb::EndpointDescription* endpoint = nullptr;
    const IOReturn found = transferPipeFor(interface, pipeRef, in, backend, endpoint);
    if (found != kIOReturnSuccess)
        return found;
    if (interface.asyncPort == MACH_PORT_NULL)
        return kIOUSBNoAsyncPortErr;
    auto transfer = std::make_shared<AsyncTransfer>();
    transfer->id = nextTransferId();
    transfer->pipeRef = pipeRef;
    transfer->in = in;
    transfer->buffer = buffer;
    transfer->size = size;
    transfer->callback = callback;
    transfer->refcon = refcon;
    const usb::TransferId id = transfer->id;
    AsyncHub& hub = AsyncHub::shared();
    hub.started(interface.asyncPort, std::move(transfer));
    const IOReturn submitted = backend->submitPipeTransfer(
        interface.service->device.id, interface.service->interface.number, endpoint->address,
        endpoint->transferType(), id, size, in ? nullptr : static_cast<const uint8_t*>(buffer));
    if (submitted != kIOReturnSuccess)
        hub.forget(id);
    return submitted;
}

IOReturn interfaceReadPipeAsync(void* self, UInt8 pipeRef, void* buffer, UInt32 size,
                                IOAsyncCallback1 callback, void* refcon)
{
    return startAsync(self, pipeRef, true, buffer, size, callback, refcon);
}

IOReturn interfaceWritePipeAsync(void* self, UInt8 pipeRef, void* buffer, UInt32 size,
                                 IOAsyncCallback1 callback, void* refcon)
{
    return startAsync(self, pipeRef, false, buffer, size, callback, refcon);
}

IOReturn interfaceAbortPipe(void* self, UInt8 pipeRef)
{
    InterfaceInterface& interface = interfaceOf(self);
    usb::UsbBackend* backend = nullptr;
    const usb::EndpointDescription* endpoint = nullptr;
    const IOReturn found = pipeFor(interface, pipeRef, backend, endpoint);
    if (found != kIOReturnSuccess)
        return found;
    // The hub first: from here on no transfer of the pipe touches its buffer.
    if (interface.asyncPort != MACH_PORT_NULL)
        AsyncHub::shared().abort(interface.asyncPort, pipeRef);
    backend->abortPipe(interface.service->device.id, interface.service->interface.number, endpoint->address);
    return kIOReturnSuccess;
}

IOReturn interfaceCreateAsyncPort(void* self, mach_port_t* port)
{
    if (!port)
        return kIOReturnBadArgument;
    InterfaceInterface& interface = interfaceOf(self);
    if (interface.asyncPort == MACH_PORT_NULL) {
        interface.asyncPort = Registry::shared().newPortName();
        AsyncHub::shared().createPort(interface.asyncPort);
    }
    *port = interface.asyncPort;
    return kIOReturnSuccess;
}

mach_port_t interfaceGetAsyncPort(void* self)
{
    return interfaceOf(self).asyncPort;
}

IOReturn interfaceCreateAsyncEventSource(void* self, CFRunLoopSourceRef* source)
{
    if (!source)
        return kIOReturnBadArgument;
    *source = nullptr;
    InterfaceInterface& interface = interfaceOf(self);
    if (!interface.asyncSource) {
        mach_port_t port = MACH_PORT_NULL;
        interfaceCreateAsyncPort(self, &port);
        CFMachPortRef machPort = CFMachPortCreateWithPort(kCFAllocatorDefault, port,
                                                          &IODispatchCalloutFromMessage, nullptr, nullptr);
        if (!machPort)
            return kIOReturnNoMemory;
        interface.asyncSource = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, machPort, 0);
        CFRelease(machPort); // the source holds it
        if (!interface.asyncSource)
            return kIOReturnNoMemory;
    }
    *source = interface.asyncSource;
    return kIOReturnSuccess;
}

CFRunLoopSourceRef interfaceGetAsyncEventSource(void* self)
{
    return interfaceOf(self).asyncSource;
}

IOUSBInterfaceInterface s_interfaceTable = {
    nullptr,
    &interfaceQueryInterface,
    &interfaceAddRef,
    &interfaceRelease,
    &interfaceOpen,
    &interfaceClose,
    &interfaceClass,
    &interfaceSubClass,
    &interfaceProtocol,
    &interfaceNumber,
    &interfaceNumEndpoints,
    &interfacePipeProperties,
    &interfaceReadPipe,
    &interfaceWritePipe,
    &interfaceReadPipeAsync,
    &interfaceWritePipeAsync,
    &interfaceAbortPipe,
    &interfaceCreateAsyncEventSource,
    &interfaceGetAsyncEventSource,
    &interfaceCreateAsyncPort,
    &interfaceGetAsyncPort,
};

} // namespace

namespace orvo::platform::iokit {

void* createInterfaceInterface(const std::shared_ptr<Service>& interface)
{
    auto* made = new InterfaceInterface();
    made->ref = {&s_interfaceTable, made};
    made->service = interface;
    made->device = interface->parent.lock();
    if (made->device)
        Registry::shared().deviceUserCreated(*made->device);
    return &made->ref;
}

} // namespace orvo::platform::iokit
