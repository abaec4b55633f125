#pragma once
// The user-space interface of a USB device service, reached through its plug-in
// (IOKit/IOCFPlugIn.h) and QueryInterface with kIOUSBDeviceInterfaceID.
//
// Calls are synchronous and made on the main thread: DeviceRequest blocks the caller until the
// transfer ends, at most one second (the USB back-end's bound, answered as kIOReturnTimeout).
// Every call takes the interface pointer itself first. Once the device has gone away, requests
// answer kIOReturnNoDevice, while the identity getters still answer the values the device had.
// Releasing the last device interface of a device lets the USB back-end close the device.
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CFUUID.h>
#include <IOKit/IOCFPlugIn.h>
#include <IOKit/usb/USB.h>

// Plug-in type of USB device services: 9DC7B780-9EC0-11D4-A54F-000A27052861.
#define kIOUSBDeviceUserClientTypeID                                                                         \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x9D, 0xC7, 0xB7, 0x80, 0x9E, 0xC0, 0x11, 0xD4, 0xA5, 0x4F,      \
                                   0x00, 0x0A, 0x27, 0x05, 0x28, 0x61)
// The USB device interface: 5C8187D0-9EF3-11D4-8B45-000A27052861.
#define kIOUSBDeviceInterfaceID                                                                              \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x5C, 0x81, 0x87, 0xD0, 0x9E, 0xF3, 0x11, 0xD4, 0x8B, 0x45,      \
                                   0x00, 0x0A, 0x27, 0x05, 0x28, 0x61)

struct IOUSBDeviceInterface {
    IUNKNOWN_C_GUTS;
    // Opens the device for this interface alone. kIOReturnExclusiveAccess while another interface
    // of the device holds it open; kIOReturnNoDevice when it has gone away. Requests work without
    // opening the device.
    IOReturn (*USBDeviceOpen)(void* self);
    // Ends this interface's open. kIOReturnNotOpen when it had not opened the device.
    IOReturn (*USBDeviceClose)(void* self);
    // The device descriptor's idVendor, idProduct and bcdDevice. kIOReturnBadArgument for null.
    IOReturn (*GetDeviceVendor)(void* self, UInt16* devVendor);
    IOReturn (*GetDeviceProduct)(void* self, UInt16* devProduct);
    IOReturn (*GetDeviceReleaseNumber)(void* self, UInt16* devRelNum);
    // A control request on the default pipe. On return `req->wLenDone` holds the bytes transferred
    // (0 on failure). kIOReturnBadArgument for a null request, or data of wLength bytes without a
    // buffer; kIOReturnNoDevice once the device has gone (also when it goes during the transfer);
    // kIOUSBPipeStalled when the device refuses the request; kIOReturnTimeout when it does not answer
    // in time; other codes as the USB back-end reports them.
    IOReturn (*DeviceRequest)(void* self, IOUSBDevRequest* req);
    // The same with the caller's time-out (completionTimeout, bounded to one second; 0 for the bound).
    IOReturn (*DeviceRequestTO)(void* self, IOUSBDevRequestTO* req);
};
