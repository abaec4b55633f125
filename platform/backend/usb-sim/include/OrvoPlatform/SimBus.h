#pragma once
// The simulated USB bus: a USB back-end (UsbBackend.h) whose devices are SimDevice objects that
// tests and the demo mode plug in and unplug, besides scripted HID devices (SimHidDevice.h) and
// services of a vendor driver (SimDriverService.h). It can inject a failure at each step of the
// way to a device (plug-in creation, QueryInterface, a transfer, ...) and logs every control
// transfer.
//
// Time: a control transfer takes the latency set for its device (none by default); one that would
// take longer than its time-out answers kIOReturnTimeout once the time-out has passed, as a device
// that stays on the bus but does not answer in time. The time passes on the clock in force
// (OrvoPlatform/Clock.h): a virtual clock is moved forward, so tests see the bound without
// waiting; on the real clock the transfer sleeps, without the bus's lock. Pipe transfers take no
// time.
//
// Opening: a USB device is opened by the first control transfer or interface claim that needs it
// and closed by close(), as a back-end on a real bus does; an Open fault fails an opening.
//
// Pipes: the bus serves the bulk and interrupt endpoints of its USB devices' interfaces itself.
// What the device sends on an IN endpoint (sendFromDevice) completes the oldest pending read of
// the endpoint or waits, in order, for the next read; a synchronous read with nothing waiting
// answers kIOReturnTimeout at once (the bus never sleeps); a packet longer than the read asks for
// fails the read with kIOReturnOverrun. What the host writes is recorded per endpoint
// (receivedByDevice). Any interface can be claimed.
//
// Threads: plug, unplug, injectFault, sendFromDevice, sendInputReport and the logs may be called
// from any thread (the test's or the main thread); they lock the bus. Arrivals, removals, pipe
// completions and input reports only queue into the registry (see UsbBackend.h), so they reach
// IOKit clients from the run loop. The registry's calls arrive on the main thread; the bus calls
// its devices with its lock held, so a device must not call the bus (a driver service's methods
// are the exception: they run without the bus's lock).
#include <OrvoPlatform/FutexMutex.h>
#include <OrvoPlatform/SimDevice.h>
#include <OrvoPlatform/SimDriverService.h>
#include <OrvoPlatform/SimHidDevice.h>
#include <OrvoPlatform/UsbBackend.h>

