#pragma once
// The user-space interfaces of USB services, reached through their plug-ins (IOKit/IOCFPlugIn.h):
// the device interface of a USB device service (kIOUSBDeviceUserClientTypeID, then QueryInterface
// with kIOUSBDeviceInterfaceID) and the interface interface of one of its interfaces
// (kIOUSBInterfaceUserClientTypeID, then kIOUSBInterfaceInterfaceID).
//
// The device interface: calls are synchronous and made on the main thread: DeviceRequest blocks the caller
// until the transfer ends, at most one second (the USB back-end's bound, answered as kIOReturnTimeout). Every
// call takes the interface pointer itself first. Once the device has gone away, requests answer
// kIOReturnNoDevice, while the identity getters still answer the values the device had. Releasing the last
// device interface of a device lets the USB back-end close the device.
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CFUUID.h>
#include <IOKit/IOCFPlugIn.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/usb/USB.h>

// Plug-in type of USB device services: 9DC7B780-9EC0-11D4-A54F-000A27052861.
#define kIOUSBDeviceUserClientTypeID                                                                         \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x9D, 0xC7, 0xB7, 0x80, 0x9E, 0xC0, 0x11, 0xD4, 0xA5, 0x4F,      \
                                   0x00, 0x0A, 0x27, 0x05, 0x28, 0x61)
// Plug-in type of USB interface services: 2D9786C6-9EF3-11D4-AD51-000A27052861.
#define kIOUSBInterfaceUserClientTypeID                                                                      \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x2D, 0x97, 0x86, 0xC6, 0x9E, 0xF3, 0x11, 0xD4, 0xAD, 0x51,      \
                                   0x00, 0x0A, 0x27, 0x05, 0x28, 0x61)
// The USB device interface: 5C8187D0-9EF3-11D4-8B45-000A27052861.
#define kIOUSBDeviceInterfaceID                                                                              \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x5C, 0x81, 0x87, 0xD0, 0x9E, 0xF3, 0x11, 0xD4, 0x8B, 0x45,      \
                                   0x00, 0x0A, 0x27, 0x05, 0x28, 0x61)
// The USB interface interface: 73C97AE8-9EF3-11D4-B1D0-000A27052861.
#define kIOUSBInterfaceInterfaceID                                                                           \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x73, 0xC9, 0x7A, 0xE8, 0x9E, 0xF3, 0x11, 0xD4, 0xB1, 0xD0,      \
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
    // An iterator (one reference for the caller) over the services of the device's interfaces that
    // `req` asks for (class "IOUSBInterface"), in descriptor order; the current alternate setting of
    // each interface is the only one. Every iteration yields the same services while the device is
    // present. kIOReturnBadArgument for null pointers; kIOReturnNoDevice once the device has gone.
    IOReturn (*CreateInterfaceIterator)(void* self, IOUSBFindInterfaceRequest* req, io_iterator_t* iter);
};

