#pragma once
// The async ports of USB interfaces and the completions that travel through them.
//
// An asynchronous transfer is in flight from its start (main thread) until the back-end reports
// its end (any thread), then waits as a message on its interface's port until the port's
// CFMachPort source runs on its run loop's thread and hands it to IODispatchCalloutFromMessage.
// The bytes of a read are copied into the caller's buffer there, under the hub's lock, just before
// the callback; an abort turns every transfer of the pipe that has not reached that point into an
// aborted one whose buffer is never touched. So once AbortPipe has returned, the caller may free
// its buffers, on any thread.
//
// Threads: one lock (the hub's) guards the ports, the transfers in flight and the messages; no
// callback runs under it. The run-loop source of a port is signalled (and its loops woken) under
// it; the run loop never calls back into the hub while it holds its own lock.
#include <IOKit/IOKitLib.h>
#include <OrvoPlatform/UsbBackend.h>

#include <CoreFoundation/CFMachPort.h>
#include <CoreFoundation/CFRuntime.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct __CFMachPort;

namespace orvo::platform::iokit {

// One asynchronous transfer; the message that IODispatchCalloutFromMessage receives points to one.
struct AsyncTransfer {
    usb::TransferId id = 0;
    uint8_t pipeRef = 0;
    bool in = false;
    void* buffer = nullptr; // the caller's; written only by AsyncHub::takeMessage
    uint32_t size = 0;
    IOAsyncCallback1 callback = nullptr;
    void* refcon = nullptr;
    // The end, set under the hub's lock.
    IOReturn status = kIOReturnSuccess;
    uint32_t count = 0;
    std::vector<uint8_t> bytes; // a read's bytes until they are copied to `buffer`
};

class AsyncHub {
public:
    static AsyncHub& shared();

    // An interface's port comes and goes (main thread). Destroying it drops its transfers and
    // messages and invalidates its CFMachPort.
    void createPort(mach_port_t name);
    void destroyPort(mach_port_t name);
    bool portExists(mach_port_t name);

    // A transfer is about to be submitted to the back-end (main thread); forget() when the back-end
    // refused it.
    void started(mach_port_t port, std::shared_ptr<AsyncTransfer> transfer);
    void forget(usb::TransferId id);
    // The back-end reports the end of a transfer (any thread). Unknown ids are ignored.
    void completed(usb::TransferId id, IOReturn status, const uint8_t* data, uint32_t bytes);
    // Aborts every transfer of the port on `pipeRef` (0: every pipe) that has not been handed to
    // its callback: it ends with kIOReturnAborted, count 0, and its buffer is never written.
    void abort(mach_port_t port, uint8_t pipeRef);

    // The next message of the port, its bytes already in the caller's buffer; null when none (or
    // when the port has gone). On the thread of the port's run loop.
    std::shared_ptr<AsyncTransfer> takeMessage(mach_port_t name);

    // CFMachPort's side. `attach` answers the valid CFMachPort of the name, retained, or registers
    // `made` (and answers null). `copySource` answers the port's source, retained, or null.
    // `setSource` hands the hub the port's new source (one reference, which the hub keeps until the
    // port is invalidated). `detach` forgets the CFMachPort (finalize or
    // invalidate) and answers the source the hub held, for the caller to invalidate and release.
    __CFMachPort* attach(mach_port_t name, __CFMachPort* made);
    CFRunLoopSourceRef copySource(__CFMachPort* port);
    void setSource(__CFMachPort* port, CFRunLoopSourceRef source);
    CFRunLoopSourceRef detach(__CFMachPort* port);
    // The run loops the port's source is in (the source's schedule and cancel callbacks).
    void scheduled(__CFMachPort* port, CFRunLoopRef loop);
    void cancelled(__CFMachPort* port, CFRunLoopRef loop);

private:
    struct Port {
        bool exists = false; // an interface's port of this name is alive
        std::deque<std::shared_ptr<AsyncTransfer>> messages;
        __CFMachPort* receiver = nullptr;    // not retained: its source holds it
        CFRunLoopSourceRef source = nullptr; // retained while valid
        std::vector<CFRunLoopRef> loops;     // one retained entry per mode the source is in
    };
    struct InFlight {
        mach_port_t port;
        std::shared_ptr<AsyncTransfer> transfer;
    };

    AsyncHub() = default;
    // Queues the message and signals the port's source. Called with m_mutex held.
    void queueLocked(mach_port_t name, std::shared_ptr<AsyncTransfer> transfer);
    void eraseIfUnusedLocked(std::map<mach_port_t, Port>::iterator entry);

    std::mutex m_mutex;
    std::map<mach_port_t, Port> m_ports;
    std::map<usb::TransferId, InFlight> m_inFlight;
};

} // namespace orvo::platform::iokit

// The CF object of CFMachPort.h.
struct __CFMachPort : objc_object {
    mach_port_t name = MACH_PORT_NULL;
    CFMachPortCallBack callout = nullptr;
    CFMachPortContext context{};
    std::atomic<bool> valid{true}; // changed under the hub's lock
};
