// The simulated bus as a USB back-end: hot-plug reports, the transfer log and failure injection.
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/SimKessa.h>
#include <OrvoTesting/SimKessaFixture.h>
#include <OrvoTesting/VirtualTime.h>

#include <IOKit/usb/USB.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvo::platform::usb;
using Bytes = std::vector<uint8_t>;

// Records what the bus reports, as "+id" and "-id".
class RecordedEvents final : public DeviceEvents {
public:
    // There is no lock here: the tests read the log straight after the bus call that causes a
    // report, so the report has to be made within that call. The description is copied because the
    // tests look at it later.
    void deviceArrived(const DeviceDescription& device) override
    {
        log.push_back("+" + std::to_string(device.id));
        last = device;
    }
    void deviceRemoved(DeviceId id) override { log.push_back("-" + std::to_string(id)); }

    std::vector<std::string> log;
    DeviceDescription last;
};

using orvo_test::makeKessa;

// Takes the fields as plain numbers; the log test below shows them again as the eight wire bytes,
// low byte first.
SetupPacket setup(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length)
{
    SetupPacket packet;
    packet.bmRequestType = type;
    packet.bRequest = request;
    packet.wValue = value;
    packet.wIndex = index;
    packet.wLength = length;
    return packet;
}

// A standard request to read the device descriptor, whose type 1 is in the high byte of wValue. It
// asks for 256 bytes although the descriptor has 18, so the count of bytes done comes from the
// device and not from the request.
const SetupPacket kDeviceDescriptor = setup(0x80, 0x06, 0x0100, 0, 256);
// A vendor write without data. Index 0x0005 means channel B on the live page, so its effect shows
// in settings(0)[1].directThru, which the tests read to learn whether a request reached the
// device.
const SetupPacket kDirectThruOnB = setup(0x40, 0x01, 1, 0x0005, 0);
const SetupPacket kDirectThruOffB = setup(0x40, 0x01, 0, 0x0005, 0);

TEST(UsbSimBus, ReportsPluggingWithFreshIds)
{
    SimBus bus;
    RecordedEvents events;
    auto kessa = makeKessa();
    // Plugged in before the start, the device gets its id at once, but its arrival is reported
    // only when the bus starts.
    const DeviceId before = bus.plug(kessa);
    EXPECT_EQ(before, bus.plug(kessa)) << "plugging a plugged device changes nothing";

    ASSERT_EQ(kIOReturnSuccess, bus.start(events));
    // There is one entry although plug was called twice, as the second call only returned the
    // existing id.
    EXPECT_EQ(std::vector<std::string>{"+" + std::to_string(before)}, events.log) << "present at start";
    EXPECT_EQ(0xF0E1, events.last.vendorId);
    EXPECT_EQ(0x1021, events.last.productId);

    EXPECT_TRUE(bus.unplug(before));
    EXPECT_FALSE(bus.unplug(before));
    // The same device object comes back under a new id, so an id stands for one stay on the bus
    // and not for the device.
    const DeviceId again = bus.plug(kessa);
    EXPECT_NE(before, again) << "ids are never reused";
    EXPECT_EQ((std::vector<DeviceId>{again}), bus.pluggedDevices());

    // A stopped bus can still be changed, only silently: the expected log ends with the second
    // arrival and has no entry for this last unplugging.
    bus.stop();
    bus.unplug(again);
    EXPECT_EQ((std::vector<std::string>{"+" + std::to_string(before), "-" + std::to_string(before),
                                        "+" + std::to_string(again)}),
              events.log)
        << "nothing is reported after stop";
}

// A started bus with a Kessa plugged in.
class SimBusWithKessa : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus is started before the device is plugged in, so the arrival is reported by plug
        // itself and the log begins with it.
        ASSERT_EQ(kIOReturnSuccess, bus.start(events));
        id = bus.plug(kessa);
    }
    // Members are destroyed in reverse order, so events goes before the bus. Stopping first
    // ensures that the bus no longer reports to it by then.
    void TearDown() override { bus.stop(); }

    SimBus bus;
    RecordedEvents events;
    std::shared_ptr<SimKessa> kessa = makeKessa();
    DeviceId id = 0;
};

