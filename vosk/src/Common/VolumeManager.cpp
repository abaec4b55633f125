#include "Vosk/VolumeManager.h"

#include <algorithm>

namespace Orvo::Vosk {

std::recursive_mutex volumeInfoMutex;
std::recursive_mutex listenersMutex;

bool VolumeManager::s_bInit = false;
std::vector<VolumeInfo> VolumeManager::s_collVolumeInfos;
std::vector<VolumeManager::ListenerEntry> VolumeManager::s_collListeners;
DeviceNotificationHelper VolumeManager::s_aDeviceNotificationHelper;

namespace DETAIL {
VolumeCatalogue s_volumeCatalogue = VolumeCatalogue::fileManager();
} // namespace DETAIL

namespace {

bool wants(const VolumeManager::ListenerEntry& entry, const VolumeInfo& info)
{
    return (entry.name.empty() || entry.name == info.name) &&
           (entry.kind == 0 || (entry.kind & info.kind) != 0) &&
           (entry.reference == 0 || entry.reference == info.reference);
}

} // namespace

void DeviceNotificationHelper::onVolumeChanged(eState state, const std::string& volumeName)
{
    const int reference = DETAIL::s_volumeCatalogue.findVolume(volumeName);
    if (state == eMounted && reference != 0)
        VolumeManager::onVolumeChange(eVolumeAdded, {volumeName, 0, reference});
    else if (state == eUnmounted && reference == 0)
        VolumeManager::onVolumeChange(eVolumeRemoved, {volumeName, 0, 0});
}

bool VolumeManager::init()
{
    s_bInit = true;
    {
        std::lock_guard<std::recursive_mutex> lock(volumeInfoMutex);
        rescanInternal();
    }
    if (DeviceNotification::m_bInit) {
        std::lock_guard<std::recursive_mutex> lock(deviceNotificationListenerMutex);
        DeviceNotification::m_collListeners.push_back(&s_aDeviceNotificationHelper);
    }
    return true;
}

void VolumeManager::deInit()
{
    if (!s_bInit)
        return;
    if (DeviceNotification::m_bInit) {
        std::lock_guard<std::recursive_mutex> lock(deviceNotificationListenerMutex);
        auto& listeners = DeviceNotification::m_collListeners;
        auto helper = std::find(listeners.begin(), listeners.end(), &s_aDeviceNotificationHelper);
        if (helper != listeners.end())
            listeners.erase(helper);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(volumeInfoMutex);
        s_collVolumeInfos.clear();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(listenersMutex);
        s_collListeners.clear();
    }
    s_bInit = false;
}

void VolumeManager::onVolumeChange(eVolumeChange change, const VolumeInfo& info)
{
    if (!s_bInit)
        return;
    VolumeInfo volume = info;
    {
        std::lock_guard<std::recursive_mutex> lock(volumeInfoMutex);
        if (change == eVolumeAdded)
            rescanInternal();
        auto entry = std::find_if(s_collVolumeInfos.begin(), s_collVolumeInfos.end(),
                                  [&](const VolumeInfo& listed) { return listed.name == volume.name; });
        if (entry != s_collVolumeInfos.end()) {
            volume.kind = entry->kind;
            volume.reference = entry->reference;
            if (change == eVolumeRemoved)
                s_collVolumeInfos.erase(entry);
        }
    }
    std::lock_guard<std::recursive_mutex> lock(listenersMutex);
    // Last registered first; a listener may change the list, which is read again after each call.
    for (size_t i = s_collListeners.size(); i > 0;) {
        --i;
        if (i >= s_collListeners.size()) {
            i = s_collListeners.size();
            continue;
        }
        const ListenerEntry entry = s_collListeners[i];
        if (wants(entry, volume))
            entry.listener->onVolumeChange(change, volume);
    }
}

void VolumeManager::addListener(const ListenerEntry& entry)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex);
    s_collListeners.push_back(entry);
}

void VolumeManager::removeListener(Listener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex);
    s_collListeners.erase(
        std::remove_if(s_collListeners.begin(), s_collListeners.end(),
                       [&](const ListenerEntry& entry) { return entry.listener == listener; }),
        s_collListeners.end());
}

} // namespace Orvo::Vosk
