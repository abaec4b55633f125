#include "macOS/OrvoUCDeviceOSImpl.h"

#include <Dax2/Logging.h>

#include <CoreFoundation/CFString.h>
#include <IOKit/IOCFPlugIn.h>
#include <mach/mach.h>

#include <algorithm>
#include <cstdint>

namespace Orvo::Dax2 {

namespace {

constexpr char kCategory[] = "OrvoUCDevice";
constexpr uint32_t kMinReadBufferSize = 512;

void closeAndRelease(IOUSBInterfaceInterface** interface)
{
    (*interface)->USBInterfaceClose(interface);
    (*interface)->Release(interface);
}

} // namespace

OrvoUCDevice::OSImpl* OrvoUCDevice::createOSImpl()
{
    return new OSImpl();
}

OrvoUCDevice::OSImpl::VendorPipes::~VendorPipes()
{
    std::lock_guard<std::mutex> lock(mutex);
    readBuffer.reset();
}

OrvoUCDevice::OSImpl::~OSImpl()
{
    unsubscribeFromPipes();
    closeVendorInterface();
}

void OrvoUCDevice::OSImpl::disconnect()
{
    unsubscribeFromPipes();
    closeVendorInterface();
    releaseServiceAndInterface();
}

bool OrvoUCDevice::OSImpl::openVendorInterface(uint8_t subclass, uint32_t pipes)
{
    if (pipes == 0 || !m_ppDeviceInterface)
        return false;
    IOUSBFindInterfaceRequest request{kUSBVendorSpecificInterfaceClass, subclass, kIOUSBFindInterfaceDontCare,
                                      kIOUSBFindInterfaceDontCare};
    io_iterator_t iterator = IO_OBJECT_NULL;
    if ((*m_ppDeviceInterface)->CreateInterfaceIterator(m_ppDeviceInterface, &request, &iterator) !=
        kIOReturnSuccess)
        return false;

    uint32_t wanted = pipes;
    while (wanted != 0) {
        const io_service_t service = IOIteratorNext(iterator);
        if (service == IO_OBJECT_NULL)
            break;
        IOCFPlugInInterface** plugIn = nullptr;
        SInt32 score = 0;
        const kern_return_t created = IOCreatePlugInInterfaceForService(
            service, kIOUSBInterfaceUserClientTypeID, kIOCFPlugInInterfaceID, &plugIn, &score);
        IOObjectRelease(service);
        if (created != kIOReturnSuccess || !plugIn)
            continue;
        IOUSBInterfaceInterface** interface = nullptr;
        const HRESULT queried = (*plugIn)->QueryInterface(
            plugIn, CFUUIDGetUUIDBytes(kIOUSBInterfaceInterfaceID), reinterpret_cast<LPVOID*>(&interface));
        (*plugIn)->Release(plugIn);
        if (queried != S_OK || !interface)
            continue;
        if ((*interface)->USBInterfaceOpen(interface) != kIOReturnSuccess) {
            (*interface)->Release(interface);
            continue;
        }
        const uint32_t before = wanted;
        recordPipes(interface, wanted);
        // An interface that gave no pipe is not kept; one that gave some stays open for them.
        if (wanted == before)
            closeAndRelease(interface);
    }
    IOObjectRelease(iterator);
    return wanted == 0;
}

void OrvoUCDevice::OSImpl::recordPipes(IOUSBInterfaceInterface** interface, uint32_t& wanted)
{
    UInt8 endpoints = 0;
    if ((*interface)->GetNumEndpoints(interface, &endpoints) != kIOReturnSuccess)
        return;
    for (UInt8 pipeRef = 1; pipeRef <= endpoints && pipeRef != 0; ++pipeRef) {
        UInt8 direction = 0, number = 0, transferType = 0, interval = 0;
        UInt16 maxPacketSize = 0;
        if ((*interface)
                ->GetPipeProperties(interface, pipeRef, &direction, &number, &transferType, &maxPacketSize,
                                    &interval) != kIOReturnSuccess)
            continue;
        const bool in = direction == kUSBIn;
        const bool out = direction == kUSBOut;
        VendorPipes* pipes = nullptr;
        uint32_t flag = 0;
        if (transferType == kUSBBulk) {
            pipes = &m_bulk;
            flag = in ? uint32_t{fPipeBulkIn} : out ? uint32_t{fPipeBulkOut} : 0;
        } else if (transferType == kUSBInterrupt) {
            pipes = &m_interrupt;
            flag = in ? uint32_t{fPipeInterruptIn} : out ? uint32_t{fPipeInterruptOut} : 0;
        }
        if (!pipes || flag == 0 || (wanted & flag) == 0)
            continue;
        if (in) {
            pipes->inPipe = pipeRef;
            pipes->inPacketSize = maxPacketSize;
        } else {
            pipes->outPipe = pipeRef;
            pipes->outPacketSize = maxPacketSize;
        }
        wanted &= ~flag;
        pipes->interface = interface;
        m_vendorInterface = interface;
    }
}

void OrvoUCDevice::OSImpl::closeVendorInterface()
{
    if (!m_vendorInterface)
        return;
    // Pipes found on an earlier interface keep that one open too; each open interface is closed once.
    IOUSBInterfaceInterface** const held[] = {m_vendorInterface, m_bulk.interface, m_interrupt.interface};
    for (size_t i = 0; i < std::size(held); ++i)
        if (held[i] && std::find(held, held + i, held[i]) == held + i)
            closeAndRelease(held[i]);
    m_vendorInterface = nullptr;

    // The async port went with the interface: its source can never deliver again.
    destroyAsyncSource();

    for (VendorPipes* pipes : {&m_bulk, &m_interrupt}) {
        std::lock_guard<std::mutex> lock(pipes->mutex);
        pipes->inPipe = pipes->outPipe = 0;
        pipes->inPacketSize = pipes->outPacketSize = 0;
        // Closing aborted the reads in flight, and releasing dropped their completions.
        pipes->readBuffer.reset();
        pipes->pendingReads = 0;
        pipes->abortedReads = 0;
        pipes->interface = nullptr;
    }
}

bool OrvoUCDevice::OSImpl::readFromPipe(fPipe pipe, void* buffer, size_t size, size_t& read)
{
    VendorPipes* pipes = pipe == fPipeBulkIn ? &m_bulk : pipe == fPipeInterruptIn ? &m_interrupt : nullptr;
    if (!pipes || !buffer || static_cast<UInt32>(size) == 0 || !pipes->interface || pipes->inPipe == 0)
        return false;
    UInt32 count = static_cast<UInt32>(size);
    const IOReturn status =
        (*pipes->interface)->ReadPipe(pipes->interface, static_cast<UInt8>(pipes->inPipe), buffer, &count);
    if (status != kIOReturnSuccess) {
        DAX2_TRACE_DETAIL(kCategory, "%s: ReadPipe(Bulk) failed with status 0x%x (%s)\n",
                          static_cast<unsigned>(status), statusAsString(static_cast<Status>(status)));
        return false;
    }
    read = count;
    return true;
}

bool OrvoUCDevice::OSImpl::writeToPipe(fPipe pipe, void* data, size_t size)
{
    VendorPipes* pipes = pipe == fPipeBulkOut ? &m_bulk : pipe == fPipeInterruptOut ? &m_interrupt : nullptr;
    if (!pipes || !data || size == 0)
        return false;
    std::lock_guard<std::mutex> lock(pipes->mutex);
    if (!pipes->interface || pipes->outPipe == 0)
        return false;
    return (*pipes->interface)
               ->WritePipe(pipes->interface, static_cast<UInt8>(pipes->outPipe), data,
                           static_cast<UInt32>(size)) == kIOReturnSuccess;
}

bool OrvoUCDevice::OSImpl::subscribeToPipe(fPipe pipe, InputCallback callback)
{
    VendorPipes* pipes = pipe == fPipeBulkIn ? &m_bulk : pipe == fPipeInterruptIn ? &m_interrupt : nullptr;
    if (!pipes || !m_vendorInterface)
        return false;
    if (!m_asyncSource && !createAsyncSource())
        return false;
    if (!pipes->interface || pipes->inPipe == 0 || pipes->inPacketSize == 0)
        return false;
    // A read of the earlier subscription may still be pending on the buffer about to be replaced.
    abortReads(*pipes);
    pipes->callback = std::move(callback);
    pipes->readBuffer.reset(new uint8_t[std::max(pipes->inPacketSize, kMinReadBufferSize)]());
    return startRead(*pipes);
}

bool OrvoUCDevice::OSImpl::createAsyncSource()
{
    mach_port_t port = MACH_PORT_NULL;
    const IOReturn status = (*m_vendorInterface)->CreateInterfaceAsyncPort(m_vendorInterface, &port);
    if (status != kIOReturnSuccess) {
        DAX2_TRACE_DETAIL(kCategory, "%s: CreateInterfaceAsyncPort failed with status 0x%x\n",
                          static_cast<unsigned>(status));
        return false;
    }
    CFMachPortContext context{0, m_vendorInterface, nullptr, nullptr, nullptr};
    CFMachPortRef machPort =
        CFMachPortCreateWithPort(kCFAllocatorDefault, port, IODispatchCalloutFromMessage, &context, nullptr);
    if (!machPort)
        return false;
    m_asyncSource = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, machPort, 0);
    CFRelease(machPort); // the source holds it
    if (!m_asyncSource)
        return false;
    m_asyncPort = port;
    CFRunLoopAddSource(CFRunLoopGetCurrent(), m_asyncSource, kCFRunLoopCommonModes);
    return true;
}