// Success with data, success without data, a stall and an unknown device each leave one entry, in
// the order of the calls.
TEST_F(SimBusWithKessa, LogsEveryTransfer)
{
    Bytes buffer(256);
    uint32_t done = 0;
    EXPECT_EQ(kIOReturnSuccess, bus.controlTransfer(id, kDeviceDescriptor, buffer.data(), 1000, done));
    EXPECT_EQ(18u, done);
    EXPECT_EQ(kIOReturnSuccess, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done));
    EXPECT_EQ(0u, done);
    uint8_t byte = 0;
    // Request 0x7F is one the device does not know, so the stall comes from the device itself and
    // not from an injected fault.
    EXPECT_EQ(kIOUSBPipeStalled, bus.controlTransfer(id, setup(0xC0, 0x7F, 0, 0, 1), &byte, 1000, done));
    EXPECT_EQ(kIOReturnNoDevice, bus.controlTransfer(id + 100, kDirectThruOnB, nullptr, 1000, done));

    const std::vector<SimTransfer> log = bus.transferLog();
    ASSERT_EQ(4u, log.size());
    // Fields of two bytes are logged low byte first: wValue 0x0100 becomes 00 01 and wLength 256
    // becomes 00 01.
    EXPECT_EQ((std::array<uint8_t, 8>{0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}), log[0].setup);
    // The entry holds the 18 bytes transferred and not the whole buffer of 256.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 18), log[0].data);
    EXPECT_EQ(18u, log[0].bytesDone);
    EXPECT_EQ((std::array<uint8_t, 8>{0x40, 0x01, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00}), log[1].setup);
    EXPECT_TRUE(log[1].data.empty());
    EXPECT_EQ(kIOUSBPipeStalled, log[2].status);
    // The entry keeps the id that was asked for, even though no device has it.
    EXPECT_EQ(id + 100, log[3].device);
    EXPECT_EQ(kIOReturnNoDevice, log[3].status);

    bus.clearTransferLog();
    EXPECT_TRUE(bus.transferLog().empty());

    // With logging off nothing is kept.
    bus.setTransferLogging(false);
    EXPECT_EQ(kIOReturnSuccess, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done));
    EXPECT_TRUE(bus.transferLog().empty());
    bus.setTransferLogging(true);
    // Only this transfer is in the log afterwards, so the one made while logging was off is not
    // added later.
    EXPECT_EQ(kIOReturnSuccess, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done));
    EXPECT_EQ(1u, bus.transferLog().size());
}

TEST_F(SimBusWithKessa, InjectedTransferFaults)
{
    Bytes buffer(256);
    uint32_t done = 7;

    // Faults wait in a queue for the device and each transfer takes the next one: the time-out
    // first, then the stall, then the short read.
    bus.injectFault(id, SimFault::failTransfer(kIOReturnTimeout));
    bus.injectFault(id, SimFault::stall());
    bus.injectFault(id, SimFault::shortRead(5));
    EXPECT_EQ(kIOReturnTimeout, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done));
    EXPECT_FALSE(kessa->settings(0)[1].directThru) << "a failed transfer does not reach the device";
    EXPECT_EQ(kIOUSBPipeStalled, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done));
    EXPECT_FALSE(kessa->settings(0)[1].directThru);
    // A short read is still a success; only the count tells that 5 of the 18 bytes came.
    EXPECT_EQ(kIOReturnSuccess, bus.controlTransfer(id, kDeviceDescriptor, buffer.data(), 1000, done));
    EXPECT_EQ(5u, done);
    EXPECT_EQ(kIOReturnSuccess, bus.controlTransfer(id, kDeviceDescriptor, buffer.data(), 1000, done));
    EXPECT_EQ(18u, done) << "each fault is used once";

    // The transfer fails with the same code as one to an id that was never there, so a caller
    // needs no separate case for a device that leaves half-way.
    bus.injectFault(id, SimFault::unplugDuringTransfer());
    EXPECT_EQ(kIOReturnNoDevice, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done));
    EXPECT_EQ(0u, done);
    EXPECT_EQ("-" + std::to_string(id), events.log.back()) << "the removal is reported during the transfer";
    EXPECT_TRUE(bus.pluggedDevices().empty());
    EXPECT_EQ(kIOReturnNoDevice, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done));
}

// A device with one interface that answers every control transfer, counting them.
class CountingDevice final : public SimDevice {
public:
    DeviceDescription description() const override { return {}; }
    void pluggedIn() override {}
    // Succeeds whatever is asked, so an error seen by a test must come from the bus, and the
    // counter alone tells whether a request got this far.
    IOReturn handleRequest(const SetupPacket&, uint8_t*, uint32_t& bytesDone) override
    {
        bytesDone = 0;
        ++requests;
        return kIOReturnSuccess;
    }
    std::vector<InterfaceDescription> interfaces() const override { return {{0, 0, 0xFF, 0, 0, {}}}; }
    int requests = 0;
};

