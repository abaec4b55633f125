#pragma once
// HID devices as CF objects (IOHIDDeviceRef), made from a HID device service of the registry.
//
// Threads: IOHIDDeviceCreate, Open, Close, GetReport and SetReport are made on the main thread;
// GetProperty, ScheduleWithRunLoop, UnscheduleFromRunLoop and RegisterInputReportCallback may be
// made on any thread (a reader thread schedules the device on its own run loop). Input reports
// call back on the thread of the run loop the device is scheduled on, while that loop runs in the
// mode it was scheduled in, never from inside an IOHIDDevice call. Reports that arrive while the
// device is closed, not scheduled or has no callback are dropped; those already waiting when it is
// unscheduled or closed are dropped too.
//
// Unlike the platform's own HID driver stack, a HID device here is a model served by the USB
// back-end (the simulated bus has scripted HID devices); on a real bus the kernel's HID driver
// owns HID devices and none arrives.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRunLoop.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/IOReturn.h>
#include <IOKit/hid/IOHIDKeys.h>

using IOHIDDeviceRef = struct __IOHIDDevice*;

// An input report: `sender` is the device, `report` the buffer given at registration holding
// `reportLength` bytes of the report as the device sent it (with the report id in its first byte
// when `reportID` is not 0). A report longer than the buffer is cut to it.
using IOHIDReportCallback = void (*)(void* context, IOReturn result, void* sender, IOHIDReportType type,
                                     uint32_t reportID, uint8_t* report, CFIndex reportLength);

CFTypeID IOHIDDeviceGetTypeID();

// A device object for the HID service (the caller owns it; CFRelease closes what it left open).
// Null for a handle that is no HID service or a service that has gone.
IOHIDDeviceRef IOHIDDeviceCreate(CFAllocatorRef allocator, io_service_t service);
io_service_t IOHIDDeviceGetService(IOHIDDeviceRef device);

// Opens the device for reports. kIOReturnNoDevice once the service has gone; or what the back-end
// answers. Opening an open device succeeds and changes nothing.
IOReturn IOHIDDeviceOpen(IOHIDDeviceRef device, IOOptionBits options);
// kIOReturnNotOpen when not open.
IOReturn IOHIDDeviceClose(IOHIDDeviceRef device, IOOptionBits options);

// The value of the service's registry property `key` as it was when the object was made, or null
// ("Get" rule: the object owns it).
CFTypeRef IOHIDDeviceGetProperty(IOHIDDeviceRef device, CFStringRef key);

// Adds the device's input-report source to `runLoop` in `runLoopMode`; the device is scheduled on
// one loop at a time (scheduling on another moves it there). Unscheduling removes it from that mode,
// and from its last mode lets go of the loop: a run of that loop in that mode may then end at once,
// and a reader thread with it (taking its loop along), so whoever stops the loop afterwards keeps
// its own reference to it.
void IOHIDDeviceScheduleWithRunLoop(IOHIDDeviceRef device, CFRunLoopRef runLoop, CFStringRef runLoopMode);
void IOHIDDeviceUnscheduleFromRunLoop(IOHIDDeviceRef device, CFRunLoopRef runLoop, CFStringRef runLoopMode);

// Sets the input-report callback and the buffer it is handed (`reportLength` bytes); a null
// callback or buffer ends the callbacks. The buffer must live until it is replaced or the device
// is unscheduled or released.
void IOHIDDeviceRegisterInputReportCallback(IOHIDDeviceRef device, uint8_t* report, CFIndex reportLength,
                                            IOHIDReportCallback callback, void* context);

// Sends a report of `reportLength` bytes (with the report id in its first byte when `reportID` is
// not 0, as the device expects). kIOReturnNotOpen when not open; kIOReturnBadArgument for a null
// report with a non-zero length or a negative length; kIOReturnNoDevice once the service has gone;
// or what the device answers.
IOReturn IOHIDDeviceSetReport(IOHIDDeviceRef device, IOHIDReportType reportType, CFIndex reportID,
                              const uint8_t* report, CFIndex reportLength);
// Reads a report into `report`, which holds *pReportLength bytes; *pReportLength receives the bytes
// read (0 on failure). Errors as for IOHIDDeviceSetReport.
IOReturn IOHIDDeviceGetReport(IOHIDDeviceRef device, IOHIDReportType reportType, CFIndex reportID,
                              uint8_t* report, CFIndex* pReportLength);
