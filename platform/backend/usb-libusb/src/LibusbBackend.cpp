#include <OrvoPlatform/LibusbBackend.h>

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace orvo::platform::usb {

IOReturn ioReturnFromLibusb(int libusbResult)
{
    if (libusbResult >= 0)
        return kIOReturnSuccess;
    switch (libusbResult) {
    case LIBUSB_ERROR_IO:
        return kIOReturnIOError;
    case LIBUSB_ERROR_INVALID_PARAM:
        return kIOReturnBadArgument;
    case LIBUSB_ERROR_ACCESS:
        return kIOReturnNotPrivileged;
    case LIBUSB_ERROR_NO_DEVICE:
        return kIOReturnNoDevice;
    case LIBUSB_ERROR_NOT_FOUND:
        return kIOReturnNotFound;
    case LIBUSB_ERROR_BUSY:
        return kIOReturnBusy;
    case LIBUSB_ERROR_TIMEOUT:
        return kIOReturnTimeout;
    case LIBUSB_ERROR_OVERFLOW:
        return kIOReturnOverrun;
    case LIBUSB_ERROR_PIPE:
        return kIOUSBPipeStalled;
    case LIBUSB_ERROR_INTERRUPTED:
        return kIOReturnAborted;
    case LIBUSB_ERROR_NO_MEM:
        return kIOReturnNoMemory;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return kIOReturnUnsupported;
    default:
        return kIOReturnError;
    }
}

IOReturn ioReturnFromTransferStatus(int transferStatus)
{
    switch (transferStatus) {
    case LIBUSB_TRANSFER_COMPLETED:
        return kIOReturnSuccess;
    case LIBUSB_TRANSFER_CANCELLED:
        return kIOReturnAborted;
    case LIBUSB_TRANSFER_STALL:
        return kIOUSBPipeStalled;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return kIOReturnNoDevice;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return kIOReturnTimeout;
    case LIBUSB_TRANSFER_OVERFLOW:
        return kIOReturnOverrun;
    default:
        return kIOReturnIOError;
    }
}

std::vector<InterfaceDescription> interfacesOfConfiguration(const libusb_config_descriptor& config)
{
    std::vector<InterfaceDescription> interfaces;
    if (!config.interface)
        return interfaces;
    for (uint8_t i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& interface = config.interface[i];
        if (interface.num_altsetting < 1 || !interface.altsetting)
            continue;
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        InterfaceDescription description;
        description.number = setting.bInterfaceNumber;
        description.alternateSetting = setting.bAlternateSetting;
        description.interfaceClass = setting.bInterfaceClass;
        description.interfaceSubClass = setting.bInterfaceSubClass;
        description.interfaceProtocol = setting.bInterfaceProtocol;
        for (uint8_t e = 0; setting.endpoint && e < setting.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
            description.endpoints.push_back({endpoint.bEndpointAddress, endpoint.bmAttributes,
                                             static_cast<uint16_t>(endpoint.wMaxPacketSize & 0x07FF),
                                             endpoint.bInterval});
        }
        interfaces.push_back(std::move(description));
    }
    return interfaces;
}

IOReturn mayClaimInterface(const std::vector<InterfaceDescription>& interfaces, uint8_t interfaceNumber)
{
    for (const auto& interface : interfaces)
        if (interface.number == interfaceNumber)
            return interface.interfaceClass == LIBUSB_CLASS_VENDOR_SPEC ? kIOReturnSuccess
                                                                        : kIOReturnExclusiveAccess;
    return kIOUSBInterfaceNotFound;
}

namespace {

constexpr auto kPollInterval = std::chrono::seconds(2);
// The wait handed to libusb when there is no bound: a day, which its millisecond count still holds.
constexpr auto kUnboundedEventWait = std::chrono::hours(24);

} // namespace

std::optional<std::chrono::milliseconds> eventWaitBound(bool hotplug,
                                                        std::chrono::steady_clock::duration sinceListing)
{
    using std::chrono::milliseconds;
    if (hotplug)
        return std::nullopt;
    if (sinceListing >= kPollInterval)
        return milliseconds(0);
    // Rounded up, so that the wait never ends just before the listing is due.
    return std::chrono::ceil<milliseconds>(kPollInterval - sinceListing);
}

struct LibusbBackend::State {
    libusb_context* context = nullptr;
    DeviceEvents* events = nullptr;
    bool hotplug = false;
    libusb_hotplug_callback_handle hotplugHandle = 0;
    std::thread eventThread;
    std::atomic<bool> stopping{false};

    // The tables; the event thread (hot-plug, polling) and the main thread (transfers) share them.
    std::mutex mutex;
    std::map<libusb_device*, DeviceId> present; // each holds one reference to its device
    std::map<DeviceId, libusb_device*> byId;
    std::map<DeviceId, libusb_device_handle*> opened; // also of devices that have gone, until closed
    std::map<DeviceId, std::set<uint8_t>> claimed;    // interface numbers, of opened devices
    DeviceId lastId = 0;

    // Asynchronous pipe transfers from their submission until their callback on the event thread.
    struct Pending {
        State* state;
        TransferId id;
        DeviceId device;
        uint8_t endpoint;
        libusb_transfer* transfer;
    };
    std::map<TransferId, Pending*> inFlight; // under `mutex`
    std::condition_variable transferEnded;

    // The device's handle, opened on first use. Called with `mutex` held.
    IOReturn handleLocked(DeviceId device, libusb_device_handle*& handle);
    // The interfaces of the device's active configuration. Called with `mutex` held.
    IOReturn interfacesLocked(DeviceId device, std::vector<InterfaceDescription>& interfaces);
    // The handle of a present device whose interface the caller has claimed: kIOReturnNoDevice for a
    // device that has gone, kIOReturnNotOpen for an interface not claimed. Called with `mutex` held.
    IOReturn claimedHandleLocked(DeviceId device, uint8_t interfaceNumber, libusb_device_handle*& handle);
    // Cancels the transfers `which` picks and waits until their callbacks have run.
    template <class Which> void cancelAndWait(Which which);
    static void LIBUSB_CALL onTransfer(libusb_transfer* transfer);

    static int LIBUSB_CALL onHotplug(libusb_context* context, libusb_device* device,
                                     libusb_hotplug_event event, void* user);
    void arrived(libusb_device* device);
    void removed(libusb_device* device);
    void pollDevices();
    void runEvents();
};

// Records the device and queues its arrival; no I/O (the descriptor is libusb's cached copy).
void LibusbBackend::State::arrived(libusb_device* device)
{
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS)
        return;
    DeviceDescription description;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (present.count(device))
            return;
        description.id = ++lastId;
        present[libusb_ref_device(device)] = description.id;
        byId[description.id] = device;
    }
    description.vendorId = descriptor.idVendor;
    description.productId = descriptor.idProduct;
    description.releaseNumber = descriptor.bcdDevice;
    events->deviceArrived(description);
}

