#include <Dax2/USBDevice.h>

#include "macOS/USBDeviceOSImpl.h"

#include <boost/thread/lock_guard.hpp>

#include <utility>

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
    m_bAccessRefused = false;
    m_bConnected = m_pOSImpl->connect(handle.service);
    if (!m_bConnected)
        return false;
    // Start from an empty record, so that what a failed read leaves out is empty rather than the
    // previous device's strings.
    USBDeviceInfo info;
    Status status = kStatusSuccess;
    m_pOSImpl->getDeviceInfo(info, status);
    if (status == static_cast<Status>(kIOReturnNotPrivileged)) {
        // The system does not let this process open the device (on Linux: no access to its device
        // node), so every request would fail: it does not count as connected.
        m_bAccessRefused = true;
        m_bConnected = false;
        m_pOSImpl->disconnect();
        return false;
    }
    m_uService = handle.service;
    m_deviceInfo = std::move(info);
    postConnect();
    return true;
}

void USBDevice::disconnect()
{
    Lock lock(m_pOSImpl->mutex());
    m_bAccessRefused = false;
    m_uService = 0;
    m_bConnected = false;
    m_pOSImpl->disconnect();
}

USBDevice::Status USBDevice::controlTransfer(Request& request)
{
    Lock lock(m_pOSImpl->mutex());
    if (m_bInRequestSeries && m_bSeriesTimedOut)
        return static_cast<Status>(kIOReturnNotResponding);
    const Status status = m_pOSImpl->deviceRequest(request);
    if (m_bInRequestSeries && status == static_cast<Status>(kIOReturnTimeout))
        m_bSeriesTimedOut = true;
    return status;
}

void USBDevice::beginRequestSeries()
{
    Lock lock(m_pOSImpl->mutex());
    m_bInRequestSeries = true;
    m_bSeriesTimedOut = false;
}

void USBDevice::endRequestSeries()
{
    Lock lock(m_pOSImpl->mutex());
    m_bInRequestSeries = false;
    m_bSeriesTimedOut = false;
}

bool USBDevice::getDriverVersion(std::string& version) const
{
    return m_pOSImpl->getDriverVersion(version);
}

void USBDevice::postConnect() {}

} // namespace Orvo::Dax2
