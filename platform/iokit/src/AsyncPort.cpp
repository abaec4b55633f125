#include "AsyncPort.h"

#include <algorithm>
#include <cstring>

namespace orvo::platform::iokit {

AsyncHub& AsyncHub::shared()
{
    // Never destroyed: completions of a back-end thread may arrive while statics go away.
    static AsyncHub* hub = new AsyncHub();
    return *hub;
}

void AsyncHub::createPort(mach_port_t name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ports[name].exists = true;
}

void AsyncHub::destroyPort(mach_port_t name)
{
    CFRunLoopSourceRef source = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_inFlight.begin(); it != m_inFlight.end();)
            it = it->second.port == name ? m_inFlight.erase(it) : std::next(it);
        auto entry = m_ports.find(name);
        if (entry == m_ports.end())
            return;
        Port& port = entry->second;
        if (port.receiver)
            port.receiver->valid = false;
        source = port.source;
        port.source = nullptr;
        port.receiver = nullptr;
        port.messages.clear();
        port.exists = false;
        eraseIfUnusedLocked(entry);
    }
    if (source) {
        CFRunLoopSourceInvalidate(source);
        CFRelease(source);
    }
}

bool AsyncHub::portExists(mach_port_t name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto entry = m_ports.find(name);
    return entry != m_ports.end() && entry->second.exists;
}

void AsyncHub::eraseIfUnusedLocked(std::map<mach_port_t, Port>::iterator entry)
{
    const Port& port = entry->second;
    if (!port.exists && !port.receiver && !port.source && port.loops.empty())
        m_ports.erase(entry);
}

void AsyncHub::started(mach_port_t port, std::shared_ptr<AsyncTransfer> transfer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const usb::TransferId id = transfer->id;
    m_inFlight[id] = InFlight{port, std::move(transfer)};
}

void AsyncHub::forget(usb::TransferId id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inFlight.erase(id);
}

void AsyncHub::completed(usb::TransferId id, IOReturn status, const uint8_t* data, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_inFlight.find(id);
    if (found == m_inFlight.end())
        return;
    const mach_port_t port = found->second.port;
    std::shared_ptr<AsyncTransfer> transfer = std::move(found->second.transfer);
    m_inFlight.erase(found);
    transfer->status = status;
    transfer->count = std::min(bytes, transfer->size);
    if (transfer->in) {
        // Only the bytes of a successful read travel on; the rest of the buffer stays as it was.
        if (status == kIOReturnSuccess && data)
            transfer->bytes.assign(data, data + transfer->count);
        else
            transfer->count = 0;
    }
    queueLocked(port, std::move(transfer));
}

void AsyncHub::abort(mach_port_t port, uint8_t pipeRef)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto entry = m_ports.find(port);
    if (entry == m_ports.end())
        return;
    auto matches = [&](const AsyncTransfer& transfer) { return pipeRef == 0 || transfer.pipeRef == pipeRef; };
    auto abortOne = [](AsyncTransfer& transfer) {
        transfer.status = kIOReturnAborted;
        transfer.count = 0;
        transfer.bytes.clear();
    };
    for (const auto& message : entry->second.messages)
        if (matches(*message))
            abortOne(*message);
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (it->second.port == port && matches(*it->second.transfer)) {
            std::shared_ptr<AsyncTransfer> transfer = std::move(it->second.transfer);
            it = m_inFlight.erase(it);
            abortOne(*transfer);
            queueLocked(port, std::move(transfer));
        } else {
            ++it;
        }
    }
}

void AsyncHub::queueLocked(mach_port_t name, std::shared_ptr<AsyncTransfer> transfer)
{
    auto entry = m_ports.find(name);
    if (entry == m_ports.end() || !entry->second.exists)
        return;
    Port& port = entry->second;
    port.messages.push_back(std::move(transfer));
    if (port.source) {
        CFRunLoopSourceSignal(port.source);
        for (CFRunLoopRef loop : port.loops)
            CFRunLoopWakeUp(loop);
    }
}

std::shared_ptr<AsyncTransfer> AsyncHub::takeMessage(mach_port_t name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto entry = m_ports.find(name);
    if (entry == m_ports.end() || entry->second.messages.empty())
        return nullptr;
    std::shared_ptr<AsyncTransfer> transfer = std::move(entry->second.messages.front());
    entry->second.messages.pop_front();
    if (transfer->in && transfer->status == kIOReturnSuccess && !transfer->bytes.empty() && transfer->buffer)
        std::memcpy(transfer->buffer, transfer->bytes.data(), transfer->bytes.size());
    transfer->bytes.clear();
    return transfer;
}

__CFMachPort* AsyncHub::attach(mach_port_t name, __CFMachPort* made)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Port& port = m_ports[name];
    if (port.receiver && port.receiver->valid) {
        CFRetain(port.receiver);
        return port.receiver;
    }
    port.receiver = made;
    return nullptr;
}

CFRunLoopSourceRef AsyncHub::copySource(__CFMachPort* machPort)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto entry = m_ports.find(machPort->name);
    if (entry == m_ports.end() || entry->second.receiver != machPort || !entry->second.source)
        return nullptr;
    CFRetain(entry->second.source);
    return entry->second.source;
}

void AsyncHub::setSource(__CFMachPort* machPort, CFRunLoopSourceRef source)
{
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto entry = m_ports.find(machPort->name);
        if (entry != m_ports.end() && entry->second.receiver == machPort && machPort->valid &&
            !entry->second.source) {
            entry->second.source = source;
            taken = true;
            // Messages that came before the source did.
            if (!entry->second.messages.empty())
                CFRunLoopSourceSignal(source);
        }
    }
    if (!taken)
        CFRelease(source);
}

CFRunLoopSourceRef AsyncHub::detach(__CFMachPort* machPort)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    machPort->valid = false;
    auto entry = m_ports.find(machPort->name);
    if (entry == m_ports.end() || entry->second.receiver != machPort)
        return nullptr;
    CFRunLoopSourceRef source = entry->second.source;
    entry->second.source = nullptr;
    entry->second.receiver = nullptr;
    entry->second.messages.clear();
    eraseIfUnusedLocked(entry);
    return source;
}

void AsyncHub::scheduled(__CFMachPort* machPort, CFRunLoopRef loop)
{
    CFRetain(loop);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ports[machPort->name].loops.push_back(loop);
}

void AsyncHub::cancelled(__CFMachPort* machPort, CFRunLoopRef loop)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto entry = m_ports.find(machPort->name);
        if (entry != m_ports.end()) {
            auto& loops = entry->second.loops;
            auto it = std::find(loops.begin(), loops.end(), loop);
            if (it != loops.end()) {
                loops.erase(it);
                found = true;
            }
            eraseIfUnusedLocked(entry);
        }
    }
    if (found)
        CFRelease(loop);
}

} // namespace orvo::platform::iokit

void IODispatchCalloutFromMessage(CFMachPortRef /*port*/, void* msg, CFIndex /*size*/, void* /*info*/)
{
    auto* transfer = static_cast<orvo::platform::iokit::AsyncTransfer*>(msg);
    if (transfer && transfer->callback)
        transfer->callback(transfer->refcon, transfer->status,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(transfer->count)));
}
