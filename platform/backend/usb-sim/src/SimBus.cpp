#include <OrvoPlatform/SimBus.h>

#include <OrvoPlatform/Clock.h>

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
    std::lock_guard<FutexMutex> lock(m_mutex);
    for (const auto& [id, slot] : m_plugged)
        if (slot.device == device)
            return id;
    device->pluggedIn();
    Slot slot;
    slot.interfaces = device->interfaces();
    for (const auto& interface : slot.interfaces) {
        for (const auto& endpoint : interface.endpoints) {
            Endpoint& state = slot.endpoints[endpoint.address];
            state.description = endpoint;
            state.interfaceNumber = interface.number;
        }
    }
    slot.device = std::move(device);
    return plugSlot(std::move(slot));
}

DeviceId SimBus::plug(std::shared_ptr<SimHidDevice> device)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    for (const auto& [id, slot] : m_plugged)
        if (slot.hid == device)
            return id;
    Slot slot;
    slot.hid = std::move(device);
    return plugSlot(std::move(slot));
}

DeviceId SimBus::plug(std::shared_ptr<SimDriverService> service, DeviceId parent)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    for (const auto& [id, slot] : m_plugged)
        if (slot.driver == service)
            return id;
    Slot slot;
    slot.driver = std::move(service);
    slot.parent = m_plugged.count(parent) ? parent : 0;
    return plugSlot(std::move(slot));
}

DeviceId SimBus::plugSlot(Slot slot)
{
    const DeviceId id = ++m_lastId;
    Slot& plugged = m_plugged[id] = std::move(slot);
    if (m_events)
        m_events->deviceArrived(describe(id, plugged));
    return id;
}

DeviceDescription SimBus::describe(DeviceId id, const Slot& slot) const
{
    DeviceDescription description;
    if (slot.device) {
        description = slot.device->description();
    } else if (slot.hid) {
        description.kind = ServiceKind::HidDevice;
        description.properties = slot.hid->config().properties;
    } else {
        description.kind = ServiceKind::DriverService;
        description.classNames = slot.driver->config().classNames;
        description.properties = slot.driver->config().properties;
        description.parent = slot.parent;
    }
    description.id = id;
    return description;
}

bool SimBus::unplug(DeviceId id)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    if (found == m_plugged.end())
        return false;
    Slot slot = std::move(found->second);
    m_plugged.erase(found);
    for (auto& [address, endpoint] : slot.endpoints)
        for (const auto& read : endpoint.reads)
            if (m_events)
                m_events->pipeTransferCompleted(read.first, kIOReturnNoDevice, nullptr, 0);
    for (; slot.hidOpens > 0; --slot.hidOpens)
        slot.hid->closed();
    if (m_events)
        m_events->deviceRemoved(id);
    return true;
}

std::vector<DeviceId> SimBus::pluggedDevices() const
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    std::vector<DeviceId> ids;
    for (const auto& entry : m_plugged)
        ids.push_back(entry.first);
    return ids;
}

void SimBus::injectFault(DeviceId id, SimFault fault)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    if (found != m_plugged.end())
        found->second.faults[fault.step].push_back(fault);
}

std::vector<SimTransfer> SimBus::transferLog() const
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    return m_log;
}

void SimBus::clearTransferLog()
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    m_log.clear();
}

void SimBus::setTransferLogging(bool on)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    m_logging = on;
    if (!on)
        m_log.clear();
}

IOReturn SimBus::start(DeviceEvents& events)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    m_events = &events;
    for (const auto& [id, slot] : m_plugged)
        events.deviceArrived(describe(id, slot));
    return kIOReturnSuccess;
}

void SimBus::stop()
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    m_events = nullptr;
}

bool SimBus::takeFault(DeviceId id, SimFault::Step step, SimFault& fault)
{
    auto found = m_plugged.find(id);
    return found != m_plugged.end() && takeFault(found->second, step, fault);
}

bool SimBus::takeFault(Slot& slot, SimFault::Step step, SimFault& fault)
{
    // Looked up, not indexed: a step nobody injected a fault for costs one search and no insert.
    auto queue = slot.faults.find(step);
    if (queue == slot.faults.end() || !takeFault(queue->second, fault))
        return false;
    // A used-up queue goes, so that a slot with no fault left has an empty table.
    if (queue->second.empty())
        slot.faults.erase(queue);
    return true;
}

bool SimBus::takeFault(std::deque<SimFault>& queue, SimFault& fault)
{
    if (queue.empty())
        return false;
    fault = queue.front();
    queue.pop_front();
    return true;
}