// The bus keeps the device of the last transfer at hand for the next. Once unplugged, its id
// answers kIOReturnNoDevice, also when the device is back under a new id and opened (by a claim,
// with no transfer in between): its slot is then likely made in the memory of the old one.
TEST(UsbSimBus, AnUnpluggedIdAnswersNoDeviceAfterSteadyTransfers)
{
    // Both ways of leaving the bus are tried, since each has to make the bus forget the device it
    // keeps at hand.
    for (const bool duringTransfer : {false, true}) {
        SCOPED_TRACE(duringTransfer ? "unplugged during a transfer" : "unplugged");
        SimBus bus;
        auto device = std::make_shared<CountingDevice>();
        const DeviceId gone = bus.plug(device);
        uint32_t done = 7;
        // The first transfer opens the device; the repeats are there to go through the device kept
        // from the one before.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(kIOReturnSuccess, bus.controlTransfer(gone, kDirectThruOffB, nullptr, 1000, done));
        if (duringTransfer) {
            bus.injectFault(gone, SimFault::unplugDuringTransfer());
            ASSERT_EQ(kIOReturnNoDevice, bus.controlTransfer(gone, kDirectThruOffB, nullptr, 1000, done));
        } else {
            ASSERT_TRUE(bus.unplug(gone));
        }
        const DeviceId again = bus.plug(device);
        // Opens the device under its new id without a transfer. A transfer would replace the kept
        // device and hide an entry left over from the old id.
        ASSERT_EQ(kIOReturnSuccess, bus.claimInterface(again, 0));
        // The steady transfers above were counted too. From zero, the counter shows 0 after the
        // call with the old id and 1 after the call with the new one.
        device->requests = 0;
        EXPECT_EQ(kIOReturnNoDevice, bus.controlTransfer(gone, kDirectThruOnB, nullptr, 1000, done));
        EXPECT_EQ(0, device->requests) << "nothing reached the device";
        EXPECT_EQ(kIOReturnSuccess, bus.controlTransfer(again, kDirectThruOnB, nullptr, 1000, done));
        EXPECT_EQ(1, device->requests) << "its new id reaches it";
    }
}

TEST_F(SimBusWithKessa, DeviceOpensAtItsFirstTransferAndAFailedOpeningIsTriedAgain)
{
    uint32_t done = 7;
    EXPECT_FALSE(bus.isOpen(id));

    // As a back-end on a real bus is refused a device node it has no rights to.
    bus.injectFault(id, SimFault::failOpen(kIOReturnNotPrivileged));
    // The refused opening ends the transfer with its own code, before any request is sent, and the
    // transfer is still logged.
    EXPECT_EQ(kIOReturnNotPrivileged, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done));
    EXPECT_EQ(0u, done);
    EXPECT_FALSE(kessa->settings(0)[1].directThru) << "nothing reaches the device";
    EXPECT_FALSE(bus.isOpen(id));
    EXPECT_EQ(kIOReturnNotPrivileged, bus.transferLog().back().status);

    // The fault was used up by the failed attempt and the device was left closed, so this transfer
    // opens it anew.
    EXPECT_EQ(kIOReturnSuccess, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done));
    EXPECT_TRUE(kessa->settings(0)[1].directThru);
    EXPECT_TRUE(bus.isOpen(id));
    // This fault is not used while the device is open. It stays queued through the next transfer
    // and takes effect only at the opening after close.
    bus.injectFault(id, SimFault::failOpen(kIOReturnNotPrivileged));
    EXPECT_EQ(kIOReturnSuccess, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done))
        << "an open device is not opened again";

    bus.close(id);
    EXPECT_FALSE(bus.isOpen(id));
    EXPECT_EQ(kIOReturnNotPrivileged, bus.controlTransfer(id, kDirectThruOnB, nullptr, 1000, done))
        << "closed, it opens anew";
}