void LibusbBackend::State::removed(libusb_device* device)
{
    DeviceId id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = present.find(device);
        if (found == present.end())
            return;
        id = found->second;
        present.erase(found);
        byId.erase(id);
    }
    libusb_unref_device(device);
    events->deviceRemoved(id);
}

// Lists the devices and reports the difference to the last list.
void LibusbBackend::State::pollDevices()
{
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0)
        return;
    const std::set<libusb_device*> now(list, list + count);
    std::vector<libusb_device*> gone;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : present)
            if (!now.count(entry.first))
                gone.push_back(entry.first);
    }
    for (libusb_device* device : gone)
        removed(device);
    for (libusb_device* device : now)
        arrived(device);
    libusb_free_device_list(list, 1);
}

void LibusbBackend::State::runEvents()
{
    auto lastPoll = std::chrono::steady_clock::now();
    while (!stopping.load()) {
        // stop() sets `stopping` before it interrupts, and an interrupt that comes before the wait
        // ends the next wait at once, so the thread never sleeps through the stop.
        const std::chrono::milliseconds bound =
            eventWaitBound(hotplug, std::chrono::steady_clock::now() - lastPoll)
                .value_or(kUnboundedEventWait);
        timeval wait{static_cast<time_t>(bound.count() / 1000),
                     static_cast<suseconds_t>(bound.count() % 1000 * 1000)};
        libusb_handle_events_timeout_completed(context, &wait, nullptr);
        if (!hotplug && std::chrono::steady_clock::now() - lastPoll >= kPollInterval) {
            pollDevices();
            lastPoll = std::chrono::steady_clock::now();
        }
    }
}

