#include <OrvoPlatform/SimBus.h>

#include <algorithm>

namespace orvo::platform::usb {

namespace {

constexpr uint8_t kDirectionIn = 0x80;

std::array<uint8_t, 8> wireBytes(const SetupPacket& setup)
{
    return {setup.bmRequestType,
            setup.bRequest,
            static_cast<uint8_t>(setup.wValue & 0xFF),
            static_cast<uint8_t>(setup.wValue >> 8),
            static_cast<uint8_t>(setup.wIndex & 0xFF),
            static_cast<uint8_t>(setup.wIndex >> 8),
            static_cast<uint8_t>(setup.wLength & 0xFF),
            static_cast<uint8_t>(setup.wLength >> 8)};
}

} // namespace

SimBus::SimBus() = default;
SimBus::~SimBus() = default;

DeviceId SimBus::plug(std::shared_ptr<SimDevice> device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [id, slot] : m_plugged)
        if (slot.device == device)
            return id;
    const DeviceId id = ++m_lastId;
    device->pluggedIn();
    m_plugged[id].device = std::move(device);
    if (m_events) {
        DeviceDescription description = m_plugged[id].device->description();
        description.id = id;
        m_events->deviceArrived(description);
    }
    return id;
}

bool SimBus::unplug(DeviceId id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_plugged.erase(id) == 0)
        return false;
    if (m_events)
        m_events->deviceRemoved(id);
    return true;
}

std::vector<DeviceId> SimBus::pluggedDevices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DeviceId> ids;
    for (const auto& entry : m_plugged)
        ids.push_back(entry.first);
    return ids;
}

void SimBus::injectFault(DeviceId id, SimFault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    if (found == m_plugged.end())
        return;
    switch (fault.step) {
    case SimFault::Step::PlugIn:
        found->second.plugInFaults.push_back(fault);
        break;
    case SimFault::Step::Query:
        found->second.queryFaults.push_back(fault);
        break;
    case SimFault::Step::Transfer:
        found->second.transferFaults.push_back(fault);
        break;
    }
}

std::vector<SimTransfer> SimBus::transferLog() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void SimBus::clearTransferLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

IOReturn SimBus::start(DeviceEvents& events)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events = &events;
    for (const auto& [id, slot] : m_plugged) {
        DeviceDescription description = slot.device->description();
        description.id = id;
        events.deviceArrived(description);
    }
    return kIOReturnSuccess;
}

void SimBus::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events = nullptr;
}

bool SimBus::takeFault(std::deque<SimFault>& queue, SimFault& fault)
{
    if (queue.empty())
        return false;
    fault = queue.front();
    queue.pop_front();
    return true;
}

IOReturn SimBus::controlTransfer(DeviceId device, const SetupPacket& setup, void* data,
                                 uint32_t /*timeoutMs*/, uint32_t& bytesDone)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bytesDone = 0;
    auto* bytes = static_cast<uint8_t*>(data);
    IOReturn status = kIOReturnNoDevice;
    auto found = m_plugged.find(device);
    SimFault fault;
    if (found == m_plugged.end()) {
        // Gone: nothing reaches a device.
    } else if (!takeFault(found->second.transferFaults, fault)) {
        status = found->second.device->handleRequest(setup, bytes, bytesDone);
    } else {
        switch (fault.kind) {
        case SimFault::Kind::Fail:
            status = fault.status;
            break;
        case SimFault::Kind::Stall:
            status = kIOUSBPipeStalled;
            break;
        case SimFault::Kind::ShortRead:
            status = found->second.device->handleRequest(setup, bytes, bytesDone);
            if (setup.bmRequestType & kDirectionIn)
                bytesDone = std::min(bytesDone, fault.bytes);
            break;
        case SimFault::Kind::UnplugDuringTransfer:
            m_plugged.erase(found);
            if (m_events)
                m_events->deviceRemoved(device);
            status = kIOReturnNoDevice;
            break;
        }
    }
    if (status != kIOReturnSuccess)
        bytesDone = 0;
    bytesDone = std::min<uint32_t>(bytesDone, setup.wLength);
    logTransfer(device, setup, bytes, status, bytesDone);
    return status;
}

void SimBus::logTransfer(DeviceId id, const SetupPacket& setup, const uint8_t* data, IOReturn status,
                         uint32_t bytesDone)
{
    SimTransfer record;
    record.device = id;
    record.setup = wireBytes(setup);
    const size_t count = (setup.bmRequestType & kDirectionIn) ? bytesDone : setup.wLength;
    if (data && count > 0)
        record.data.assign(data, data + count);
    record.status = status;
    record.bytesDone = bytesDone;
    m_log.push_back(std::move(record));
}

void SimBus::close(DeviceId /*device*/)
{
    // Simulated devices need no opening.
}

IOReturn SimBus::willCreatePlugIn(DeviceId device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_plugged.find(device);
    if (found == m_plugged.end())
        return kIOReturnNoDevice;
    SimFault fault;
    return takeFault(found->second.plugInFaults, fault) ? fault.status : kIOReturnSuccess;
}

int32_t SimBus::willQueryInterface(DeviceId device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_plugged.find(device);
    SimFault fault;
    if (found != m_plugged.end() && takeFault(found->second.queryFaults, fault))
        return fault.status;
    return 0; // S_OK
}

} // namespace orvo::platform::usb
