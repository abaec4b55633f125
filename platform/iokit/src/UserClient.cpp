// Connections to the user clients of driver services (IOServiceOpen and the IOConnect calls of
// IOKitLib.h) over the USB back-end.
#include <IOKit/IOKitLib.h>

#include "Registry.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using orvo::platform::iokit::Object;
using orvo::platform::iokit::Registry;
using orvo::platform::iokit::Service;
namespace usb = orvo::platform::usb;

namespace {

struct Connection;
usb::UsbBackend* backendOf(const Connection& connection);

struct Connection final : Object {
    const char* className() const override { return "IOUserClient"; }
    // A connection whose last reference goes without IOServiceClose is closed all the same.
    ~Connection() override { close(); }
    void close()
    {
        if (closed)
            return;
        closed = true;
        if (usb::UsbBackend* backend = backendOf(*this))
            backend->closeUserClient(client);
    }

    std::shared_ptr<Service> service;
    usb::UserClientId client = 0;
    uint64_t generation = 0; // the back-end installation that opened it
    bool closed = false;
    std::vector<std::pair<uint32_t, void*>> mappings;
};

std::shared_ptr<Connection> connectionFor(io_connect_t connect)
{
    return Registry::shared().lookupAs<Connection>(connect);
}

// The back-end that serves the connection, or null when it was replaced since.
usb::UsbBackend* backendOf(const Connection& connection)
{
    Registry& registry = Registry::shared();
    return registry.generation() == connection.generation ? registry.backend() : nullptr;
}

} // namespace

kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, uint32_t type,
                            io_connect_t* connect)
{
    if (!connect)
        return kIOReturnBadArgument;
    *connect = IO_OBJECT_NULL;
    Registry& registry = Registry::shared();
    registry.pump();
    std::shared_ptr<Service> found = registry.lookupAs<Service>(service);
    if (!found || owningTask != mach_task_self())
        return kIOReturnBadArgument;
    if (found->kind != Service::Kind::DriverService)
        return kIOReturnUnsupported;
    usb::UsbBackend* backend = registry.backendFor(*found);
    if (!backend)
        return kIOReturnNoDevice;
    usb::UserClientId client = 0;
    const IOReturn opened = backend->openUserClient(found->device.id, type, client);
    if (opened != kIOReturnSuccess)
        return opened;
    auto connection = std::make_shared<Connection>();
    connection->service = std::move(found);
    connection->client = client;
    connection->generation = connection->service->generation;
    *connect = registry.handOut(connection);
    return kIOReturnSuccess;
}

kern_return_t IOServiceClose(io_connect_t connect)
{
    std::shared_ptr<Connection> connection = connectionFor(connect);
    if (!connection)
        return kIOReturnBadArgument;
    connection->close();
    Registry::shared().forget(connect);
    return kIOReturnSuccess;
}

kern_return_t IOConnectCallMethod(io_connect_t connection, uint32_t selector, const uint64_t* input,
                                  uint32_t inputCnt, const void* inputStruct, size_t inputStructCnt,
                                  uint64_t* output, uint32_t* outputCnt, void* outputStruct,
                                  size_t* outputStructCnt)
{
    const uint32_t scalarCapacity = outputCnt ? *outputCnt : 0;
    const size_t structCapacity = outputStructCnt ? *outputStructCnt : 0;
    if (outputCnt)
        *outputCnt = 0;
    if (outputStructCnt)
        *outputStructCnt = 0;
    std::shared_ptr<Connection> found = connectionFor(connection);
    if (!found || (!input && inputCnt > 0) || (!inputStruct && inputStructCnt > 0) ||
        (!output && scalarCapacity > 0) || (!outputStruct && structCapacity > 0))
        return kIOReturnBadArgument;
    Registry::shared().pump();
    usb::UsbBackend* backend = backendOf(*found);
    if (!backend)
        return kIOReturnNoDevice;

    usb::UserClientCall call;
    call.selector = selector;
    call.scalarInput.assign(input, input + inputCnt);
    const auto* structBytes = static_cast<const uint8_t*>(inputStruct);
    call.structInput.assign(structBytes, structBytes + inputStructCnt);
    call.scalarOutputCapacity = scalarCapacity;
    call.structOutputCapacity = structCapacity;
    usb::UserClientReply reply;
    const IOReturn status = backend->callUserClient(found->client, call, reply);
    if (status != kIOReturnSuccess)
        return status;
    if (reply.scalarOutput.size() > scalarCapacity || reply.structOutput.size() > structCapacity)
        return kIOReturnNoSpace;
    std::copy(reply.scalarOutput.begin(), reply.scalarOutput.end(), output);
    if (!reply.structOutput.empty())
        std::memcpy(outputStruct, reply.structOutput.data(), reply.structOutput.size());
    if (outputCnt)
        *outputCnt = static_cast<uint32_t>(reply.scalarOutput.size());
    if (outputStructCnt)
        *outputStructCnt = reply.structOutput.size();
    return kIOReturnSuccess;
}

kern_return_t IOConnectCallStructMethod(io_connect_t connection, uint32_t selector, const void* inputStruct,
                                        size_t inputStructCnt, void* outputStruct, size_t* outputStructCnt)
{
    return IOConnectCallMethod(connection, selector, nullptr, 0, inputStruct, inputStructCnt, nullptr,
                               nullptr, outputStruct, outputStructCnt);
}

kern_return_t IOConnectCallScalarMethod(io_connect_t connection, uint32_t selector, const uint64_t* input,
                                        uint32_t inputCnt, uint64_t* output, uint32_t* outputCnt)
{
    return IOConnectCallMethod(connection, selector, input, inputCnt, nullptr, 0, output, outputCnt, nullptr,
                               nullptr);
}

kern_return_t IOConnectMapMemory(io_connect_t connect, uint32_t memoryType, task_port_t intoTask,
                                 mach_vm_address_t* atAddress, mach_vm_size_t* ofSize, IOOptionBits options)
{
    std::shared_ptr<Connection> connection = connectionFor(connect);
    if (!connection || !atAddress || !ofSize || intoTask != mach_task_self())
        return kIOReturnBadArgument;
    if (!(options & kIOMapAnywhere))
        return kIOReturnUnsupported;
    Registry::shared().pump();
    usb::UsbBackend* backend = backendOf(*connection);
    if (!backend)
        return kIOReturnNoDevice;
    void* address = nullptr;
    uint64_t size = 0;
    const IOReturn mapped = backend->mapUserClientMemory(connection->client, memoryType, address, size);
    if (mapped != kIOReturnSuccess)
        return mapped;
    connection->mappings.emplace_back(memoryType, address);
    *atAddress = reinterpret_cast<mach_vm_address_t>(address);
    *ofSize = size;
    return kIOReturnSuccess;
}

kern_return_t IOConnectUnmapMemory(io_connect_t connect, uint32_t memoryType, task_port_t fromTask,
                                   mach_vm_address_t atAddress)
{
    std::shared_ptr<Connection> connection = connectionFor(connect);
    if (!connection || fromTask != mach_task_self())
        return kIOReturnBadArgument;
    auto& mappings = connection->mappings;
    auto found = std::find(mappings.begin(), mappings.end(),
                           std::make_pair(memoryType, reinterpret_cast<void*>(atAddress)));
    if (found == mappings.end())
        return kIOReturnBadArgument;
    mappings.erase(found);
    if (usb::UsbBackend* backend = backendOf(*connection))
        return backend->unmapUserClientMemory(connection->client, memoryType,
                                              reinterpret_cast<void*>(atAddress));
    return kIOReturnSuccess;
}