#include <array>
#include <chrono>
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
        Pipe,     // the next pipe transfer (synchronous, or the start of an asynchronous one)
                  // fails: Fail answers `status`, Stall the pipe-stalled code
        Claim,    // USBInterfaceOpen answers `status`
        Open,     // IOHIDDeviceOpen or IOServiceOpen answers `status`; for a USB device, its
                  // opening at the first transfer or claim after plug-in or close (as a back-end
                  // on a real bus opens it, which the system may refuse with
                  // kIOReturnNotPrivileged) fails with `status`: that transfer or claim answers it
                  // without reaching the device, which stays closed, so the next one opens anew
        Report,   // IOHIDDeviceGetReport or IOHIDDeviceSetReport answers `status`
        Call,     // the next IOConnectCall*Method answers `status` without reaching the driver
        Map,      // IOConnectMapMemory answers `status`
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
    static SimFault failPipe(IOReturn status) { return {Step::Pipe, Kind::Fail, status, 0}; }
    static SimFault stallPipe() { return {Step::Pipe, Kind::Stall, 0, 0}; }
    static SimFault failClaim(IOReturn status) { return {Step::Claim, Kind::Fail, status, 0}; }
    static SimFault failOpen(IOReturn status) { return {Step::Open, Kind::Fail, status, 0}; }
    static SimFault failReport(IOReturn status) { return {Step::Report, Kind::Fail, status, 0}; }
    static SimFault failCall(IOReturn status) { return {Step::Call, Kind::Fail, status, 0}; }
    static SimFault failMap(IOReturn status) { return {Step::Map, Kind::Fail, status, 0}; }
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
    // The same for a HID device, and for a driver service, which sits under `parent` in the registry
    // when that is a device plugged in before it (0: at the top).
    DeviceId plug(std::shared_ptr<SimHidDevice> device);
    DeviceId plug(std::shared_ptr<SimDriverService> service, DeviceId parent = 0);
    // Unplugs the device; false when the id is not plugged in. Its pending faults are dropped, and
    // its pending pipe reads end with kIOReturnNoDevice.
    bool unplug(DeviceId id);
    // The ids plugged in now, in the order they were plugged in.
    std::vector<DeviceId> pluggedDevices() const;

    // Queues a failure for the device's next operation of the fault's step.
    void injectFault(DeviceId id, SimFault fault);

    // How long the device takes to answer each control transfer from now on; kNeverAnswers for a
    // device that answers nothing, so that every transfer times out. 0 answers at once.
    static constexpr std::chrono::milliseconds kNeverAnswers = std::chrono::milliseconds::max();
    void setLatency(DeviceId id, std::chrono::milliseconds latency);

    // Sends `bytes` from the device on its IN endpoint `endpoint` (address with bit 7 set). False
    // when the device or endpoint is not there.
    bool sendFromDevice(DeviceId id, uint8_t endpoint, std::vector<uint8_t> bytes);
    // What the host wrote on the device's OUT endpoint, one entry per transfer, oldest first.
    std::vector<std::vector<uint8_t>> receivedByDevice(DeviceId id, uint8_t endpoint) const;
    // The asynchronous reads waiting on the endpoint; whether the interface is claimed; whether
    // the USB device is open.
    size_t pendingReads(DeviceId id, uint8_t endpoint) const;
    // The asynchronous reads waiting on any endpoint of any device, and the user clients open (for
    // tests that look for transfers and connections left behind).
    size_t pendingReads() const;
    size_t openUserClients() const;
    bool isClaimed(DeviceId id, uint8_t interfaceNumber) const;
    bool isOpen(DeviceId id) const;

    // Sends an input report from the HID device: its bytes as on the wire (with the id in byte 0
    // when the device numbers its reports). False when the id is no HID device plugged in.
    bool sendInputReport(DeviceId id, std::vector<uint8_t> bytes);

    // Every control transfer since the bus was made or the log was last cleared, oldest first.
    std::vector<SimTransfer> transferLog() const;
    void clearTransferLog();
    // Logging is on from the start; a bus that runs for long with nobody reading the log (the
    // demo) turns it off, or the log would grow with every poll.
    void setTransferLogging(bool on);

    // UsbBackend
    const char* name() const override { return "sim"; }
    IOReturn start(DeviceEvents& events) override;
    void stop() override;
    IOReturn controlTransfer(DeviceId device, const SetupPacket& setup, void* data, uint32_t timeoutMs,
                             uint32_t& bytesDone) override;
    void close(DeviceId device) override;
    IOReturn willCreatePlugIn(DeviceId device) override;
    int32_t willQueryInterface(DeviceId device) override;
    IOReturn interfaces(DeviceId device, std::vector<InterfaceDescription>& interfaces) override;
    IOReturn claimInterface(DeviceId device, uint8_t interfaceNumber) override;
    void releaseInterface(DeviceId device, uint8_t interfaceNumber) override;
    IOReturn pipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint, uint8_t transferType,
                          void* data, uint32_t length, uint32_t timeoutMs, uint32_t& bytesDone) override;
    IOReturn submitPipeTransfer(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint,
                                uint8_t transferType, TransferId transfer, uint32_t length,
                                const uint8_t* outData) override;
    void abortPipe(DeviceId device, uint8_t interfaceNumber, uint8_t endpoint) override;
    IOReturn hidOpen(DeviceId device) override;
    void hidClose(DeviceId device) override;
    IOReturn hidGetReport(DeviceId device, HidReportType type, uint32_t reportId, uint8_t* buffer,
                          uint32_t& length) override;
    IOReturn hidSetReport(DeviceId device, HidReportType type, uint32_t reportId, const uint8_t* data,
                          uint32_t length) override;
    IOReturn openUserClient(DeviceId service, uint32_t type, UserClientId& client) override;
    void closeUserClient(UserClientId client) override;
    IOReturn callUserClient(UserClientId client, const UserClientCall& call, UserClientReply& reply) override;
    IOReturn mapUserClientMemory(UserClientId client, uint32_t memoryType, void*& address,
                                 uint64_t& size) override;
    IOReturn unmapUserClientMemory(UserClientId client, uint32_t memoryType, void* address) override;

