#pragma once
// VolumeManager: the list of mounted volumes with their kinds, kept current through the device
// notifications, and the listeners of volume changes.
//
// init builds the list and, when device notifications are started, joins their listeners (through
// s_aDeviceNotificationHelper); deInit leaves them and empties both lists. A mount or unmount
// arrives on the main thread: the list is updated under volumeInfoMutex, which is then released,
// and the volume listeners are called, last registered first, with only listenersMutex held, so a
// listener may call back into the volume manager.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <Vosk/DeviceNotification.h>

namespace Orvo::Vosk {

struct VolumeInfo {
    enum eKind : int {
        eLocalDisk = 1,
        eOpticalDisc = 2,
        eNetworkVolume = 16,
        eAudioCD = 32,
        eHomeFolder = 64,
    };

    std::string name;  // the volume's name; for the home folder its colon path without the trailing ':'
    int kind = 0;      // an eKind; 0 when not known
    int reference = 0; // the File Manager's volume reference number (16 bits); 0 for none
};

enum eVolumeChange : int { eVolumeAdded = 0, eVolumeRemoved = 1 };

// Passes mounts and unmounts that the File Manager confirms on to the volume manager.
class DeviceNotificationHelper : public DeviceNotificationListener {
public:
    // A mount of a volume that the File Manager lists is an addition; an unmount of one that it no
    // longer lists is a removal; anything else changes nothing.
    void onVolumeChanged(eState state, const std::string& volumeName) override;
};

extern std::recursive_mutex volumeInfoMutex;
extern std::recursive_mutex listenersMutex;

class VolumeManager {
public:
    // A receiver of volume changes. Not deleted through this type.
    class Listener {
    public:
        virtual void onVolumeChange(eVolumeChange change, const VolumeInfo& info) = 0;

    protected:
        ~Listener() = default;
    };

    // A listener with the volumes it wants to hear of: those whose name equals `name` (empty: any),
    // whose kind shares a bit with `kind` (0: any) and whose reference equals `reference` (0: any).
    struct ListenerEntry {
        std::string name;
        int kind = 0;
        int reference = 0;
        Listener* listener = nullptr; // not owned
    };

    // Marks the manager started, builds the list and joins the device-notification listeners when
    // they are started. Always true.
    static bool init();
    // When started: leaves the device-notification listeners, empties the volume and listener lists
    // and marks the manager stopped.
    static void deInit();

    // Rebuilds s_collVolumeInfos: the user's home folder first, then the mounted file systems the
    // File Manager names as volumes. The caller holds volumeInfoMutex. True when the list is not
    // empty.
    static bool rescanInternal();
    // Updates the list (an addition rescans first; a removal drops the entry of that name) and calls
    // the listeners that want the volume, with the entry's kind and reference where the list holds
    // the name. Nothing when not started.
    static void onVolumeChange(eVolumeChange change, const VolumeInfo& info);

    // Adds a listener entry; removes every entry of a listener. deInit empties the list.
    static void addListener(const ListenerEntry& entry);
    static void removeListener(Listener* listener);

    static bool s_bInit;
    static std::vector<VolumeInfo> s_collVolumeInfos;  // guarded by volumeInfoMutex
    static std::vector<ListenerEntry> s_collListeners; // guarded by listenersMutex
    static DeviceNotificationHelper s_aDeviceNotificationHelper;
};

namespace DETAIL {

// How the volume manager reaches the File Manager; tests replace the functions.
struct VolumeCatalogue {
    // The reference of the first mounted volume with a non-zero reference whose name equals `name`
    // byte for byte (UTF-8), from the File Manager's volume walk; 0 when there is none.
    std::function<int(const std::string& name)> findVolume;
    // The colon path of an absolute POSIX path (FileName::POSIX2HFSPath).
    std::function<std::string(const std::string& posixPath)> colonPathOf;

    // The File Manager's answers.
    static VolumeCatalogue fileManager();
};

extern VolumeCatalogue s_volumeCatalogue;

} // namespace DETAIL

} // namespace Orvo::Vosk
