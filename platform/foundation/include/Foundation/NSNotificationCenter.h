#pragma once
// NSNotificationCenter: observers register for a notification name and/or the object it is about;
// posting a notification sends each matching observer its selector with the notification.
//
// Delivery is synchronous: the post calls the observers on the posting thread, in the order they
// registered, before it returns. The registration does not retain the observer (it removes itself
// before it goes away); for the length of its own call an observer is retained, so one removed and
// released elsewhere meanwhile is not touched afterwards, and one removed before its turn in a post
// in progress is not called. Registering, removing and posting may happen on any thread, also from
// inside an observer's call. A nil name or object in a registration matches any.
#include <Foundation/NSNotification.h>

struct NSNotificationCenter : NSObject {
    static Class objcClass();

    // The process-wide centre; never released.
    static NSNotificationCenter* defaultCenter()
    {
        return msg<NSNotificationCenter*>(objcClass(), OBJC_SELECTOR("defaultCenter"));
    }

    // `selector` takes one argument, the NSNotification. The name is retained, the object is not
    // (it is compared by address).
    void addObserver(id observer, SEL selector, NSString* name, id object)
    {
        msg<void>(this, OBJC_SELECTOR("addObserver:selector:name:object:"), observer, selector, name, object);
    }
    // Every registration of the observer.
    void removeObserver(id observer) { msg<void>(this, OBJC_SELECTOR("removeObserver:"), observer); }
    // The observer's registrations for that name (nil: any) and that object (nil: any).
    void removeObserver(id observer, NSString* name, id object)
    {
        msg<void>(this, OBJC_SELECTOR("removeObserver:name:object:"), observer, name, object);
    }

    // How many registrations the centre holds (for tests that look for observers left behind).
    unsigned long registrationCount()
    {
        return msg<unsigned long>(this, OBJC_SELECTOR("_registrationCount"));
    }

    void postNotification(NSNotification* notification)
    {
        msg<void>(this, OBJC_SELECTOR("postNotification:"), notification);
    }
    void postNotificationName(NSString* name, id object)
    {
        msg<void>(this, OBJC_SELECTOR("postNotificationName:object:"), name, object);
    }
    void postNotificationName(NSString* name, id object, id userInfo)
    {
        msg<void>(this, OBJC_SELECTOR("postNotificationName:object:userInfo:"), name, object, userInfo);
    }
};

// The details a notification carries beside name and object (usually a dictionary), added to
// NSNotification by the centre, as typed sends.
namespace NSNotificationUserInfo {

// Autoreleased; name, object and user info are retained.
NSNotification* notificationWithName(NSString* name, id object, id userInfo);
// Nil for a notification made without user info.
id userInfo(NSNotification* notification);

} // namespace NSNotificationUserInfo
