#include <Dax2/USBDevice.h>

#include "macOS/USBDeviceOSImpl.h"

#include <boost/thread/lock_guard.hpp>

namespace Orvo::Dax2 {

using Lock = boost::lock_guard<boost::recursive_mutex>;

USBDevice::USBDevice() : USBDevice(eUSBDeviceType::USB, createOSImpl()) {}

USBDevice::USBDevice(eUSBDeviceType type, OSImpl* pOSImpl) : m_pOSImpl(pOSImpl), m_eDeviceType(type) {}

USBDevice::~USBDevice()
{
    destroyOSImpl(m_pOSImpl);
}

bool USBDevice::connect(const USBDeviceOSHandle& handle)
{
    Lock lock(m_pOSImpl->mutex());
    m_bConnected = m_pOSImpl->connect(handle.service);
    if (m_bConnected) {
        m_uService = handle.service;
        // Start from an empty record, so that what a failed read leaves out is empty rather than
        // the previous device's strings.
        m_deviceInfo = USBDeviceInfo();
        m_pOSImpl->getDeviceInfo(m_deviceInfo);
        postConnect();
    }
    return m_bConnected;
}

void USBDevice::disconnect()
{
    Lock lock(m_pOSImpl->mutex());
    m_uService = 0;
    m_bConnected = false;
    m_pOSImpl->disconnect();
}

USBDevice::Status USBDevice::controlTransfer(Request& request)
{
    Lock lock(m_pOSImpl->mutex());
    return m_pOSImpl->deviceRequest(request);
}

bool USBDevice::getDriverVersion(std::string& version) const
{
    return m_pOSImpl->getDriverVersion(version);
}

void USBDevice::postConnect() {}

} // namespace Orvo::Dax2
