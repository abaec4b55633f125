// CFMachPort over the async ports of AsyncPort.h: a port's run-loop source hands the port's
// messages to the port's callout, one call per message.
#include <CoreFoundation/CFMachPort.h>
#include <CoreFoundation/CFRuntime.h>

#include "AsyncPort.h"

using orvo::platform::iokit::AsyncHub;
using orvo::platform::iokit::AsyncTransfer;

namespace {

void finalizeMachPort(CFTypeRef cf)
{
    auto* port = static_cast<__CFMachPort*>(const_cast<void*>(cf));
    // A port whose source is held by the hub cannot get here; one without a source just leaves.
    if (CFRunLoopSourceRef source = AsyncHub::shared().detach(port)) {
        CFRunLoopSourceInvalidate(source);
        CFRelease(source);
    }
    if (port->context.release)
        port->context.release(port->context.info);
    port->~__CFMachPort();
}

const CFRuntimeClass s_machPortClass = {"__NSCFMachPort", nullptr, &finalizeMachPort,
                                        nullptr,          nullptr, nullptr};

const void* retainPort(const void* info)
{
    return CFRetain(info);
}

void releasePort(const void* info)
{
    CFRelease(info);
}

void schedulePort(void* info, CFRunLoopRef loop, CFRunLoopMode /*mode*/)
{
    AsyncHub::shared().scheduled(static_cast<__CFMachPort*>(info), loop);
}

void cancelPort(void* info, CFRunLoopRef loop, CFRunLoopMode /*mode*/)
{
    AsyncHub::shared().cancelled(static_cast<__CFMachPort*>(info), loop);
}

// The source's perform: every message waiting on the port, in order.
void performPort(void* info)
{
    auto* port = static_cast<__CFMachPort*>(info);
    while (std::shared_ptr<AsyncTransfer> message = AsyncHub::shared().takeMessage(port->name))
        port->callout(port, message.get(), static_cast<CFIndex>(sizeof(AsyncTransfer)), port->context.info);
}

} // namespace

CFTypeID CFMachPortGetTypeID()
{
    static const CFTypeID typeID = _CFRuntimeRegisterClass(&s_machPortClass);
    return typeID;
}

CFMachPortRef CFMachPortCreateWithPort(CFAllocatorRef /*allocator*/, mach_port_t portNum,
                                       CFMachPortCallBack callout, CFMachPortContext* context,
                                       Boolean* shouldFreeInfo)
{
    if (shouldFreeInfo)
        *shouldFreeInfo = true;
    if (portNum == MACH_PORT_NULL || !callout)
        return nullptr;
    __CFMachPort* made = _CFRuntimeCreate<__CFMachPort>(CFMachPortGetTypeID());
    made->name = portNum;
    made->callout = callout;
    if (__CFMachPort* existing = AsyncHub::shared().attach(portNum, made)) {
        made->valid = false; // never registered: its finalize finds nothing to detach
        CFRelease(made);
        return existing;
    }
    if (context) {
        made->context = *context;
        if (made->context.retain)
            made->context.info = const_cast<void*>(made->context.retain(made->context.info));
    }
    if (shouldFreeInfo)
        *shouldFreeInfo = false;
    return made;
}

mach_port_t CFMachPortGetPort(CFMachPortRef port)
{
    return port ? port->name : MACH_PORT_NULL;
}

void CFMachPortGetContext(CFMachPortRef port, CFMachPortContext* context)
{
    if (port && context)
        *context = port->context;
}

void CFMachPortInvalidate(CFMachPortRef port)
{
    if (!port)
        return;
    if (CFRunLoopSourceRef source = AsyncHub::shared().detach(port)) {
        CFRunLoopSourceInvalidate(source);
        CFRelease(source);
    }
}

Boolean CFMachPortIsValid(CFMachPortRef port)
{
    return port && port->valid;
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef /*allocator*/, CFMachPortRef port,
                                                 CFIndex order)
{
    if (!port || !port->valid)
        return nullptr;
    AsyncHub& hub = AsyncHub::shared();
    if (CFRunLoopSourceRef existing = hub.copySource(port))
        return existing;
    CFRunLoopSourceContext context{};
    context.version = 0;
    context.info = port;
    context.retain = &retainPort;
    context.release = &releasePort;
    context.schedule = &schedulePort;
    context.cancel = &cancelPort;
    context.perform = &performPort;
    CFRunLoopSourceRef source = CFRunLoopSourceCreate(kCFAllocatorDefault, order, &context);
    if (!source)
        return nullptr;
    CFRetain(source); // the hub's reference
    hub.setSource(port, source);
    return source;
}
