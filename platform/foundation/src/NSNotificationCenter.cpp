// NSNotificationCenter: a list of registrations under one lock; a post picks the matching ones
// under the lock and calls them outside it, checking before each call that the registration is
// still there. NSNotification's user info lives in a subclass that holds name, object and details.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSNotificationCenter.h>

#include <objc/builtin.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// --- Notifications with user info

struct UserInfoNotificationClass {
    Class cls = nullptr;
    Ivar name = nullptr;
    Ivar object = nullptr;
    Ivar userInfo = nullptr;
};

const UserInfoNotificationClass& userInfoNotificationClass();

id ivarOf(id self, Ivar ivar)
{
    return object_getIvar(self, ivar);
}

NSString* userInfoName(id self, SEL)
{
    return (NSString*)ivarOf(self, userInfoNotificationClass().name);
}
id userInfoObject(id self, SEL)
{
    return ivarOf(self, userInfoNotificationClass().object);
}
id userInfoUserInfo(id self, SEL)
{
    return ivarOf(self, userInfoNotificationClass().userInfo);
}
void userInfoDealloc(id self, SEL op)
{
    const UserInfoNotificationClass& info = userInfoNotificationClass();
    for (Ivar ivar : {info.name, info.object, info.userInfo})
        objc_release(ivarOf(self, ivar));
    msgSuper<void>(info.cls, self, op);
}

id noUserInfo(id, SEL)
{
    return nil;
}

// A subclass of NSNotification that keeps all three fields itself (retained).
const UserInfoNotificationClass& userInfoNotificationClass()
{
    static const UserInfoNotificationClass s_class = [] {
        UserInfoNotificationClass info;
        info.cls = objc_allocateClassPair(NSNotification::objcClass(), "NSUserInfoNotification", 0);
        for (const char* name : {"name", "object", "userInfo"})
            class_addIvar(info.cls, name, sizeof(id), 3, "@");
        objc::addMethod(info.cls, sel("name"), &userInfoName);
        objc::addMethod(info.cls, sel("object"), &userInfoObject);
        objc::addMethod(info.cls, sel("userInfo"), &userInfoUserInfo);
        objc::addMethod(info.cls, sel("dealloc"), &userInfoDealloc);
        objc_registerClassPair(info.cls);
        info.name = class_getInstanceVariable(info.cls, "name");
        info.object = class_getInstanceVariable(info.cls, "object");
        info.userInfo = class_getInstanceVariable(info.cls, "userInfo");
        return info;
    }();
    return s_class;
}

NSNotification* notificationWithNameObjectUserInfo(Class, SEL, NSString* name, id object, id userInfo)
{
    if (!userInfo)
        return NSNotification::notificationWithName(name, object);
    const UserInfoNotificationClass& info = userInfoNotificationClass();
    id notification = class_createInstance(info.cls, 0);
    object_setIvar(notification, info.name, objc_retain((id)name));
    object_setIvar(notification, info.object, objc_retain(object));
    object_setIvar(notification, info.userInfo, objc_retain(userInfo));
    return static_cast<NSNotification*>(objc_autorelease(notification));
}

// --- The centre

struct Registration {
    uint64_t serial = 0; // ascending in the list: the order of registration
    id observer = nil;   // not retained
    SEL selector = nullptr;
    NSString* name = nil; // retained; nil matches any name
    id object = nil;      // not retained; nil matches any object
};

struct NSNotificationCenterState {
    std::mutex mutex;
    std::vector<Registration> registrations;
    uint64_t nextSerial = 1;

    ~NSNotificationCenterState()
    {
        for (Registration& registration : registrations)
            objc_release((id)registration.name);
    }
};

bool sameName(NSString* a, NSString* b)
{
    return a == b || (a && b && a->isEqualToString(b));
}

NSNotificationCenter* defaultCenter(Class cls, SEL)
{
    static NSNotificationCenter* const s_center =
        static_cast<NSNotificationCenter*>(class_createInstance(cls, 0));
    return s_center;
}

void addObserver(NSNotificationCenter* self, SEL, id observer, SEL selector, NSString* name, id object)
{
    if (!observer || !selector)
        return;
    auto& state = objc::stateOf<NSNotificationCenterState>(self);
    std::lock_guard<std::mutex> lock(state.mutex);
    state.registrations.push_back(
        Registration{state.nextSerial++, observer, selector, (NSString*)objc_retain((id)name), object});
}

unsigned long registrationCount(NSNotificationCenter* self, SEL)
{
    auto& state = objc::stateOf<NSNotificationCenterState>(self);
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.registrations.size();
}

