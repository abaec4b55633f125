// NSNotification: name, object.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSNotification.h>

#include <objc/builtin.h>

#include "FoundationRegistration.h"

namespace {

using orvo::foundation::Strong;

struct NSNotificationInstance : NSNotification {
    struct State {
        Strong<NSString> name;
        Strong<objc_object> object;
    } notification;
};

NSNotification* notificationWithName(Class cls, SEL, NSString* name, id object)
{
    auto* notification = static_cast<NSNotificationInstance*>(class_createInstance(cls, 0));
    notification->notification.name.set(name);
    notification->notification.object.set(object);
    return static_cast<NSNotification*>(objc_autorelease(notification));
}
NSString* name(NSNotificationInstance* self, SEL)
{
    return self->notification.name;
}
id object(NSNotificationInstance* self, SEL)
{
    return self->notification.object;
}

} // namespace

namespace orvo::foundation {

void registerNotificationClass()
{
    Class cls =
        objc_registerBuiltinClass("NSNotification", objc_getClass("NSObject"), sizeof(NSNotificationInstance),
                                  objc::constructMember<&NSNotificationInstance::notification>,
                                  objc::destructMember<&NSNotificationInstance::notification>);
    objc::addClassMethod(cls, sel("notificationWithName:object:"), &notificationWithName);
    objc::addMethod(cls, sel("name"), &name);
    objc::addMethod(cls, sel("object"), &object);
}

} // namespace orvo::foundation

Class NSNotification::objcClass()
{
    static const Class s_class = (orvo::foundation::ensureRegistered(), objc_getClass("NSNotification"));
    return s_class;
}
