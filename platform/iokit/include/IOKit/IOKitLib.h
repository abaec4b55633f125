#pragma once
// The IOKit registry: services, matching, matching notifications, object handles, registry
// properties, user clients of driver services and the dispatch of asynchronous completions.
//
// Every call here is made on the main thread (IODispatchCalloutFromMessage: on the thread of the
// run loop that delivers the completion). The USB back-ends (usb-sim, usb-libusb; see
// OrvoPlatform/UsbBackend.h) report devices arriving and leaving from any thread, but only into a
// queue: the registry applies that queue when a notification port's run-loop source runs and at the
// start of the calls that look at devices (IOServiceAddMatchingNotification, IOIteratorNext,
// IOCreatePlugInInterfaceForService, the USB device interface's requests). Matching notifications
// call back only from a port's source, so only on the thread of the run loop it was added to and
// only while that loop runs in one of the modes it was added to; never from inside a back-end
// callback or from inside an IOKit call.
//
// Handles follow Mach's reference rules: each call that hands out an object (IOIteratorNext, the
// iterator of IOServiceAddMatchingNotification) adds one reference to its handle, which the caller
// gives back with IOObjectRelease. The same object keeps the same handle while it has references;
// a handle released to its end stays invalid for the rest of the process. Registry entry ids are
// never reused either.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFMachPort.h>
#include <CoreFoundation/CFRunLoop.h>
#include <IOKit/IOKitKeys.h>
#include <IOKit/IOReturn.h>
#include <IOKit/IOTypes.h>

// The master port: IOKit's handle of the registry. The default port may be passed wherever a
// master port is asked for.
constexpr mach_port_t kIOMasterPortDefault = MACH_PORT_NULL;

// Returns the master port in `masterPort` (kIOMasterPortDefault); `bootstrapPort` is not used
// (callers pass MACH_PORT_NULL). kIOReturnBadArgument for a null result pointer.
kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort);

// --- Object handles -------------------------------------------------------------------------------

// Adds one reference to the handle. kIOReturnBadArgument for a handle that names nothing.
kern_return_t IOObjectRetain(io_object_t object);
// Gives back one reference; the last one makes the handle invalid. Releasing a notification's
// iterator to its end ends the notification. kIOReturnBadArgument for a handle that names nothing.
kern_return_t IOObjectRelease(io_object_t object);
// The object's class name: "IOUSBDevice" for a USB device service, "IOUSBInterface" for one of its
// interfaces, "IOHIDDevice" for a HID device, the driver's own class for a driver service,
// "IOUserIterator" for an iterator and "IOUserClient" for a connection. kIOReturnBadArgument for a
// handle that names nothing or a null buffer.
kern_return_t IOObjectGetClass(io_object_t object, io_name_t className);

// --- Iterators ------------------------------------------------------------------------------------

// The next object of the iterator with one new reference for the caller, or IO_OBJECT_NULL when
// none is left (or for a handle that is no iterator). Draining a notification's iterator (reaching
// IO_OBJECT_NULL) arms the notification: the next service that arrives or leaves calls it back.
// Objects the caller took are gone from a notification's iterator.
io_object_t IOIteratorNext(io_iterator_t iterator);
// Starts the iterator over from the first object it still holds.
void IOIteratorReset(io_iterator_t iterator);
// True for a live iterator; the registry never invalidates one while it is held.
boolean_t IOIteratorIsValid(io_iterator_t iterator);

// --- Registry entries -----------------------------------------------------------------------------

// The entry's id, unique within the process: a service that leaves and arrives again is a new
// entry with a new id. kIOReturnBadArgument for a handle that is no entry or a null pointer.
kern_return_t IORegistryEntryGetRegistryEntryID(io_registry_entry_t entry, uint64_t* entryID);
// A new reference to the value of the entry's property `key`, or null when it has none. USB device
// services have "idVendor", "idProduct" and "bcdDevice" (CFNumbers); USB interfaces
// "bInterfaceNumber", "bAlternateSetting", "bInterfaceClass", "bInterfaceSubClass" and
// "bInterfaceProtocol"; HID devices and driver services the properties their back-end gives them
// (numbers and strings). `allocator` and `options` are not used.
CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key,
                                          CFAllocatorRef allocator, IOOptionBits options);
// All properties of the entry as a new mutable dictionary (the caller owns it) in `properties`.
// kIOReturnBadArgument for a handle that is no entry or a null pointer. `allocator` and `options`
// are not used.
kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry, CFMutableDictionaryRef* properties,
                                                CFAllocatorRef allocator, IOOptionBits options);
// As IORegistryEntryCreateCFProperty, but when the entry lacks the property and `options` holds
// kIORegistryIterateRecursively, the search goes on through its parents (with
// kIORegistryIterateParents, nearest first) or its children (depth first, in the order they were
// attached). Null for a plane other than kIOServicePlane.
CFTypeRef IORegistryEntrySearchCFProperty(io_registry_entry_t entry, const io_name_t plane, CFStringRef key,
                                          CFAllocatorRef allocator, IOOptionBits options);

// --- Matching and notifications -------------------------------------------------------------------

// A new matching dictionary (the caller owns one reference) whose kIOProviderClassKey is the class
// name `name`; null for a null name. Further keys may be added: a service matches when it is of
// the class and has each further key as a property of equal value (numbers compare by value).
CFMutableDictionaryRef IOServiceMatching(const char* name);

// A notification port delivers matching notifications through a run-loop source (a custom
// source). The port owns the source; IONotificationPortDestroy removes it from every run loop,
// invalidates it and frees the port, after which the port's notifications are never delivered
// (their iterators stay valid until released). Null for a master port other than the default.
using IONotificationPortRef = struct IONotificationPort*;
IONotificationPortRef IONotificationPortCreate(mach_port_t masterPort);
void IONotificationPortDestroy(IONotificationPortRef notify);
// The port's run-loop source; owned by the port (do not release it).
CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify);

