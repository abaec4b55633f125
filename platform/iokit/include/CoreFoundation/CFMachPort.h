#pragma once
// Mach ports as CF objects, so that the messages that arrive on a port are handled by a run loop.
//
// The only ports that receive messages here are IOKit's async ports (the completion ports of USB
// interfaces, IOKit/usb/IOUSBLib.h); a CFMachPort of any other name never receives anything. One
// CFMachPort exists per port name at a time: making one for a name that has a valid one answers
// that one, with a new reference.
//
// Threads: a port's messages are handled on the thread whose run loop holds its run-loop source, in
// the modes the source was added to; each message calls the port's callout once, in arrival order.
// Messages that arrive while the source is in no run loop wait; messages still waiting when the
// port is invalidated (or its last reference goes) are dropped. Making, invalidating and releasing
// a CFMachPort happen on the main thread; its source may be added to any thread's run loop.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRunLoop.h>
#include <mach/mach_types.h>

using CFMachPortRef = struct __CFMachPort*;

struct CFMachPortContext {
    CFIndex version; // 0
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
};

// Called for each message: `msg` and `size` are the message as it arrived; `info` the context's.
using CFMachPortCallBack = void (*)(CFMachPortRef port, void* msg, CFIndex size, void* info);

CFTypeID CFMachPortGetTypeID();

// A CFMachPort for the port name `portNum` (the caller owns one reference). `info` of the context
// is retained (through its retain callback) while the CFMachPort lives. `shouldFreeInfo`, when not
// null, receives true when the context was not used: an existing CFMachPort was answered, or the
// call failed (null: no name, or no callout).
CFMachPortRef CFMachPortCreateWithPort(CFAllocatorRef allocator, mach_port_t portNum,
                                       CFMachPortCallBack callout, CFMachPortContext* context,
                                       Boolean* shouldFreeInfo);
mach_port_t CFMachPortGetPort(CFMachPortRef port);
void CFMachPortGetContext(CFMachPortRef port, CFMachPortContext* context);
// Stops the port: its source is invalidated and waiting messages are dropped.
void CFMachPortInvalidate(CFMachPortRef port);
Boolean CFMachPortIsValid(CFMachPortRef port);

// The port's run-loop source (the caller owns one reference); it holds the port. The same source
// is answered each time while it is valid. `order` is the source's order (used on the first call).
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port, CFIndex order);