// Runs on the event thread (or inside start for the devices present): only records and queues.
int LIBUSB_CALL LibusbBackend::State::onHotplug(libusb_context*, libusb_device* device,
                                                libusb_hotplug_event event, void* user)
{
    auto* state = static_cast<State*>(user);
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
        state->arrived(device);
    else
        state->removed(device);
    return 0; // stay registered
}

LibusbBackend::LibusbBackend() : m_state(std::make_unique<State>()) {}

LibusbBackend::~LibusbBackend()
{
    stop();
}

bool LibusbBackend::usesHotplug() const
{
    return m_state->hotplug;
}

IOReturn LibusbBackend::start(DeviceEvents& events)
{
    State& state = *m_state;
    if (state.context)
        return kIOReturnSuccess;
    // The event thread starts first and runs the events once the rest is set up (or ends at once
    // when that fails): a thread that cannot start (the thread limit) leaves nothing to undo and
    // no device reported.
    std::promise<bool> setUp;
    try {
        state.eventThread = std::thread([&state, run = setUp.get_future()]() mutable {
            if (run.get())
                state.runEvents();
        });
    } catch (const std::system_error&) {
        return kIOReturnNoResources;
    }
    const int initialised = libusb_init(&state.context);
    if (initialised != LIBUSB_SUCCESS) {
        state.context = nullptr;
        setUp.set_value(false);
        state.eventThread.join();
        return ioReturnFromLibusb(initialised);
    }
    state.events = &events;
    state.stopping = false;
    state.hotplug =
        libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) &&
        libusb_hotplug_register_callback(
            state.context,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            LIBUSB_HOTPLUG_MATCH_ANY, &State::onHotplug, &state, &state.hotplugHandle) == LIBUSB_SUCCESS;
    if (!state.hotplug)
        state.pollDevices(); // the devices present, before start returns
    setUp.set_value(true);
    return kIOReturnSuccess;
}

void LibusbBackend::stop()
{
    State& state = *m_state;
    if (!state.context)
        return;
    state.cancelAndWait([](const State::Pending&) { return true; }); // the event thread still runs
    state.stopping = true;
    if (state.hotplug)
        libusb_hotplug_deregister_callback(state.context, state.hotplugHandle);
    libusb_interrupt_event_handler(state.context);
    if (state.eventThread.joinable())
        state.eventThread.join();
    for (const auto& [device, numbers] : state.claimed)
        for (uint8_t number : numbers)
            libusb_release_interface(state.opened.at(device), number);
    state.claimed.clear();
    for (const auto& entry : state.opened)
        libusb_close(entry.second);
    for (const auto& entry : state.present)
        libusb_unref_device(entry.first);
    state.opened.clear();
    state.present.clear();
    state.byId.clear();
    libusb_exit(state.context);
    state.context = nullptr;
    state.events = nullptr;
    state.hotplug = false;
}

IOReturn LibusbBackend::controlTransfer(DeviceId device, const SetupPacket& setup, void* data,
                                        uint32_t timeoutMs, uint32_t& bytesDone)
{
    State& state = *m_state;
    bytesDone = 0;
    libusb_device_handle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const IOReturn opened = state.handleLocked(device, handle);
        if (opened != kIOReturnSuccess)
            return opened;
    }
    // The handle is closed only by close() and stop(), which the registry calls on this thread.
    const unsigned int timeout =
        timeoutMs == 0 ? kControlTransferTimeoutMs : std::min(timeoutMs, kControlTransferTimeoutMs);
    const int result =
        libusb_control_transfer(handle, setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex,
                                static_cast<unsigned char*>(data), setup.wLength, timeout);
    if (result < 0)
        return ioReturnFromLibusb(result);
    bytesDone = std::min<uint32_t>(static_cast<uint32_t>(result), setup.wLength);
    return kIOReturnSuccess;
}

IOReturn LibusbBackend::State::handleLocked(DeviceId device, libusb_device_handle*& handle)
{
    auto found = byId.find(device);
    if (found == byId.end())
        return kIOReturnNoDevice;
    auto existing = opened.find(device);
    if (existing != opened.end()) {
        handle = existing->second;
        return kIOReturnSuccess;
    }
    const int result = libusb_open(found->second, &handle);
    if (result != LIBUSB_SUCCESS)
        return ioReturnFromLibusb(result);
    opened[device] = handle;
    return kIOReturnSuccess;
}