// `refcon` is the value given at registration; `iterator` yields the services concerned.
using IOServiceMatchingCallback = void (*)(void* refcon, io_iterator_t iterator);

// Registers a notification and returns its iterator in `notification` (one reference for the
// caller). `matching` is consumed: the call releases one reference to it whatever it answers.
// kIOFirstMatchNotification and kIOMatchedNotification: the iterator holds the matching services
// present now (in the order they arrived); later arrivals are added to it. kIOTerminatedNotification:
// the iterator starts empty; services that match and go away later are added to it. Once the
// iterator has been drained, the next addition calls `callback` from the port's run-loop source.
// kIOReturnBadArgument for a null port, dictionary, callback or result pointer or a dictionary
// without a class name; kIOReturnUnsupported for another notification type.
kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort,
                                               const io_name_t notificationType, CFDictionaryRef matching,
                                               IOServiceMatchingCallback callback, void* refCon,
                                               io_iterator_t* notification);

// --- User clients ---------------------------------------------------------------------------------
// A connection to a driver service's user client. Only services of a vendor kernel driver have user
// clients here (the simulated bus offers a scripted one); other services answer kIOReturnUnsupported.
// All calls on the main thread; each call blocks until the driver has answered.

// Opens a user client of `type` on the service for `owningTask` (mach_task_self()); `connect`
// receives the connection (one reference, given back with IOServiceClose). kIOReturnBadArgument for
// a handle that is no service or a null pointer; kIOReturnNoDevice once the service has gone;
// kIOReturnUnsupported for a service without user clients; or what the driver answers.
kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, uint32_t type,
                            io_connect_t* connect);
// Closes the connection and its mappings and invalidates the handle. kIOReturnBadArgument for a
// handle that is no connection.
kern_return_t IOServiceClose(io_connect_t connect);

// Calls method `selector` of the user client with `inputCnt` scalars and `inputStructCnt` bytes of
// structure in. `outputCnt` (in: how many scalars `output` holds; out: how many came back) and
// `outputStructCnt` (in: the bytes `outputStruct` holds; out: the bytes that came back) may be
// null for no output. kIOReturnBadArgument for a handle that is no connection or a null buffer
// with a non-zero count; kIOReturnNoDevice once the service has gone; kIOReturnNoSpace when the
// driver answers more than the caller can take (nothing is copied then); or the driver's result.
// Output counts are set to 0 on failure.
kern_return_t IOConnectCallMethod(io_connect_t connection, uint32_t selector, const uint64_t* input,
                                  uint32_t inputCnt, const void* inputStruct, size_t inputStructCnt,
                                  uint64_t* output, uint32_t* outputCnt, void* outputStruct,
                                  size_t* outputStructCnt);
// The same with structures only, and with scalars only.
kern_return_t IOConnectCallStructMethod(io_connect_t connection, uint32_t selector, const void* inputStruct,
                                        size_t inputStructCnt, void* outputStruct, size_t* outputStructCnt);
kern_return_t IOConnectCallScalarMethod(io_connect_t connection, uint32_t selector, const uint64_t* input,
                                        uint32_t inputCnt, uint64_t* output, uint32_t* outputCnt);

// Maps the user client's memory of `memoryType` into `intoTask` (mach_task_self()): `atAddress`
// and `ofSize` receive where and how long. `options` must hold kIOMapAnywhere (a fixed placement
// is kIOReturnUnsupported). The memory stays mapped until IOConnectUnmapMemory or IOServiceClose,
// also after the service has gone. kIOReturnBadArgument for a handle that is no connection or
// null pointers; what the driver answers for a type it does not have.
kern_return_t IOConnectMapMemory(io_connect_t connect, uint32_t memoryType, task_port_t intoTask,
                                 mach_vm_address_t* atAddress, mach_vm_size_t* ofSize, IOOptionBits options);
// Ends a mapping made by IOConnectMapMemory. kIOReturnBadArgument when no such mapping exists.
kern_return_t IOConnectUnmapMemory(io_connect_t connect, uint32_t memoryType, task_port_t fromTask,
                                   mach_vm_address_t atAddress);

// --- Asynchronous completions ---------------------------------------------------------------------
// Asynchronous requests (such as ReadPipeAsync of IOKit/usb/IOUSBLib.h) end in a completion
// message on the interface's async port. A CFMachPort made on that port with
// IODispatchCalloutFromMessage as its callout, and the run-loop source made from it, deliver each
// completion by calling the request's IOAsyncCallback1 on the thread whose run loop holds the
// source, while that loop runs in a mode of the source:
//
//   mach_port_t port; (*interface)->CreateInterfaceAsyncPort(interface, &port);
//   CFMachPortContext context = {0, interface, nullptr, nullptr, nullptr};
//   CFMachPortRef machPort = CFMachPortCreateWithPort(nullptr, port, IODispatchCalloutFromMessage,
//                                                     &context, nullptr);
//   CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(nullptr, machPort, 0);
//   CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
//   CFRelease(machPort); // the source holds it
//
// `arg0` of the callback is the byte count of the request, as an integer in a pointer.
using IOAsyncCallback1 = void (*)(void* refcon, IOReturn result, void* arg0);

// The callout for such a CFMachPort: runs the completion that `msg` carries. It has the type of a
// CFMachPortCallBack, so it is passed as it is (a cast to CFMachPortCallBack changes nothing).
void IODispatchCalloutFromMessage(CFMachPortRef port, void* msg, CFIndex size, void* info);
