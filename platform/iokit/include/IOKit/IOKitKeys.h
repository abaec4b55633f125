#pragma once
// Names of registry keys and of matching notifications.

// The class key of a matching dictionary: a CFString with the class name of the services wanted.
#define kIOProviderClassKey "IOProviderClass"

// Notification types of IOServiceAddMatchingNotification. First match and matched both report
// services as they arrive; terminate reports them as they go away.
#define kIOFirstMatchNotification "IOServiceFirstMatch"
#define kIOMatchedNotification "IOServiceMatched"
#define kIOTerminatedNotification "IOServiceTerminate"