private:
    struct Endpoint {
        EndpointDescription description;
        uint8_t interfaceNumber = 0;
        std::deque<std::vector<uint8_t>> waiting;          // IN: sent by the device, not yet read
        std::deque<std::pair<TransferId, uint32_t>> reads; // IN: pending reads and their lengths
        std::vector<std::vector<uint8_t>> received;        // OUT: what the host wrote
    };
    struct Slot {
        std::shared_ptr<SimDevice> device;
        std::shared_ptr<SimHidDevice> hid;
        std::shared_ptr<SimDriverService> driver;
        DeviceId parent = 0;
        std::vector<InterfaceDescription> interfaces;
        std::map<uint8_t, Endpoint> endpoints; // by address
        std::vector<uint8_t> claimed;          // interface numbers
        bool opened = false;                   // USB devices: opened by a transfer or claim
        std::chrono::milliseconds latency{0};  // of each control transfer
        int hidOpens = 0;
        std::map<SimFault::Step, std::deque<SimFault>> faults; // no empty queue kept
    };
    // A user client: its service (which may have gone) and its mappings.
    struct Client {
        DeviceId service = 0;
        std::shared_ptr<SimDriverService> driver;
        std::vector<std::pair<uint32_t, std::shared_ptr<std::vector<uint8_t>>>> mappings;
    };

    // Adds a slot and reports its arrival. Called with m_mutex held.
    DeviceId plugSlot(Slot slot);
    DeviceDescription describe(DeviceId id, const Slot& slot) const;
    // Takes the device's first fault of `step`, if any. Called with m_mutex held.
    bool takeFault(DeviceId id, SimFault::Step step, SimFault& fault);
    static bool takeFault(Slot& slot, SimFault::Step step, SimFault& fault);
    static bool takeFault(std::deque<SimFault>& queue, SimFault& fault);
    // The slot of `id` when that is a plugged-in service of `kind` and the step is not failed by a
    // fault (which is used up); else null, with the answer in `status`: kIOReturnNoDevice or the
    // fault's. Called with m_mutex held.
    Slot* slotFor(DeviceId id, ServiceKind kind, SimFault::Step step, IOReturn& status);
    // The same for a user client: kIOReturnBadArgument when it is unknown, kIOReturnNoDevice when its
    // service has gone.
    Client* clientFor(UserClientId client, SimFault::Step step, IOReturn& status);
    // A control transfer to the USB device `id`, without logging it. Called with `lock` held; it
    // lets go of it while the device takes its time.
    IOReturn transfer(DeviceId id, const SetupPacket& setup, uint8_t* bytes, uint32_t timeoutMs,
                      uint32_t& bytesDone, std::unique_lock<FutexMutex>& lock);
    // Opens the USB device of `slot` when it is not open yet; kIOReturnSuccess, or the status of
    // an Open fault (which is used up). Called with m_mutex held.
    static IOReturn open(Slot& slot);
    // The endpoint of a claimed interface of a plugged device, or null. Called with m_mutex held.
    Endpoint* claimedEndpoint(DeviceId id, uint8_t interfaceNumber, uint8_t endpoint);
    // Clears the count of a failed transfer, bounds it by the request's length and logs the
    // transfer while logging is on; answers `status`. Called with m_mutex held.
    IOReturn finishTransfer(DeviceId id, const SetupPacket& setup, const uint8_t* bytes, IOReturn status,
                            uint32_t& bytesDone);
    // Appends the transfer to the log; called with m_mutex held while logging is on.
    void logTransfer(DeviceId id, const SetupPacket& setup, const uint8_t* data, IOReturn status,
                     uint32_t bytesDone);

    mutable FutexMutex m_mutex;
    std::map<DeviceId, Slot> m_plugged; // by id, which grows with each plug-in
    DeviceId m_lastId = 0;
    DeviceEvents* m_events = nullptr; // while started
    std::vector<SimTransfer> m_log;
    bool m_logging = true;
    std::map<UserClientId, Client> m_clients;
    UserClientId m_lastClient = 0;
};

} // namespace orvo::platform::usb
