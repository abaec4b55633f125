#pragma once
// Names of registry keys and of matching notifications.

// The class key of a matching dictionary: a CFString with the class name of the services wanted.
#define kIOProviderClassKey "IOProviderClass"

// Notification types of IOServiceAddMatchingNotification. First match and matched both report
// services as they arrive; terminate reports them as they go away.
#define kIOFirstMatchNotification "IOServiceFirstMatch"
#define kIOMatchedNotification "IOServiceMatched"
#define kIOTerminatedNotification "IOServiceTerminate"

// The registry plane of services, the only plane there is.
#define kIOServicePlane "IOService"

// Options of IORegistryEntrySearchCFProperty: search beyond the entry itself, through its children
// or, with kIORegistryIterateParents, through its parents.
enum : uint32_t { kIORegistryIterateRecursively = 0x00000001, kIORegistryIterateParents = 0x00000002 };
