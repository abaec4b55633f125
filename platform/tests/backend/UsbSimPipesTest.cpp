// The simulated bus's pipes, HID devices and driver services as a USB back-end reports them,
// without the registry on top.
#include "iokit/IOKitPipeTestSupport.h"

#include <OrvoPlatform/SimBus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orvo::platform::usb;
using Bytes = std::vector<uint8_t>;

// Records pipe completions and the services that arrive.
class RecordedEvents final : public DeviceEvents {
public:
    struct Completion {
        TransferId transfer;
        IOReturn status;
        Bytes bytes;
        uint32_t count;
    };
    void deviceArrived(const DeviceDescription& device) override { arrived.push_back(device); }
    void deviceRemoved(DeviceId) override {}
    void pipeTransferCompleted(TransferId transfer, IOReturn status, const uint8_t* data,
                               uint32_t bytes) override
    {
        // Copies the bytes, so later checks don't depend on the callback's pointer staying valid.
        // Null data gives an empty vector whatever the count, which lets a completion without data
        // compare equal to {}.
        completions.push_back({transfer, status, data ? Bytes(data, data + bytes) : Bytes(), bytes});
    }

    std::vector<DeviceDescription> arrived;
    std::vector<Completion> completions;
};

class UsbSimPipes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Plugged before start(), so the bus has to report a device that is already attached; the
        // second test counts on it being arrived[0].
        m_id = m_bus.plug(std::make_shared<iokit_test::VendorDevice>());
        ASSERT_EQ(kIOReturnSuccess, m_bus.start(m_events));
    }
    // Members are destroyed in reverse order, m_events before m_bus, so the bus is stopped here
    // while its sink still exists.
    void TearDown() override { m_bus.stop(); }

    SimBus m_bus;
    RecordedEvents m_events;
    DeviceId m_id = 0;
};

TEST_F(UsbSimPipes, ReadsAndPacketsMeetInOrder)
{
    // Transfer 1 is refused by the return value alone, here and with the wrong type below: it must
    // not show up among the completions checked at the end.
    EXPECT_EQ(kIOReturnNotOpen, m_bus.submitPipeTransfer(m_id, 1, 0x82, kUSBBulk, 1, 64, nullptr))
        << "the interface must be claimed";
    ASSERT_EQ(kIOReturnSuccess, m_bus.claimInterface(m_id, 1));
    EXPECT_EQ(kIOUSBInterfaceNotFound, m_bus.claimInterface(m_id, 9));
    EXPECT_EQ(kIOReturnBadArgument, m_bus.submitPipeTransfer(m_id, 1, 0x82, kUSBInterrupt, 1, 64, nullptr))
        << "the endpoint's own transfer type only";

    // No read is waiting yet, so the bus has to keep this packet for the next one, read 10.
    m_bus.sendFromDevice(m_id, 0x82, {1});
    ASSERT_EQ(kIOReturnSuccess, m_bus.submitPipeTransfer(m_id, 1, 0x82, kUSBBulk, 10, 64, nullptr));
    ASSERT_EQ(kIOReturnSuccess, m_bus.submitPipeTransfer(m_id, 1, 0x82, kUSBBulk, 11, 64, nullptr));
    ASSERT_EQ(kIOReturnSuccess, m_bus.submitPipeTransfer(m_id, 1, 0x82, kUSBBulk, 12, 2, nullptr));
    // Three reads were submitted, but 10 already took the packet {1}; only 11 and 12 still wait.
    EXPECT_EQ(2u, m_bus.pendingReads(m_id, 0x82));
    // Goes to the oldest waiting read, 11, which has room for 64 bytes.
    m_bus.sendFromDevice(m_id, 0x82, {2, 2});
    // Three bytes meet a limit of two: the read ends with an overrun and delivers no bytes, not
    // the first two.
    m_bus.sendFromDevice(m_id, 0x82, {3, 3, 3}); // more than read 12 asks for
    // Nothing is sent for read 13, so it is still waiting when the unplug ends it with
    // kIOReturnNoDevice.
    ASSERT_EQ(kIOReturnSuccess, m_bus.submitPipeTransfer(m_id, 1, 0x82, kUSBBulk, 13, 64, nullptr));
    m_bus.unplug(m_id);

    const std::vector<std::tuple<TransferId, IOReturn, Bytes>> expected = {
        {10, kIOReturnSuccess, {1}},
        {11, kIOReturnSuccess, {2, 2}},
        {12, kIOReturnOverrun, {}},
        {13, kIOReturnNoDevice, {}},
    };
    // Stops the test on a wrong count, since the loop indexes both lists by the same i. The order
    // of completion is checked too, not just the set of results.
    ASSERT_EQ(expected.size(), m_events.completions.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::get<0>(expected[i]), m_events.completions[i].transfer);
        EXPECT_EQ(std::get<1>(expected[i]), m_events.completions[i].status) << i;
        EXPECT_EQ(std::get<2>(expected[i]), m_events.completions[i].bytes) << i;
    }
}

TEST_F(UsbSimPipes, HidDevicesAndDriverServicesArriveWithTheirProperties)
{
    SimHidConfig hid;
    hid.properties = {{"VendorID", int64_t{5}}};
    const DeviceId hidId = m_bus.plug(std::make_shared<SimHidDevice>(hid));
    const DeviceId driverId = m_bus.plug(std::make_shared<SimDriverService>(SimDriverConfig{
                                             {"Model", "Base"}, {{"driverVersion", std::string("1.0")}}}),
                                         m_id);
    const DeviceId orphanId =
        m_bus.plug(std::make_shared<SimDriverService>(SimDriverConfig{{"Model"}, {}}), 999);
    // The fixture's device plus the three plugged here, in the order of plugging.
    ASSERT_EQ(4u, m_events.arrived.size());
    EXPECT_EQ(ServiceKind::UsbDevice, m_events.arrived[0].kind);
    EXPECT_EQ(hidId, m_events.arrived[1].id);
    EXPECT_EQ(ServiceKind::HidDevice, m_events.arrived[1].kind);
    EXPECT_EQ("VendorID", m_events.arrived[1].properties.at(0).key);
    EXPECT_EQ(driverId, m_events.arrived[2].id);
    EXPECT_EQ(ServiceKind::DriverService, m_events.arrived[2].kind);
    EXPECT_EQ((std::vector<std::string>{"Model", "Base"}), m_events.arrived[2].classNames);
    EXPECT_EQ(m_id, m_events.arrived[2].parent);
    EXPECT_EQ(orphanId, m_events.arrived[3].id);
    EXPECT_EQ(0u, m_events.arrived[3].parent) << "a parent that is not plugged in is none";
    EXPECT_TRUE(m_bus.sendInputReport(hidId, {1}));
    // The id is valid but names a driver service, which takes no input reports.
    EXPECT_FALSE(m_bus.sendInputReport(driverId, {1}));
}

} // namespace