template <class Predicate> void removeWhere(NSNotificationCenter* self, Predicate matches)
{
    std::vector<NSString*> names;
    {
        auto& state = objc::stateOf<NSNotificationCenterState>(self);
        std::lock_guard<std::mutex> lock(state.mutex);
        auto removed = std::stable_partition(state.registrations.begin(), state.registrations.end(),
                                             [&](const Registration& r) { return !matches(r); });
        for (auto it = removed; it != state.registrations.end(); ++it)
            names.push_back(it->name);
        state.registrations.erase(removed, state.registrations.end());
    }
    for (NSString* name : names)
        objc_release((id)name);
}

void removeObserver(NSNotificationCenter* self, SEL, id observer)
{
    removeWhere(self, [observer](const Registration& r) { return r.observer == observer; });
}

void removeObserverNameObject(NSNotificationCenter* self, SEL, id observer, NSString* name, id object)
{
    removeWhere(self, [&](const Registration& r) {
        return r.observer == observer && (!name || sameName(r.name, name)) && (!object || r.object == object);
    });
}

void postNotification(NSNotificationCenter* self, SEL, NSNotification* notification)
{
    if (!notification)
        return;
    NSString* name = notification->name();
    id object = notification->object();
    auto& state = objc::stateOf<NSNotificationCenterState>(self);

    std::vector<uint64_t> due;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        for (const Registration& r : state.registrations)
            if ((!r.name || sameName(r.name, name)) && (!r.object || r.object == object))
                due.push_back(r.serial);
    }
    for (uint64_t serial : due) {
        id observer = nil;
        SEL selector = nullptr;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            auto it = std::lower_bound(state.registrations.begin(), state.registrations.end(), serial,
                                       [](const Registration& r, uint64_t s) { return r.serial < s; });
            if (it == state.registrations.end() || it->serial != serial)
                continue; // removed meanwhile
            observer = objc_retain(it->observer);
            selector = it->selector;
        }
        msg<void>(observer, selector, notification);
        objc_release(observer);
    }
}

void postNotificationNameObjectUserInfo(NSNotificationCenter* self, SEL, NSString* name, id object,
                                        id userInfo)
{
    // The notification is made in a pool of its own, so that posting needs no pool of the caller's.
    void* pool = objc_autoreleasePoolPush();
    id notification = objc_retain((id)NSNotificationUserInfo::notificationWithName(name, object, userInfo));
    objc_autoreleasePoolPop(pool);
    self->postNotification(static_cast<NSNotification*>(notification));
    objc_release(notification);
}

void postNotificationNameObject(NSNotificationCenter* self, SEL op, NSString* name, id object)
{
    postNotificationNameObjectUserInfo(self, op, name, object, nil);
}

void registerNotificationCenter()
{
    orvo::platform::foundation::ensureRegistered();
    Class notification = NSNotification::objcClass();
    objc::addClassMethod(notification, sel("notificationWithName:object:userInfo:"),
                         &notificationWithNameObjectUserInfo);
    objc::addMethod(notification, sel("userInfo"), &noUserInfo);
    userInfoNotificationClass();
}

void ensureCenterRegistered()
{
    static const bool s_registered = (registerNotificationCenter(), true);
    (void)s_registered;
}

OBJC_BUILTIN_INITIALIZER void registerNotificationCenterEarly()
{
    ensureCenterRegistered();
}

} // namespace

OBJC_BUILTIN_CLASS(NSNotificationCenter, NSObject, NSNotificationCenterState)
{
    objc::addClassMethod(cls, sel("defaultCenter"), &defaultCenter);
    objc::addMethod(cls, sel("addObserver:selector:name:object:"), &addObserver);
    objc::addMethod(cls, sel("removeObserver:"), &removeObserver);
    objc::addMethod(cls, sel("removeObserver:name:object:"), &removeObserverNameObject);
    objc::addMethod(cls, sel("postNotification:"), &postNotification);
    objc::addMethod(cls, sel("_registrationCount"), &registrationCount);
    objc::addMethod(cls, sel("postNotificationName:object:"), &postNotificationNameObject);
    objc::addMethod(cls, sel("postNotificationName:object:userInfo:"), &postNotificationNameObjectUserInfo);
}

namespace NSNotificationUserInfo {

NSNotification* notificationWithName(NSString* name, id object, id userInfo)
{
    ensureCenterRegistered();
    return msg<NSNotification*>(NSNotification::objcClass(),
                                OBJC_SELECTOR("notificationWithName:object:userInfo:"), name, object,
                                userInfo);
}

id userInfo(NSNotification* notification)
{
    ensureCenterRegistered();
    return msg<id>(notification, OBJC_SELECTOR("userInfo"));
}

} // namespace NSNotificationUserInfo
