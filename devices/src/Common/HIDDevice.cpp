#include <Dax2/HIDDevice.h>

#include "macOS/HIDDeviceOSImpl.h"

#include <boost/thread/lock_guard.hpp>

namespace Orvo::Dax2 {

using Lock = boost::lock_guard<boost::recursive_mutex>;

HIDDevice::HIDDevice() : HIDDevice(createOSImpl(*this)) {}

HIDDevice::HIDDevice(OSImpl* pOSImpl) : USBDevice(eUSBDeviceType::HID, pOSImpl), m_pHIDImpl(pOSImpl) {}

HIDDevice::~HIDDevice()
{
    // A reader still running would call back into the callback destroyed with this object.
    m_pHIDImpl->unsubscribeFromInputReports();
}

void HIDDevice::subscribeToInputReports(bool onOwnThread)
{
    m_pHIDImpl->subscribeToInputReports(onOwnThread);
}

void HIDDevice::unsubscribeFromInputReports()
{
    m_pHIDImpl->unsubscribeFromInputReports();
}

bool HIDDevice::getInputReport(HIDReport& report)
{
    return m_pHIDImpl->getInputReport(report);
}

bool HIDDevice::getFeatureReport(HIDReport& report)
{
    return m_pHIDImpl->getFeatureReport(report);
}

bool HIDDevice::sendOutputReport(const HIDReport& report)
{
    Lock lock(m_pOSImpl->mutex());
    return m_pHIDImpl->sendOutputReport(report);
}

bool HIDDevice::sendFeatureReport(const HIDReport& report)
{
    Lock lock(m_pOSImpl->mutex());
    return m_pHIDImpl->sendFeatureReport(report);
}

} // namespace Orvo::Dax2