SimBus::Slot* SimBus::slotFor(DeviceId id, ServiceKind kind, SimFault::Step step, IOReturn& status)
{
    auto found = m_plugged.find(id);
    Slot* slot = found == m_plugged.end() ? nullptr : &found->second;
    const bool isKind = slot && (kind == ServiceKind::UsbDevice   ? slot->device != nullptr
                                 : kind == ServiceKind::HidDevice ? slot->hid != nullptr
                                                                  : slot->driver != nullptr);
    if (!isKind) {
        status = kIOReturnNoDevice;
        return nullptr;
    }
    SimFault fault;
    if (takeFault(id, step, fault)) {
        status = fault.status;
        return nullptr;
    }
    return slot;
}

SimBus::Client* SimBus::clientFor(UserClientId client, SimFault::Step step, IOReturn& status)
{
    auto found = m_clients.find(client);
    if (found == m_clients.end()) {
        status = kIOReturnBadArgument;
        return nullptr;
    }
    if (!m_plugged.count(found->second.service)) {
        status = kIOReturnNoDevice;
        return nullptr;
    }
    SimFault fault;
    if (takeFault(found->second.service, step, fault)) {
        status = fault.status;
        return nullptr;
    }
    return &found->second;
}

void SimBus::setLatency(DeviceId id, std::chrono::milliseconds latency)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    if (found != m_plugged.end())
        found->second.latency = std::max(latency, std::chrono::milliseconds(0));
}

IOReturn SimBus::finishTransfer(DeviceId id, const SetupPacket& setup, const uint8_t* bytes, IOReturn status,
                                uint32_t& bytesDone)
{
    if (status != kIOReturnSuccess)
        bytesDone = 0;
    bytesDone = std::min<uint32_t>(bytesDone, setup.wLength);
    if (m_logging)
        logTransfer(id, setup, bytes, status, bytesDone);
    return status;
}

IOReturn SimBus::controlTransfer(DeviceId device, const SetupPacket& setup, void* data, uint32_t timeoutMs,
                                 uint32_t& bytesDone)
{
    bytesDone = 0;
    auto* bytes = static_cast<uint8_t*>(data);
    std::unique_lock<FutexMutex> lock(m_mutex);
    const IOReturn status = transfer(device, setup, bytes, timeoutMs, bytesDone, lock);
    return finishTransfer(device, setup, bytes, status, bytesDone);
}

IOReturn SimBus::transfer(DeviceId id, const SetupPacket& setup, uint8_t* bytes, uint32_t timeoutMs,
                          uint32_t& bytesDone, std::unique_lock<FutexMutex>& lock)
{
    auto found = m_plugged.find(id);
    if (found == m_plugged.end() || !found->second.device)
        return kIOReturnNoDevice; // gone (or no USB device): nothing reaches a device
    const IOReturn opened = open(found->second);
    if (opened != kIOReturnSuccess)
        return opened; // the system refused to open it: nothing reaches the device

    const std::chrono::milliseconds latency = found->second.latency;
    if (latency.count() > 0) {
        const std::chrono::milliseconds bound(
            timeoutMs == 0 ? kControlTransferTimeoutMs : std::min(timeoutMs, kControlTransferTimeoutMs));
        lock.unlock(); // the device takes its time; the bus goes on meanwhile
        waitFor(std::min(latency, bound));
        lock.lock();
        found = m_plugged.find(id);
        if (found == m_plugged.end())
            return kIOReturnNoDevice; // unplugged meanwhile
        if (latency > bound)
            return kIOReturnTimeout; // no answer in time: the request does not reach the device
    }

    SimFault fault;
    if (!takeFault(found->second, SimFault::Step::Transfer, fault))
        return found->second.device->handleRequest(setup, bytes, bytesDone);
    switch (fault.kind) {
    case SimFault::Kind::Fail:
        return fault.status;
    case SimFault::Kind::Stall:
        return kIOUSBPipeStalled;
    case SimFault::Kind::ShortRead: {
        const IOReturn status = found->second.device->handleRequest(setup, bytes, bytesDone);
        if (setup.bmRequestType & kDirectionIn)
            bytesDone = std::min(bytesDone, fault.bytes);
        return status;
    }
    case SimFault::Kind::UnplugDuringTransfer:
        m_plugged.erase(found);
        if (m_events)
            m_events->deviceRemoved(id);
        return kIOReturnNoDevice;
    }
    return kIOReturnError;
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

IOReturn SimBus::open(Slot& slot)
{
    if (slot.opened)
        return kIOReturnSuccess;
    SimFault fault;
    if (takeFault(slot, SimFault::Step::Open, fault))
        return fault.status;
    slot.opened = true;
    return kIOReturnSuccess;
}

void SimBus::close(DeviceId device)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(device);
    if (found != m_plugged.end())
        found->second.opened = false;
}