IOReturn LibusbBackend::State::interfacesLocked(DeviceId device,
                                                std::vector<InterfaceDescription>& interfaces)
{
    auto found = byId.find(device);
    if (found == byId.end())
        return kIOReturnNoDevice;
    libusb_config_descriptor* config = nullptr;
    const int result = libusb_get_active_config_descriptor(found->second, &config);
    if (result != LIBUSB_SUCCESS)
        return ioReturnFromLibusb(result);
    interfaces = interfacesOfConfiguration(*config);
    libusb_free_config_descriptor(config);
    return kIOReturnSuccess;
}

IOReturn LibusbBackend::State::claimedHandleLocked(DeviceId device, uint8_t interfaceNumber,
                                                   libusb_device_handle*& handle)
{
    if (!byId.count(device))
        return kIOReturnNoDevice;
    auto numbers = claimed.find(device);
    if (numbers == claimed.end() || !numbers->second.count(interfaceNumber))
        return kIOReturnNotOpen;
    handle = opened.at(device);
    return kIOReturnSuccess;
}

template <class Which> void LibusbBackend::State::cancelAndWait(Which which)
{
    std::unique_lock<std::mutex> lock(mutex);
    auto anyLeft = [&] {
        return std::any_of(inFlight.begin(), inFlight.end(),
                           [&](const auto& entry) { return which(*entry.second); });
    };
    for (const auto& entry : inFlight)
        if (which(*entry.second))
            libusb_cancel_transfer(entry.second->transfer);
    transferEnded.wait(lock, [&] { return !anyLeft(); });
}

// Runs on the event thread: reports the end, then frees the transfer and its buffer.
void LIBUSB_CALL LibusbBackend::State::onTransfer(libusb_transfer* transfer)
{
    auto* pending = static_cast<Pending*>(transfer->user_data);
    State& state = *pending->state;
    const IOReturn status = ioReturnFromTransferStatus(transfer->status);
    const uint32_t bytes = transfer->actual_length > 0 ? static_cast<uint32_t>(transfer->actual_length) : 0;
    state.events->pipeTransferCompleted(pending->id, status, transfer->buffer,
                                        std::min<uint32_t>(bytes, transfer->length));
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.inFlight.erase(pending->id);
    }
    state.transferEnded.notify_all();
    libusb_free_transfer(transfer); // LIBUSB_TRANSFER_FREE_BUFFER frees the buffer too
    delete pending;
}

void LibusbBackend::close(DeviceId device)
{
    State& state = *m_state;
    state.cancelAndWait([device](const State::Pending& pending) { return pending.device == device; });
    libusb_device_handle* handle = nullptr;
    std::set<uint8_t> claimed;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        auto opened = state.opened.find(device);
        if (opened == state.opened.end())
            return;
        handle = opened->second;
        state.opened.erase(opened);
        claimed = std::move(state.claimed[device]);
        state.claimed.erase(device);
    }
    for (uint8_t number : claimed)
        libusb_release_interface(handle, number);
    libusb_close(handle);
}

IOReturn LibusbBackend::interfaces(DeviceId device, std::vector<InterfaceDescription>& interfaces)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->interfacesLocked(device, interfaces);
}

IOReturn LibusbBackend::claimInterface(DeviceId device, uint8_t interfaceNumber)
{
    State& state = *m_state;
    libusb_device_handle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        std::vector<InterfaceDescription> interfaces;
        IOReturn status = state.interfacesLocked(device, interfaces);
        if (status == kIOReturnSuccess)
            status = mayClaimInterface(interfaces, interfaceNumber);
        if (status == kIOReturnSuccess)
            status = state.handleLocked(device, handle);
        if (status != kIOReturnSuccess)
            return status;
        if (state.claimed[device].count(interfaceNumber))
            return kIOReturnSuccess;
    }
    const int result = libusb_claim_interface(handle, interfaceNumber);
    if (result != LIBUSB_SUCCESS)
        return result == LIBUSB_ERROR_BUSY ? kIOReturnExclusiveAccess : ioReturnFromLibusb(result);
    std::lock_guard<std::mutex> lock(state.mutex);
    state.claimed[device].insert(interfaceNumber);
    return kIOReturnSuccess;
}