bool OrvoUCDevice::OSImpl::startRead(VendorPipes& pipes)
{
    const IOReturn status =
        (*pipes.interface)
            ->ReadPipeAsync(pipes.interface, static_cast<UInt8>(pipes.inPipe), pipes.readBuffer.get(),
                            pipes.inPacketSize, &ReadCompletition, &pipes);
    if (status != kIOReturnSuccess) {
        DAX2_TRACE_DETAIL(kCategory, "%s: ReadPipeAsync failed with status 0x%x (%s)\n",
                          static_cast<unsigned>(status), statusAsString(static_cast<Status>(status)));
        return false;
    }
    ++pipes.pendingReads;
    return true;
}

void OrvoUCDevice::OSImpl::ReadCompletition(void* refcon, IOReturn result, void* arg0)
{
    VendorPipes& pipes = *static_cast<VendorPipes*>(refcon);
    if (result == kIOReturnAborted && pipes.abortedReads > 0) {
        --pipes.abortedReads; // a read of an earlier stream
        return;
    }
    if (pipes.pendingReads > 0)
        --pipes.pendingReads;
    if (result != kIOReturnSuccess) {
        DAX2_TRACE_DETAIL(kCategory, "%s: ReadCompletition failed with status 0x%x (%s)\n",
                          static_cast<unsigned>(result), statusAsString(static_cast<Status>(result)));
        return;
    }
    if (!pipes.callback || !pipes.readBuffer)
        return;
    const size_t count = std::min<size_t>(reinterpret_cast<uintptr_t>(arg0), pipes.inPacketSize);
    // A copy: the callback may subscribe anew, which replaces the stored one.
    const InputCallback callback = pipes.callback;
    callback(pipes.readBuffer.get(), count);
    // The callback may have closed the pipes, unsubscribed or subscribed anew (which started its own
    // read); only a stream still running and idle reads on.
    if (pipes.interface && pipes.callback && pipes.readBuffer && pipes.pendingReads == 0)
        startRead(pipes);
}