bool SimBus::isOpen(DeviceId id) const
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    return found != m_plugged.end() && found->second.opened;
}

IOReturn SimBus::willCreatePlugIn(DeviceId device)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    if (!m_plugged.count(device))
        return kIOReturnNoDevice;
    SimFault fault;
    return takeFault(device, SimFault::Step::PlugIn, fault) ? fault.status : kIOReturnSuccess;
}

int32_t SimBus::willQueryInterface(DeviceId device)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    SimFault fault;
    return takeFault(device, SimFault::Step::Query, fault) ? fault.status : 0; // 0 is S_OK
}

// --- Interfaces and pipes ---------------------------------------------------------------------------

IOReturn SimBus::interfaces(DeviceId device, std::vector<InterfaceDescription>& interfaces)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(device);
    if (found == m_plugged.end())
        return kIOReturnNoDevice;
    interfaces = found->second.interfaces;
    return kIOReturnSuccess;
}

IOReturn SimBus::claimInterface(DeviceId device, uint8_t interfaceNumber)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(device);
    if (found == m_plugged.end())
        return kIOReturnNoDevice;
    Slot& slot = found->second;
    const bool known =
        std::any_of(slot.interfaces.begin(), slot.interfaces.end(),
                    [&](const auto& interface) { return interface.number == interfaceNumber; });
    if (!known)
        return kIOUSBInterfaceNotFound;
    const IOReturn opened = open(slot);
    if (opened != kIOReturnSuccess)
        return opened;
    SimFault fault;
    if (takeFault(device, SimFault::Step::Claim, fault))
        return fault.status;
    if (std::find(slot.claimed.begin(), slot.claimed.end(), interfaceNumber) == slot.claimed.end())
        slot.claimed.push_back(interfaceNumber);
    return kIOReturnSuccess;
}

void SimBus::releaseInterface(DeviceId device, uint8_t interfaceNumber)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(device);
    if (found == m_plugged.end())
        return;
    Slot& slot = found->second;
    slot.claimed.erase(std::remove(slot.claimed.begin(), slot.claimed.end(), interfaceNumber),
                       slot.claimed.end());
    for (auto& [address, endpoint] : slot.endpoints) {
        if (endpoint.interfaceNumber != interfaceNumber)
            continue;
        for (const auto& read : endpoint.reads)
            if (m_events)
                m_events->pipeTransferCompleted(read.first, kIOReturnAborted, nullptr, 0);
        endpoint.reads.clear();
    }
}

SimBus::Endpoint* SimBus::claimedEndpoint(DeviceId id, uint8_t interfaceNumber, uint8_t endpoint)
{
    auto found = m_plugged.find(id);
    if (found == m_plugged.end())
        return nullptr;
    Slot& slot = found->second;
    auto state = slot.endpoints.find(endpoint);
    if (state == slot.endpoints.end() || state->second.interfaceNumber != interfaceNumber ||
        std::find(slot.claimed.begin(), slot.claimed.end(), interfaceNumber) == slot.claimed.end())
        return nullptr;
    return &state->second;
}

IOReturn SimBus::pipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint,
                              uint8_t transferType, void* data, uint32_t length, uint32_t /*timeoutMs*/,
                              uint32_t& bytesDone)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    bytesDone = 0;
    if (!m_plugged.count(device))
        return kIOReturnNoDevice;
    Endpoint* state = claimedEndpoint(device, interfaceNumber, endpoint);
    if (!state)
        return kIOReturnNotOpen;
    if (state->description.transferType() != transferType)
        return kIOReturnBadArgument;
    SimFault fault;
    if (takeFault(device, SimFault::Step::Pipe, fault))
        return fault.kind == SimFault::Kind::Stall ? kIOUSBPipeStalled : fault.status;
    if (!state->description.isIn()) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        state->received.emplace_back(bytes, bytes + length);
        bytesDone = length;
        return kIOReturnSuccess;
    }
    if (state->waiting.empty())
        return kIOReturnTimeout; // the bus does not wait: nothing came within the bound
    std::vector<uint8_t> packet = std::move(state->waiting.front());
    state->waiting.pop_front();
    if (packet.size() > length)
        return kIOReturnOverrun;
    std::copy(packet.begin(), packet.end(), static_cast<uint8_t*>(data));
    bytesDone = static_cast<uint32_t>(packet.size());
    return kIOReturnSuccess;
}

