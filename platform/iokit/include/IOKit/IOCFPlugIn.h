#pragma once
// Plug-in interfaces for services: the first step to a service's user-space interface (such as
// the USB device and interface interfaces of IOKit/usb/IOUSBLib.h).
//
//   IOCFPlugInInterface** plugIn; SInt32 score;
//   IOCreatePlugInInterfaceForService(service, kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID,
//                                     &plugIn, &score);
//   (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID), (LPVOID*)&device);
//   (*plugIn)->Release(plugIn);
//
// The objects are reference-counted (AddRef, Release); each holds on to its service, not to the
// caller's handle, so the handle may be released while they live. Main thread only.
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CFUUID.h>
#include <IOKit/IOKitLib.h>

// C244E858-109C-11D4-91D4-0050E4C6426F
#define kIOCFPlugInInterfaceID                                                                               \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0xC2, 0x44, 0xE8, 0x58, 0x10, 0x9C, 0x11, 0xD4, 0x91, 0xD4,      \
                                   0x00, 0x50, 0xE4, 0xC6, 0x42, 0x6F)

struct IOCFPlugInInterface {
    IUNKNOWN_C_GUTS;
    UInt16 version;
    UInt16 revision;
};

// Creates the plug-in of type `pluginType` for the service, answering `interfaceType`
// (kIOCFPlugInInterfaceID), with one reference for the caller. The plug-in types there are
// kIOUSBDeviceUserClientTypeID for a USB device service and kIOUSBInterfaceUserClientTypeID for a
// USB interface service (IOKit/usb/IOUSBLib.h). `theScore` may be null; it receives 0.
// kIOReturnBadArgument for a handle that is no service or a null result pointer;
// kIOReturnUnsupported for another type, or one that does not fit the service; kIOReturnNoDevice
// for a service that has gone away; or whatever the USB back-end answers when it refuses.
kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType,
                                                CFUUIDRef interfaceType, IOCFPlugInInterface*** theInterface,
                                                SInt32* theScore);
// Gives back the caller's reference to the plug-in (as its Release does).
kern_return_t IODestroyPlugInInterface(IOCFPlugInInterface** interface);
