#include "Vosk/DeviceNotification.h"

namespace Orvo::Vosk {

std::recursive_mutex deviceNotificationListenerMutex;

bool DeviceNotification::m_bInit = false;
std::vector<DeviceNotificationListener*> DeviceNotification::m_collListeners;

bool DeviceNotification::init()
{
    if (m_bInit)
        return true;
    m_bInit = initOS();
    return m_bInit;
}

void DeviceNotification::deInit()
{
    if (!m_bInit)
        return;
    deInitOS();
    m_bInit = false;
}

void DeviceNotification::onVolumeChanged(DeviceNotificationListener::eState state,
                                         const std::string& volumeName)
{
    std::lock_guard<std::recursive_mutex> lock(deviceNotificationListenerMutex);
    for (size_t i = 0; i < m_collListeners.size(); ++i)
        m_collListeners[i]->onVolumeChanged(state, volumeName);
}

} // namespace Orvo::Vosk
