#include <OrvoPlatform/UsbBackend.h>

#include "Registry.h"

namespace orvo::platform::usb {

IOReturn UsbBackend::willCreatePlugIn(DeviceId /*device*/)
{
    return kIOReturnSuccess;
}

int32_t UsbBackend::willQueryInterface(DeviceId /*device*/)
{
    return 0;
}

IOReturn UsbBackend::interfaces(DeviceId /*device*/, std::vector<InterfaceDescription>& interfaces)
{
    interfaces.clear();
    return kIOReturnSuccess;
}

IOReturn UsbBackend::claimInterface(DeviceId /*device*/, uint8_t /*interfaceNumber*/)
{
    return kIOReturnUnsupported;
}

void UsbBackend::releaseInterface(DeviceId /*device*/, uint8_t /*interfaceNumber*/) {}

IOReturn UsbBackend::pipeTransfer(DeviceId /*device*/, uint8_t /*interfaceNumber*/, uint8_t /*endpoint*/,
                                  uint8_t /*transferType*/, void* /*data*/, uint32_t /*length*/,
                                  uint32_t /*timeoutMs*/, uint32_t& bytesDone)
{
    bytesDone = 0;
    return kIOReturnUnsupported;
}

IOReturn UsbBackend::submitPipeTransfer(DeviceId /*device*/, uint8_t /*interfaceNumber*/,
                                        uint8_t /*endpoint*/, uint8_t /*transferType*/,
                                        TransferId /*transfer*/, uint32_t /*length*/,
                                        const uint8_t* /*outData*/)
{
    return kIOReturnUnsupported;
}

void UsbBackend::abortPipe(DeviceId /*device*/, uint8_t /*interfaceNumber*/, uint8_t /*endpoint*/) {}

IOReturn UsbBackend::hidOpen(DeviceId /*device*/)
{
    return kIOReturnUnsupported;
}

void UsbBackend::hidClose(DeviceId /*device*/) {}

IOReturn UsbBackend::hidGetReport(DeviceId /*device*/, HidReportType /*type*/, uint32_t /*reportId*/,
                                  uint8_t* /*buffer*/, uint32_t& length)
{
    length = 0;
    return kIOReturnUnsupported;
}

IOReturn UsbBackend::hidSetReport(DeviceId /*device*/, HidReportType /*type*/, uint32_t /*reportId*/,
                                  const uint8_t* /*data*/, uint32_t /*length*/)
{
    return kIOReturnUnsupported;
}

IOReturn UsbBackend::openUserClient(DeviceId /*service*/, uint32_t /*type*/, UserClientId& client)
{
    client = 0;
    return kIOReturnUnsupported;
}

void UsbBackend::closeUserClient(UserClientId /*client*/) {}

IOReturn UsbBackend::callUserClient(UserClientId /*client*/, const UserClientCall& /*call*/,
                                    UserClientReply& /*reply*/)
{
    return kIOReturnUnsupported;
}

IOReturn UsbBackend::mapUserClientMemory(UserClientId /*client*/, uint32_t /*memoryType*/, void*& address,
                                         uint64_t& size)
{
    address = nullptr;
    size = 0;
    return kIOReturnUnsupported;
}

IOReturn UsbBackend::unmapUserClientMemory(UserClientId /*client*/, uint32_t /*memoryType*/,
                                           void* /*address*/)
{
    return kIOReturnUnsupported;
}

IOReturn installBackend(std::unique_ptr<UsbBackend> backend)
{
    return iokit::Registry::shared().install(std::move(backend));
}

UsbBackend* installedBackend()
{
    return iokit::Registry::shared().backend();
}

} // namespace orvo::platform::usb
