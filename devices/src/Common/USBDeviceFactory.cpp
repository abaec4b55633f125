#include <Dax2/USBDeviceFactory.h>

#include "macOS/USBDeviceFactoryOSImpl.h"

namespace Orvo::Dax2 {

USBDeviceFactory::USBDeviceFactory() : m_pOSImpl(createOSImpl(*this)) {}

USBDeviceFactory::~USBDeviceFactory()
{
    destroyOSImpl(m_pOSImpl);
}

void USBDeviceFactory::setCallbacks(Callback added, Callback removed)
{
    m_added = std::move(added);
    m_removed = std::move(removed);
}

bool USBDeviceFactory::initWithDeviceFilter(const USBDeviceFilter& filter, bool keepWatching)
{
    if (filter.className.empty())
        return false;
    if (m_bInitialised)
        deInit();
    m_bInitialised = m_pOSImpl->initWithDeviceFilter(filter);
    if (!keepWatching)
        m_pOSImpl->deInit();
    return m_bInitialised;
}

void USBDeviceFactory::deInit()
{
    m_bInitialised = false;
    m_pOSImpl->deInit();
}

} // namespace Orvo::Dax2