void LibusbBackend::releaseInterface(DeviceId device, uint8_t interfaceNumber)
{
    State& state = *m_state;
    libusb_device_handle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        auto claimed = state.claimed.find(device);
        auto opened = state.opened.find(device);
        if (claimed == state.claimed.end() || !claimed->second.erase(interfaceNumber) ||
            opened == state.opened.end())
            return;
        handle = opened->second;
    }
    libusb_release_interface(handle, interfaceNumber);
}

IOReturn LibusbBackend::pipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint,
                                     uint8_t transferType, void* data, uint32_t length, uint32_t timeoutMs,
                                     uint32_t& bytesDone)
{
    State& state = *m_state;
    bytesDone = 0;
    libusb_device_handle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const IOReturn status = state.claimedHandleLocked(device, interfaceNumber, handle);
        if (status != kIOReturnSuccess)
            return status;
    }
    if (length > static_cast<uint32_t>(INT32_MAX))
        return kIOReturnBadArgument;
    const unsigned int timeout =
        timeoutMs == 0 ? kPipeTransferTimeoutMs : std::min(timeoutMs, kPipeTransferTimeoutMs);
    int transferred = 0;
    auto* bytes = static_cast<unsigned char*>(data);
    int result = LIBUSB_ERROR_INVALID_PARAM;
    if (transferType == LIBUSB_TRANSFER_TYPE_BULK)
        result =
            libusb_bulk_transfer(handle, endpoint, bytes, static_cast<int>(length), &transferred, timeout);
    else if (transferType == LIBUSB_TRANSFER_TYPE_INTERRUPT)
        result = libusb_interrupt_transfer(handle, endpoint, bytes, static_cast<int>(length), &transferred,
                                           timeout);
    if (result != LIBUSB_SUCCESS)
        return ioReturnFromLibusb(result);
    bytesDone = std::min<uint32_t>(transferred > 0 ? static_cast<uint32_t>(transferred) : 0, length);
    return kIOReturnSuccess;
}

IOReturn LibusbBackend::submitPipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint,
                                           uint8_t transferType, TransferId transfer, uint32_t length,
                                           const uint8_t* outData)
{
    State& state = *m_state;
    if (transferType != LIBUSB_TRANSFER_TYPE_BULK && transferType != LIBUSB_TRANSFER_TYPE_INTERRUPT)
        return kIOReturnBadArgument;
    if (length > static_cast<uint32_t>(INT32_MAX) || (!(endpoint & LIBUSB_ENDPOINT_IN) && length && !outData))
        return kIOReturnBadArgument;
    std::lock_guard<std::mutex> lock(state.mutex);
    libusb_device_handle* handle = nullptr;
    const IOReturn status = state.claimedHandleLocked(device, interfaceNumber, handle);
    if (status != kIOReturnSuccess)
        return status;
    // The buffer is the back-end's: the registry copies what arrives before it reaches the caller.
    auto* buffer = static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
    libusb_transfer* made = libusb_alloc_transfer(0);
    if (!buffer || !made) {
        std::free(buffer);
        libusb_free_transfer(made);
        return kIOReturnNoMemory;
    }
    if (!(endpoint & LIBUSB_ENDPOINT_IN) && length > 0)
        std::memcpy(buffer, outData, length);
    auto* pending = new State::Pending{&state, transfer, device, endpoint, made};
    if (transferType == LIBUSB_TRANSFER_TYPE_BULK)
        libusb_fill_bulk_transfer(made, handle, endpoint, buffer, static_cast<int>(length),
                                  &State::onTransfer, pending, 0);
    else
        libusb_fill_interrupt_transfer(made, handle, endpoint, buffer, static_cast<int>(length),
                                       &State::onTransfer, pending, 0);
    made->flags |= LIBUSB_TRANSFER_FREE_BUFFER;
    state.inFlight[transfer] = pending;
    const int result = libusb_submit_transfer(made);
    if (result != LIBUSB_SUCCESS) {
        state.inFlight.erase(transfer);
        libusb_free_transfer(made);
        delete pending;
        return ioReturnFromLibusb(result);
    }
    return kIOReturnSuccess;
}

void LibusbBackend::abortPipe(DeviceId device, uint8_t /*interfaceNumber*/, uint8_t endpoint)
{
    // Their callbacks report kIOReturnAborted from the event thread; the registry does not wait.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    for (const auto& entry : m_state->inFlight)
        if (entry.second->device == device && entry.second->endpoint == endpoint)
            libusb_cancel_transfer(entry.second->transfer);
}

} // namespace orvo::platform::usb
