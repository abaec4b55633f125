#pragma once
// DeviceNotification: the workspace's mount and unmount notifications, passed on to a list of
// listeners.
//
// init creates the one platform listener (OrvoDeviceNotificationListener), which observes the
// shared workspace's notification centre from then on; deInit releases it. A notification arrives
// on the main thread and calls onVolumeChanged of every listener in list order, with the listener
// mutex held; a listener may add or remove listeners from inside its call (the list is read again
// after each call, by position: one that removes itself makes the next one miss that call). The
// list is guarded by deviceNotificationListenerMutex.
#include <mutex>
#include <string>
#include <vector>

#include <objc/runtime.h>

#include <Vosk/ClassFactory.h>

namespace Orvo::Vosk {

// A receiver of device notifications. Not deleted through this type.
class DeviceNotificationListener {
public:
    enum eState : int { eMounted = 0, eUnmounted = 1 };

    virtual void onDeviceChanged(eState) {}
    virtual void onDeviceChangedDetail(eState, const void*) {}
    // A volume was mounted or unmounted; `volumeName` is the name of its folder below "/Volumes/", or
    // the whole path of a mount elsewhere.
    virtual void onVolumeChanged(eState state, const std::string& volumeName) = 0;

protected:
    ~DeviceNotificationListener() = default;
};

extern std::recursive_mutex deviceNotificationListenerMutex;

class DeviceNotification {
public:
    // Creates the platform listener unless started; true when started (also already). False when
    // the platform listener cannot be created.
    static bool init();
    // Releases the platform listener when started.
    static void deInit();
    // Calls onVolumeChanged of every listener, in list order, under the listener mutex.
    static void onVolumeChanged(DeviceNotificationListener::eState state, const std::string& volumeName);

    static bool m_bInit;
    static std::vector<DeviceNotificationListener*> m_collListeners; // not owned

private:
    // The platform side (OrvoDeviceNotificationListener).
    static bool initOS();
    static void deInitOS();
};

// The platform side: an instance of the run-time Cocoa class "ComOrvoCocoaDeviceNotificationListener"
// (a subclass of NSObject, built during static initialisation), which observes the workspace's
// NSWorkspaceDidMountNotification and NSWorkspaceDidUnmountNotification while it lives.
class OrvoDeviceNotificationListener {
public:
    // Builds the class into theClass; the class goes when the factory does, at exit.
    class Factory {
    public:
        Factory();

    private:
        OBJC::ClassFactory m_factory;
    };

    static Class theClass; // null when the class could not be built
    static Factory s_theClassFactory;
    static id s_pNSListener; // the one instance while device notifications are started
};

} // namespace Orvo::Vosk
