#include <Dax2/AudioDevice.h>

#include <Dax2/USBDeviceDB.h>

#include <algorithm>

namespace Orvo::Dax2 {

AudioDevice::AudioDevice()
{
    m_factory.setCallbacks([this](const USBDeviceOSHandle& handle,
                                  const USBDeviceFilter& filter) { onDeviceAdded(handle, filter); },
                           [this](const USBDeviceOSHandle& handle, const USBDeviceFilter& filter) {
                               onDeviceRemoved(handle, filter);
                           });
}

AudioDevice::~AudioDevice()
{
    m_factory.deInit();
    if (m_pDevice) {
        if (m_pDevice->isConnected())
            m_pDevice->disconnect();
        delete m_pDevice;
    }
}

bool AudioDevice::initWithDeviceFilter(const USBDeviceFilter& filter)
{
    m_filter = filter;
    m_pDevice = USBDeviceDB::createDeviceFor(filter);
    return m_pDevice != nullptr;
}

bool AudioDevice::connect(std::function<void()> callback)
{
    if (!m_pDevice)
        return false;
    m_statusCallback = std::move(callback);
    m_refusedServices.clear(); // the watch reports the devices present anew
    m_waitingServices.clear();
    m_factory.initWithDeviceFilter(m_filter, true);
    return m_pDevice->isConnected();
}

void AudioDevice::disconnect()
{
    m_factory.deInit();
    m_refusedServices.clear();
    m_waitingServices.clear();
    if (m_pDevice && m_pDevice->isConnected())
        m_pDevice->disconnect();
}

bool AudioDevice::isConnected() const
{
    return m_pDevice && m_pDevice->isConnected();
}

bool AudioDevice::isAccessRefused() const
{
    return !isConnected() && !m_refusedServices.empty();
}

void AudioDevice::setAccessRefusedCallback(USBDeviceFactory::Callback callback)
{
    m_accessRefusedCallback = std::move(callback);
}

const USBDeviceInfo& AudioDevice::getDeviceInfo() const
{
    return m_pDevice->getDeviceInfo();
}

void AudioDevice::onDeviceAdded(const USBDeviceOSHandle& handle, const USBDeviceFilter& filter)
{
    if (!m_pDevice)
        return;
    if (m_pDevice->isConnected()) {
        // Ignored while one is connected, but remembered: it is connected when that one goes.
        if (handle.service != m_pDevice->getService() &&
            std::find(m_waitingServices.begin(), m_waitingServices.end(), handle.service) ==
                m_waitingServices.end())
            m_waitingServices.push_back(handle.service);
        return;
    }
    const bool wasRefused = isAccessRefused();
    if (m_pDevice->connect(handle)) {
        if (m_statusCallback)
            m_statusCallback();
        return;
    }
    if (!m_pDevice->isAccessRefused())
        return;
    m_refusedServices.push_back(handle.service);
    if (m_accessRefusedCallback)
        m_accessRefusedCallback(handle, filter);
    if (!wasRefused && m_statusCallback)
        m_statusCallback();
}

void AudioDevice::onDeviceRemoved(const USBDeviceOSHandle& handle, const USBDeviceFilter& filter)
{
    const auto waiting = std::find(m_waitingServices.begin(), m_waitingServices.end(), handle.service);
    if (waiting != m_waitingServices.end()) {
        m_waitingServices.erase(waiting);
        return;
    }
    const auto refused = std::find(m_refusedServices.begin(), m_refusedServices.end(), handle.service);
    if (refused != m_refusedServices.end()) {
        const bool wasRefused = isAccessRefused();
        m_refusedServices.erase(refused);
        if (wasRefused && !isAccessRefused() && m_statusCallback)
            m_statusCallback();
        return;
    }
    if (!m_pDevice || !m_pDevice->isConnected() || m_pDevice->getService() != handle.service)
        return;
    m_pDevice->disconnect();
    if (m_statusCallback)
        m_statusCallback();
    // One that arrived while this one was connected and is still there takes its place, the
    // earliest first.
    while (!m_waitingServices.empty() && m_pDevice && !m_pDevice->isConnected()) {
        const USBDeviceOSHandle next{m_waitingServices.front()};
        m_waitingServices.erase(m_waitingServices.begin());
        onDeviceAdded(next, filter);
    }
}

} // namespace Orvo::Dax2