TEST_F(SimBusWithKessa, TransfersTakeTheDevicesLatencyUpToTheirTimeOut)
{
    using std::chrono::milliseconds;
    // The checks below compare nanoseconds for equality, which needs a clock that advances by the
    // simulated waits alone.
    orvo_test::ScopedVirtualTime time;
    // The time taken is the smallest of latency, time-out and a bound of 1000 ms. A latency equal
    // to the time-out still succeeds, while 1001 against 1000 fails after 1000. A time-out of 0
    // does not mean waiting for ever: the bound ends that transfer too.
    const struct {
        milliseconds latency;
        uint32_t timeoutMs;
        IOReturn expected;
        milliseconds taken;
    } cases[] = {
        {milliseconds(0), 1000, kIOReturnSuccess, milliseconds(0)},
        {milliseconds(300), 1000, kIOReturnSuccess, milliseconds(300)},
        {milliseconds(1000), 1000, kIOReturnSuccess, milliseconds(1000)},
        {milliseconds(1001), 1000, kIOReturnTimeout, milliseconds(1000)},
        {milliseconds(300), 200, kIOReturnTimeout, milliseconds(200)},
        {SimBus::kNeverAnswers, 1000, kIOReturnTimeout, milliseconds(1000)},
        {SimBus::kNeverAnswers, 5000, kIOReturnTimeout, milliseconds(1000)}, // the bound holds
        {SimBus::kNeverAnswers, 0, kIOReturnTimeout, milliseconds(1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.latency.count()) + " ms latency, time-out " +
                     std::to_string(c.timeoutMs));
        uint32_t done = 7;
        // Each row first switches Direct Thru off with no latency. Otherwise the setting left on
        // by an earlier row would look like the effect of a request that timed out.
        bus.setLatency(id, milliseconds(0));
        ASSERT_EQ(kIOReturnSuccess, bus.controlTransfer(id, kDirectThruOffB, nullptr, 1000, done));
        bus.setLatency(id, c.latency);
        // Taken after the reset transfer, so only the transfer under test is measured.
        const uint64_t before = time.clock().monotonicNanos();
        EXPECT_EQ(c.expected, bus.controlTransfer(id, kDirectThruOnB, nullptr, c.timeoutMs, done));
        EXPECT_EQ(static_cast<uint64_t>(std::chrono::nanoseconds(c.taken).count()),
                  time.clock().monotonicNanos() - before);
        EXPECT_EQ(c.expected, bus.transferLog().back().status);
        EXPECT_EQ(c.expected == kIOReturnSuccess, kessa->settings(0)[1].directThru)
            << "a request that timed out did not reach the device";
    }
}

TEST_F(SimBusWithKessa, InjectedPlugInAndQueryFaults)
{
    // Faults are matched by kind: the third plug-in call succeeds although the query fault is
    // still waiting, and that one is left for willQueryInterface.
    bus.injectFault(id, SimFault::failPlugIn(kIOReturnNoResources));
    bus.injectFault(id, SimFault::failPlugIn(kIOReturnNotPrivileged));
    bus.injectFault(id, SimFault::failQuery(static_cast<int32_t>(0x80000004u)));

    EXPECT_EQ(kIOReturnNoResources, bus.willCreatePlugIn(id));
    EXPECT_EQ(kIOReturnNotPrivileged, bus.willCreatePlugIn(id));
    EXPECT_EQ(kIOReturnSuccess, bus.willCreatePlugIn(id));
    // Query results are plain 32-bit values with 0 for success. The cast keeps the bit pattern of
    // the failure code, which does not fit a positive int32_t.
    EXPECT_EQ(static_cast<int32_t>(0x80000004u), bus.willQueryInterface(id));
    EXPECT_EQ(0, bus.willQueryInterface(id));
    EXPECT_EQ(kIOReturnNoDevice, bus.willCreatePlugIn(id + 1));
}

} // namespace

// Transfers from the main thread while another thread reads the bus and the device: each transfer
// is logged once and the device's settings change under its lock, whoever waits for whom.
TEST_F(SimBusWithKessa, TransfersAndReadsFromAnotherThreadAreEachWhole)
{
    // The loop alternates off and on, starting with off. With an even count the last index, 1999,
    // is odd and switches on, which is what the final check expects.
    constexpr int kTransfers = 2000;
    std::atomic<bool> done{false};
    // The reader throws its results away; it is there to compete for the locks of the bus and of
    // the device during the transfers.
    std::thread reader([&] {
        while (!done.load()) {
            bus.transferLog();
            kessa->settings(0);
        }
    });
    uint32_t bytes = 0;
    for (int i = 0; i < kTransfers; ++i)
        ASSERT_EQ(kIOReturnSuccess,
                  bus.controlTransfer(id, i % 2 ? kDirectThruOnB : kDirectThruOffB, nullptr, 1000, bytes));
    done = true;
    // After the join this thread is alone with the bus, so the final count and setting are read at
    // rest.
    reader.join();
    EXPECT_EQ(static_cast<size_t>(kTransfers), bus.transferLog().size());
    EXPECT_TRUE(kessa->settings(0)[1].directThru);
}
