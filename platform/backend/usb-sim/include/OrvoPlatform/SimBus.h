#pragma once
// The simulated USB bus: a USB back-end (UsbBackend.h) whose devices are SimDevice objects that
// tests and the demo mode plug in and unplug. It can inject a failure at each step of the road to a
// device (plug-in creation, QueryInterface, a transfer) and logs every control transfer.
//
// Threads: plug, unplug, injectFault and the log may be called from any thread (the test's or the
// main thread); they lock the bus. Arrivals and removals only queue into the registry (see
// UsbBackend.h), so they reach IOKit clients from the run loop. The registry's calls arrive on the
// main thread; the bus calls its devices with its lock held, so a device must not call the bus.
#include <OrvoPlatform/SimDevice.h>
#include <OrvoPlatform/UsbBackend.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orvo::platform::usb {

// One injected failure. Each is used up by the next operation of its step on its device, in the
// order injected.
struct SimFault {
    enum class Step {
        PlugIn,   // IOCreatePlugInInterfaceForService answers `status`
        Query,    // QueryInterface for the device interface answers `status` (an HRESULT)
        Transfer, // the next control transfer fails as `kind` says
    };
    enum class Kind {
        Fail,                 // answers `status` without reaching the device
        Stall,                // the device's pipe stalls (kIOUSBPipeStalled); the device sees nothing
        ShortRead,            // the device answers, but only its first `bytes` bytes arrive
        UnplugDuringTransfer, // the device is unplugged while the transfer runs: kIOReturnNoDevice,
                              // and its removal is queued before the transfer returns
    };
    Step step = Step::Transfer;
    Kind kind = Kind::Fail;
    int32_t status = 0;
    uint32_t bytes = 0;

    static SimFault failPlugIn(IOReturn status) { return {Step::PlugIn, Kind::Fail, status, 0}; }
    static SimFault failQuery(int32_t hresult) { return {Step::Query, Kind::Fail, hresult, 0}; }
    static SimFault failTransfer(IOReturn status) { return {Step::Transfer, Kind::Fail, status, 0}; }
    static SimFault stall() { return {Step::Transfer, Kind::Stall, 0, 0}; }
    static SimFault shortRead(uint32_t bytes) { return {Step::Transfer, Kind::ShortRead, 0, bytes}; }
    static SimFault unplugDuringTransfer() { return {Step::Transfer, Kind::UnplugDuringTransfer, 0, 0}; }
};

// One control transfer as the bus saw it.
struct SimTransfer {
    DeviceId device = 0;
    std::array<uint8_t, 8> setup{}; // the setup packet as on the wire (16-bit fields little-endian)
    std::vector<uint8_t> data;      // device-to-host: the bytes that reached the host; else the bytes sent
    IOReturn status = 0;
    uint32_t bytesDone = 0;
};

class SimBus final : public UsbBackend {
public:
    SimBus();
    ~SimBus() override;

    // Plugs `device` in: it powers up (pluggedIn) and arrives with a new id, which is answered.
    // Plugging in a device that is plugged in already answers its present id and changes nothing.
    DeviceId plug(std::shared_ptr<SimDevice> device);
    // Unplugs the device; false when the id is not plugged in. Its pending faults are dropped.
    bool unplug(DeviceId id);
    // The ids plugged in now, in the order they were plugged in.
    std::vector<DeviceId> pluggedDevices() const;

    // Queues a failure for the device's next operation of the fault's step.
    void injectFault(DeviceId id, SimFault fault);

    // Every control transfer since the bus was made or the log was last cleared, oldest first.
    std::vector<SimTransfer> transferLog() const;
    void clearTransferLog();

    // UsbBackend
    const char* name() const override { return "sim"; }
    IOReturn start(DeviceEvents& events) override;
    void stop() override;
    IOReturn controlTransfer(DeviceId device, const SetupPacket& setup, void* data, uint32_t timeoutMs,
                             uint32_t& bytesDone) override;
    void close(DeviceId device) override;
    IOReturn willCreatePlugIn(DeviceId device) override;
    int32_t willQueryInterface(DeviceId device) override;

private:
    struct Slot {
        std::shared_ptr<SimDevice> device;
        std::deque<SimFault> plugInFaults;
        std::deque<SimFault> queryFaults;
        std::deque<SimFault> transferFaults;
    };

    // Takes the first fault of `queue`, if any. Called with m_mutex held.
    static bool takeFault(std::deque<SimFault>& queue, SimFault& fault);
    void logTransfer(DeviceId id, const SetupPacket& setup, const uint8_t* data, IOReturn status,
                     uint32_t bytesDone);

    mutable std::mutex m_mutex;
    std::map<DeviceId, Slot> m_plugged; // by id, which grows with each plug-in
    DeviceId m_lastId = 0;
    DeviceEvents* m_events = nullptr; // while started
    std::vector<SimTransfer> m_log;
};

} // namespace orvo::platform::usb
