// The Cocoa side of AsyncEventTargetImpl: the dispatcher that observes the notification and the
// notification object that carries code and destination.
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSThread.h>
#include <Vosk/ClassFactory.h>
#include <objc/message.h>

#include <atomic>
#include <string>
#include <type_traits>

#include "Mirra/AsyncEventTarget.h"

namespace Orvo::Mirra {

namespace {

using Vosk::OBJC::ClassFactory;

// Read by receiveEvent: on the posting thread.
std::atomic<bool> s_bAsyncNSNotificationsInitialized{false};
id s_dispatcher = nil;
NSString* s_notificationName = nil;

// --- ComOrvoAsyncNotification

Class notificationClass();

id initWithCodeAndDest(id self, SEL, unsigned code, unsigned destination)
{
    Vosk::OBJC::setIvarUInt32(self, "theCode", code);
    Vosk::OBJC::setIvarUInt32(self, "theDest", destination);
    return msgSuper<id>(notificationClass(), self, OBJC_SELECTOR("init"));
}

struct NotificationClass {
    Class cls = nullptr;
    ClassFactory factory{cls};

    NotificationClass()
    {
        if (!factory.generateUniqueClass("ComOrvoAsyncNotification", "NSObject"))
            return;
        factory.addMemberVar("theCode", sizeof(uint32_t), 2, "I");
        factory.addMemberVar("theDest", sizeof(uint32_t), 2, "I");
        factory.addMethod(sel("initWithCode:andDest:"), &initWithCodeAndDest);
        factory.doRegister();
    }
};

Class notificationClass()
{
    static NotificationClass s_class;
    return s_class.cls;
}

// --- ComOrvoAsyncNotificationDispatcher

void dispatchEvent(id, SEL, id object)
{
    if (s_bAsyncNSNotificationsInitialized && object)
        AsyncEventTargetImpl::dispatchEvent(Vosk::OBJC::getIvarUInt32(object, "theCode"),
                                            Vosk::OBJC::getIvarUInt32(object, "theDest"));
    objc_release(object);
}

// On the posting thread. The main-thread perform keeps dispatcher and object alive until it ran.
void receiveEvent(id self, SEL, NSNotification* notification)
{
    id object = msg<id>(notification, OBJC_SELECTOR("object"));
    if (!object)
        return;
    if (!s_bAsyncNSNotificationsInitialized) {
        objc_release(object); // handed over by the sender
        return;
    }
    if (NSThread::isMainThread())
        msg<void>(self, OBJC_SELECTOR("dispatchEvent:"), object);
    else
        NSThreadPerformAdditions::performSelectorOnMainThread(self, OBJC_SELECTOR("dispatchEvent:"), object,
                                                              NO);
}

struct DispatcherClass {
    Class cls = nullptr;
    ClassFactory factory{cls};

    DispatcherClass()
    {
        if (!factory.generateUniqueClass("ComOrvoAsyncNotificationDispatcher", "NSObject"))
            return;
        factory.addMethod(sel("receiveEvent:"), &receiveEvent);
        factory.addMethod(sel("dispatchEvent:"), &dispatchEvent);
        factory.doRegister();
    }
};

const DispatcherClass& dispatcherClass()
{
    static DispatcherClass s_class;
    return s_class;
}

// Both classes are built during static initialisation.
[[maybe_unused]] const Class s_notificationClassAtStart = notificationClass();
[[maybe_unused]] const Class s_dispatcherClassAtStart = dispatcherClass().cls;

} // namespace

bool AsyncEventTargetImpl::initPlatform(bool skip)
{
    if (skip)
        return true;
    const DispatcherClass& dispatcher = dispatcherClass();
    s_dispatcher = msg<id>(msg<id>(dispatcher.cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    std::string name = std::string(dispatcher.factory.getClassName()) + "Notification";
    s_notificationName = NSString::alloc()->initWithUTF8String(name.c_str());
    s_bAsyncNSNotificationsInitialized = true;
    NSNotificationCenter::defaultCenter()->addObserver(s_dispatcher, OBJC_SELECTOR("receiveEvent:"),
                                                       s_notificationName, nil);
    return true;
}

void AsyncEventTargetImpl::deInitPlatform()
{
    if (!s_bAsyncNSNotificationsInitialized)
        return;
    s_bAsyncNSNotificationsInitialized = false;
    NSNotificationCenter::defaultCenter()->removeObserver(s_dispatcher);
    objc_release(s_dispatcher);
    objc_release((id)s_notificationName);
    s_dispatcher = nil;
    s_notificationName = nil;
}

} // namespace Orvo::Mirra
