#include "macOS/OrvoUCDeviceOSImpl.h"

namespace Orvo::Dax2 {

OrvoUCDevice::OSImpl* OrvoUCDevice::createOSImpl()
{
    return new OSImpl();
}

OrvoUCDevice::OSImpl::~OSImpl()
{
    unsubscribeFromPipes();
    closeVendorInterface();
}

void OrvoUCDevice::OSImpl::disconnect()
{
    unsubscribeFromPipes();
    closeVendorInterface();
    releaseServiceAndInterface();
}

// No vendor interface is ever opened here, so there is nothing to stop or close.
void OrvoUCDevice::OSImpl::unsubscribeFromPipes() {}

void OrvoUCDevice::OSImpl::closeVendorInterface() {}

} // namespace Orvo::Dax2
