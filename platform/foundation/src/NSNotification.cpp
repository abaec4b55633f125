// NSNotification: name, object.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSNotification.h>

#include <objc/builtin.h>

#include "FoundationRegistration.h"

namespace {

using orvo::platform::foundation::Strong;

struct NSNotificationState {
    Strong<NSString> name;
    Strong<objc_object> object;
};

NSNotification* notificationWithName(Class cls, SEL, NSString* name, id object)
{
    auto* notification = static_cast<NSNotification*>(class_createInstance(cls, 0));
    objc::stateOf<NSNotificationState>(notification).name.set(name);
    objc::stateOf<NSNotificationState>(notification).object.set(object);
    return static_cast<NSNotification*>(objc_autorelease(notification));
}
NSString* name(NSNotification* self, SEL)
{
    return objc::stateOf<NSNotificationState>(self).name;
}
id object(NSNotification* self, SEL)
{
    return objc::stateOf<NSNotificationState>(self).object;
}

} // namespace

OBJC_BUILTIN_CLASS(NSNotification, NSObject, NSNotificationState)
{
    objc::addClassMethod(cls, sel("notificationWithName:object:"), &notificationWithName);
    objc::addMethod(cls, sel("name"), &name);
    objc::addMethod(cls, sel("object"), &object);
}