// The interface interface. Calls are made on the main thread. Its pipes are numbered by pipe
// references 1 to GetNumEndpoints, in the order of the interface's endpoint descriptors; pipe
// operations need the interface open (kIOReturnNotOpen) and a known reference
// (kIOUSBUnknownPipeErr); once the device has gone they answer kIOReturnNoDevice. Transfers take
// bulk and interrupt pipes only (kIOReturnUnsupported for others) in their own direction (a read
// of an OUT pipe is kIOReturnBadArgument).
//
// Synchronous transfers block the caller until they end, at most one second (kIOReturnTimeout).
// Asynchronous transfers need the interface's async port (kIOUSBNoAsyncPortErr without it) and end
// in a call of their IOAsyncCallback1 from the run loop that holds the port's source (see
// IODispatchCalloutFromMessage in IOKit/IOKitLib.h), never from inside the call that started them.
// The bytes of an asynchronous read reach the caller's buffer on that thread, just before its
// callback runs; so the buffer must live until the callback has run, or until AbortPipe or
// USBInterfaceClose has returned: every transfer they abort still calls back, with
// kIOReturnAborted and a count of 0, and its buffer is never touched again.
struct IOUSBInterfaceInterface {
    IUNKNOWN_C_GUTS;
    // Claims the interface for this process. kIOReturnExclusiveAccess while another interface object
    // holds it open, or when the system keeps it for a kernel driver (on a real bus every interface
    // but a vendor-specific one, class 0xFF); kIOReturnNoDevice once the device has gone.
    IOReturn (*USBInterfaceOpen)(void* self);
    // Aborts the interface's transfers and gives the claim back. kIOReturnNotOpen when not open.
    // Releasing the last reference closes an open interface, and destroys its async port: the
    // completions still waiting on it are dropped.
    IOReturn (*USBInterfaceClose)(void* self);
    // The interface descriptor's values. kIOReturnBadArgument for null.
    IOReturn (*GetInterfaceClass)(void* self, UInt8* intfClass);
    IOReturn (*GetInterfaceSubClass)(void* self, UInt8* intfSubClass);
    IOReturn (*GetInterfaceProtocol)(void* self, UInt8* intfProtocol);
    IOReturn (*GetInterfaceNumber)(void* self, UInt8* intfNumber);
    // The number of endpoints (pipes) besides the default pipe. kIOReturnBadArgument for null.
    IOReturn (*GetNumEndpoints)(void* self, UInt8* intfNumEndpoints);
    // A pipe's direction (kUSBOut, kUSBIn), endpoint number, transfer type (kUSBBulk, ...), maximum
    // packet size and polling interval. kIOReturnBadArgument for a null pointer.
    IOReturn (*GetPipeProperties)(void* self, UInt8 pipeRef, UInt8* direction, UInt8* number,
                                  UInt8* transferType, UInt16* maxPacketSize, UInt8* interval);
    // One synchronous read of at most *size bytes; *size receives the bytes read (0 on failure).
    // kIOReturnBadArgument for a null pointer; kIOUSBPipeStalled; kIOReturnTimeout; kIOReturnOverrun
    // when the device sends more than asked for.
    IOReturn (*ReadPipe)(void* self, UInt8 pipeRef, void* buf, UInt32* size);
    // One synchronous write of `size` bytes.
    IOReturn (*WritePipe)(void* self, UInt8 pipeRef, void* buf, UInt32 size);
    // Starts an asynchronous read of at most `size` bytes into `buf`; `callback(refcon, result,
    // count)` follows. On a result other than success nothing was started and nothing calls back;
    // kIOReturnNoCompletion for a null callback.
    IOReturn (*ReadPipeAsync)(void* self, UInt8 pipeRef, void* buf, UInt32 size, IOAsyncCallback1 callback,
                              void* refcon);
    // Starts an asynchronous write of the `size` bytes of `buf` (copied before the call returns).
    IOReturn (*WritePipeAsync)(void* self, UInt8 pipeRef, void* buf, UInt32 size, IOAsyncCallback1 callback,
                               void* refcon);
    // Aborts the pipe's asynchronous transfers (see above).
    IOReturn (*AbortPipe)(void* self, UInt8 pipeRef);
    // The interface's async port and a run-loop source that delivers its completions, made on the
    // first call; the source belongs to the interface (retain it to keep it longer). Either call
    // makes the port. kIOReturnBadArgument for null.
    IOReturn (*CreateInterfaceAsyncEventSource)(void* self, CFRunLoopSourceRef* source);
    CFRunLoopSourceRef (*GetInterfaceAsyncEventSource)(void* self);
    // The interface's async port, made on the first call; the same name on later calls. The
    // interface owns it (mach_port_deallocate gives up nothing); MACH_PORT_NULL from Get when none.
    IOReturn (*CreateInterfaceAsyncPort)(void* self, mach_port_t* port);
    mach_port_t (*GetInterfaceAsyncPort)(void* self);
};
