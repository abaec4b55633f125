// The platform side of device notifications: a Cocoa class built at run time whose one instance
// observes the shared workspace's mount and unmount notifications.
#include "Vosk/DeviceNotification.h"

#include <AppKit/NSWorkspace.h>
#include <CoreFoundation/CFDictionary.h>
#include <objc/message.h>

#include <string>
#include <type_traits>

namespace Orvo::Vosk {

Class OrvoDeviceNotificationListener::theClass = nullptr;
OrvoDeviceNotificationListener::Factory OrvoDeviceNotificationListener::s_theClassFactory;
id OrvoDeviceNotificationListener::s_pNSListener = nil;

namespace {

template <class Imp> void addMethod(OBJC::ClassFactory& factory, SEL selector, Imp imp)
{
    factory.addMethod(selector, reinterpret_cast<IMP>(imp),
                      objc::encodingOf<std::remove_pointer_t<Imp>>().c_str());
}

id listenerInit(id self, SEL cmd)
{
    self = msgSuper<id>(OrvoDeviceNotificationListener::theClass, self, cmd);
    if (self) {
        NSWorkspace* workspace = NSWorkspace::sharedWorkspace();
        NSNotificationCenter* center = workspace->notificationCenter();
        center->addObserver(self, OBJC_SELECTOR("onDeviceDidMount:"), NSWorkspaceDidMountNotification,
                            workspace);
        center->addObserver(self, OBJC_SELECTOR("onDeviceDidUnmount:"), NSWorkspaceDidUnmountNotification,
                            workspace);
    }
    return self;
}

void listenerDealloc(id self, SEL cmd)
{
    NSWorkspace::sharedWorkspace()->notificationCenter()->removeObserver(self);
    msgSuper<void>(OrvoDeviceNotificationListener::theClass, self, cmd);
}

// The volume's folder name below "/Volumes/", or the whole path of a mount elsewhere. A
// notification without a device path is not passed on.
void passOn(NSNotification* notification, DeviceNotificationListener::eState state)
{
    std::string path;
    bool hasPath = false;
    void* pool = objc_autoreleasePoolPush();
    auto userInfo = (CFDictionaryRef)NSNotificationUserInfo::userInfo(notification);
    CFTypeRef devicePath = userInfo ? CFDictionaryGetValue(userInfo, CFSTR("NSDevicePath")) : nullptr;
    if (devicePath && CFGetTypeID(devicePath) == CFStringGetTypeID()) {
        if (const char* utf8 = ((NSString*)devicePath)->UTF8String()) {
            path = utf8;
            hasPath = true;
        }
    }
    objc_autoreleasePoolPop(pool);
    if (!hasPath)
        return;
    if (path.size() > 8 && path.compare(0, 9, "/Volumes/") == 0)
        path.erase(0, 9);
    DeviceNotification::onVolumeChanged(state, path);
}

void onDeviceDidMount(id, SEL, NSNotification* notification)
{
    passOn(notification, DeviceNotificationListener::eMounted);
}

void onDeviceDidUnmount(id, SEL, NSNotification* notification)
{
    passOn(notification, DeviceNotificationListener::eUnmounted);
}

} // namespace

OrvoDeviceNotificationListener::Factory::Factory() : m_factory(theClass)
{
    if (!m_factory.generateUniqueClass("ComOrvoCocoaDeviceNotificationListener", "NSObject"))
        return;
    addMethod(m_factory, sel("init"), &listenerInit);
    addMethod(m_factory, sel("dealloc"), &listenerDealloc);
    addMethod(m_factory, sel("onDeviceDidMount:"), &onDeviceDidMount);
    addMethod(m_factory, sel("onDeviceDidUnmount:"), &onDeviceDidUnmount);
    m_factory.doRegister();
}

bool DeviceNotification::initOS()
{
    Class cls = OrvoDeviceNotificationListener::theClass;
    OrvoDeviceNotificationListener::s_pNSListener =
        msg<id>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    return OrvoDeviceNotificationListener::s_pNSListener != nil;
}

void DeviceNotification::deInitOS()
{
    objc_release(OrvoDeviceNotificationListener::s_pNSListener);
    OrvoDeviceNotificationListener::s_pNSListener = nil;
}

} // namespace Orvo::Vosk