IOReturn SimBus::submitPipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint,
                                    uint8_t transferType, TransferId transfer, uint32_t length,
                                    const uint8_t* outData)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    if (!m_plugged.count(device))
        return kIOReturnNoDevice;
    Endpoint* state = claimedEndpoint(device, interfaceNumber, endpoint);
    if (!state)
        return kIOReturnNotOpen;
    if (state->description.transferType() != transferType ||
        (!state->description.isIn() && !outData && length))
        return kIOReturnBadArgument;
    SimFault fault;
    if (takeFault(device, SimFault::Step::Pipe, fault))
        return fault.kind == SimFault::Kind::Stall ? kIOUSBPipeStalled : fault.status;
    if (!m_events)
        return kIOReturnNotReady;
    if (!state->description.isIn()) {
        state->received.emplace_back(outData, outData + length);
        m_events->pipeTransferCompleted(transfer, kIOReturnSuccess, nullptr, length);
        return kIOReturnSuccess;
    }
    if (state->waiting.empty()) {
        state->reads.emplace_back(transfer, length);
        return kIOReturnSuccess;
    }
    std::vector<uint8_t> packet = std::move(state->waiting.front());
    state->waiting.pop_front();
    if (packet.size() > length)
        m_events->pipeTransferCompleted(transfer, kIOReturnOverrun, nullptr, 0);
    else
        m_events->pipeTransferCompleted(transfer, kIOReturnSuccess, packet.data(),
                                        static_cast<uint32_t>(packet.size()));
    return kIOReturnSuccess;
}

void SimBus::abortPipe(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    Endpoint* state = claimedEndpoint(device, interfaceNumber, endpoint);
    if (!state)
        return;
    for (const auto& read : state->reads)
        if (m_events)
            m_events->pipeTransferCompleted(read.first, kIOReturnAborted, nullptr, 0);
    state->reads.clear();
}

bool SimBus::sendFromDevice(DeviceId id, uint8_t endpoint, std::vector<uint8_t> bytes)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    if (found == m_plugged.end())
        return false;
    auto state = found->second.endpoints.find(endpoint);
    if (state == found->second.endpoints.end() || !state->second.description.isIn())
        return false;
    Endpoint& in = state->second;
    if (in.reads.empty()) {
        in.waiting.push_back(std::move(bytes));
        return true;
    }
    const auto [transfer, length] = in.reads.front();
    in.reads.pop_front();
    if (m_events) {
        if (bytes.size() > length)
            m_events->pipeTransferCompleted(transfer, kIOReturnOverrun, nullptr, 0);
        else
            m_events->pipeTransferCompleted(transfer, kIOReturnSuccess, bytes.data(),
                                            static_cast<uint32_t>(bytes.size()));
    }
    return true;
}

std::vector<std::vector<uint8_t>> SimBus::receivedByDevice(DeviceId id, uint8_t endpoint) const
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    if (found == m_plugged.end())
        return {};
    auto state = found->second.endpoints.find(endpoint);
    return state == found->second.endpoints.end() ? std::vector<std::vector<uint8_t>>{}
                                                  : state->second.received;
}

size_t SimBus::pendingReads(DeviceId id, uint8_t endpoint) const
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    if (found == m_plugged.end())
        return 0;
    auto state = found->second.endpoints.find(endpoint);
    return state == found->second.endpoints.end() ? 0 : state->second.reads.size();
}

size_t SimBus::pendingReads() const
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    size_t reads = 0;
    for (const auto& [id, slot] : m_plugged)
        for (const auto& [address, endpoint] : slot.endpoints)
            reads += endpoint.reads.size();
    return reads;
}

size_t SimBus::openUserClients() const
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    return m_clients.size();
}

bool SimBus::isClaimed(DeviceId id, uint8_t interfaceNumber) const
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    return found != m_plugged.end() && std::find(found->second.claimed.begin(), found->second.claimed.end(),
                                                 interfaceNumber) != found->second.claimed.end();
}

// --- HID devices ------------------------------------------------------------------------------------