void OrvoUCDevice::OSImpl::abortReads(VendorPipes& pipes)
{
    if (pipes.pendingReads == 0)
        return;
    (*pipes.interface)->AbortPipe(pipes.interface, static_cast<UInt8>(pipes.inPipe));
    pipes.abortedReads += pipes.pendingReads;
    pipes.pendingReads = 0;
}

void OrvoUCDevice::OSImpl::destroyAsyncSource()
{
    if (m_asyncSource) {
        CFRunLoopRemoveSource(CFRunLoopGetCurrent(), m_asyncSource, kCFRunLoopCommonModes);
        CFRelease(m_asyncSource);
        m_asyncSource = nullptr;
    }
    if (m_asyncPort != MACH_PORT_NULL) {
        mach_port_deallocate(mach_task_self(), m_asyncPort);
        m_asyncPort = MACH_PORT_NULL;
    }
    // The counts of aborted reads stay: their completions may still arrive on the interface's port
    // for a later subscription. Only closing the interface ends them.
}

void OrvoUCDevice::OSImpl::unsubscribeFromPipes()
{
    // Unsubscribing ends the reads in flight, which would otherwise go on writing into the buffers.
    abortReads(m_bulk);
    abortReads(m_interrupt);
    destroyAsyncSource();
    m_bulk.callback = nullptr;
    m_interrupt.callback = nullptr;
}

} // namespace Orvo::Dax2
