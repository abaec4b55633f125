#include <OrvoPlatform/LibusbBackend.h>

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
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

namespace {

constexpr auto kPollInterval = std::chrono::seconds(2);
constexpr long kEventWaitMicros = 200'000;

} // namespace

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
    DeviceId lastId = 0;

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
        timeval wait{0, kEventWaitMicros};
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
    const int initialised = libusb_init(&state.context);
    if (initialised != LIBUSB_SUCCESS) {
        state.context = nullptr;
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
    state.eventThread = std::thread([&state] { state.runEvents(); });
    return kIOReturnSuccess;
}

void LibusbBackend::stop()
{
    State& state = *m_state;
    if (!state.context)
        return;
    state.stopping = true;
    if (state.hotplug)
        libusb_hotplug_deregister_callback(state.context, state.hotplugHandle);
    libusb_interrupt_event_handler(state.context);
    if (state.eventThread.joinable())
        state.eventThread.join();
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
        auto found = state.byId.find(device);
        if (found == state.byId.end())
            return kIOReturnNoDevice;
        auto opened = state.opened.find(device);
        if (opened != state.opened.end()) {
            handle = opened->second;
        } else {
            const int result = libusb_open(found->second, &handle);
            if (result != LIBUSB_SUCCESS)
                return ioReturnFromLibusb(result);
            state.opened[device] = handle;
        }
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

void LibusbBackend::close(DeviceId device)
{
    libusb_device_handle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        auto opened = m_state->opened.find(device);
        if (opened == m_state->opened.end())
            return;
        handle = opened->second;
        m_state->opened.erase(opened);
    }
    libusb_close(handle);
}

} // namespace orvo::platform::usb