IOReturn SimBus::hidOpen(DeviceId device)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    IOReturn status = kIOReturnSuccess;
    Slot* slot = slotFor(device, ServiceKind::HidDevice, SimFault::Step::Open, status);
    if (!slot)
        return status;
    ++slot->hidOpens;
    slot->hid->opened();
    return kIOReturnSuccess;
}

void SimBus::hidClose(DeviceId device)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(device);
    if (found == m_plugged.end() || !found->second.hid || found->second.hidOpens == 0)
        return;
    --found->second.hidOpens;
    found->second.hid->closed();
}

IOReturn SimBus::hidGetReport(DeviceId device, HidReportType type, uint32_t reportId, uint8_t* buffer,
                              uint32_t& length)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    IOReturn status = kIOReturnSuccess;
    Slot* slot = slotFor(device, ServiceKind::HidDevice, SimFault::Step::Report, status);
    if (!slot) {
        length = 0;
        return status;
    }
    return slot->hid->getReport(type, reportId, buffer, length);
}

IOReturn SimBus::hidSetReport(DeviceId device, HidReportType type, uint32_t reportId, const uint8_t* data,
                              uint32_t length)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    IOReturn status = kIOReturnSuccess;
    Slot* slot = slotFor(device, ServiceKind::HidDevice, SimFault::Step::Report, status);
    if (!slot)
        return status;
    return slot->hid->receiveReport(type, reportId, data, length);
}

bool SimBus::sendInputReport(DeviceId id, std::vector<uint8_t> bytes)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_plugged.find(id);
    if (found == m_plugged.end() || !found->second.hid)
        return false;
    const uint32_t reportId = found->second.hid->config().numberedReports && !bytes.empty() ? bytes[0] : 0;
    if (m_events)
        m_events->hidInputReport(id, reportId, bytes.data(), bytes.size());
    return true;
}

// --- User clients of driver services ----------------------------------------------------------------

IOReturn SimBus::openUserClient(DeviceId service, uint32_t /*type*/, UserClientId& client)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    client = 0;
    IOReturn status = kIOReturnSuccess;
    Slot* slot = slotFor(service, ServiceKind::DriverService, SimFault::Step::Open, status);
    if (!slot)
        return status;
    client = ++m_lastClient;
    m_clients[client] = Client{service, slot->driver, {}};
    slot->driver->opened();
    return kIOReturnSuccess;
}

void SimBus::closeUserClient(UserClientId client)
{
    std::shared_ptr<SimDriverService> driver;
    {
        std::lock_guard<FutexMutex> lock(m_mutex);
        auto found = m_clients.find(client);
        if (found == m_clients.end())
            return;
        driver = std::move(found->second.driver);
        m_clients.erase(found);
    }
    driver->closed();
}

IOReturn SimBus::callUserClient(UserClientId client, const UserClientCall& call, UserClientReply& reply)
{
    std::shared_ptr<SimDriverService> driver;
    {
        std::lock_guard<FutexMutex> lock(m_mutex);
        IOReturn status = kIOReturnSuccess;
        Client* userClient = clientFor(client, SimFault::Step::Call, status);
        if (!userClient)
            return status;
        driver = userClient->driver;
    }
    return driver->call(call, reply); // without the bus's lock: the method is the test's code
}

IOReturn SimBus::mapUserClientMemory(UserClientId client, uint32_t memoryType, void*& address, uint64_t& size)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    address = nullptr;
    size = 0;
    IOReturn status = kIOReturnSuccess;
    Client* userClient = clientFor(client, SimFault::Step::Map, status);
    if (!userClient)
        return status;
    std::shared_ptr<std::vector<uint8_t>> memory = userClient->driver->memory(memoryType);
    if (!memory)
        return kIOReturnBadArgument;
    address = memory->data();
    size = memory->size();
    userClient->mappings.emplace_back(memoryType, std::move(memory));
    return kIOReturnSuccess;
}

IOReturn SimBus::unmapUserClientMemory(UserClientId client, uint32_t memoryType, void* address)
{
    std::lock_guard<FutexMutex> lock(m_mutex);
    auto found = m_clients.find(client);
    if (found == m_clients.end())
        return kIOReturnBadArgument;
    auto& mappings = found->second.mappings;
    auto mapping = std::find_if(mappings.begin(), mappings.end(), [&](const auto& entry) {
        return entry.first == memoryType && entry.second->data() == address;
    });
    if (mapping == mappings.end())
        return kIOReturnBadArgument;
    mappings.erase(mapping);
    return kIOReturnSuccess;
}

} // namespace orvo::platform::usb
