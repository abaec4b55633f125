// OrvoUCDevice's vendor pipes: opening the vendor interface, synchronous reads and writes, and
// streams of asynchronous reads, on a simulated device with vendor-specific interfaces.
#include "Dax2TestSupport.h"

#include <Dax2/OrvoUCDevice.h>

namespace {

using namespace dax2_test;
using Orvo::Dax2::OrvoUCDevice;
using Orvo::Dax2::USBDeviceOSHandle;
using orvo::platform::usb::EndpointDescription;
using orvo::platform::usb::InterfaceDescription;
using Bytes = std::vector<uint8_t>;

// Subclass 0x10 spreads its pipes over interfaces 1 and 2; subclass 0x20 has them all on interface 4.
constexpr uint8_t kSpreadSubclass = 0x10;
constexpr uint8_t kSubclass = 0x20;
constexpr uint8_t kBulkIn = 0x85, kBulkOut = 0x06, kInterruptIn = 0x87, kInterruptOut = 0x08;
constexpr uint32_t kAllPipes = OrvoUCDevice::fPipeBulkIn | OrvoUCDevice::fPipeBulkOut |
                               OrvoUCDevice::fPipeInterruptIn | OrvoUCDevice::fPipeInterruptOut;

// An audio interface (0); vendor interfaces of subclass 0x10 with interrupt pipes (1), bulk pipes
// (2) and none (3); a vendor interface of subclass 0x20 with all four (4).
class PipeDevice final : public orvo::platform::usb::SimDevice {
public:
    orvo::platform::usb::DeviceDescription description() const override
    {
        orvo::platform::usb::DeviceDescription description;
        description.vendorId = kVendor;
        description.productId = kProduct;
        return description;
    }
    void pluggedIn() override {}
    IOReturn handleRequest(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone) override
    {
        if (setup.bmRequestType == 0x80 && setup.wValue == 0x0100)
            return answer(deviceDescriptor(kVendor, kProduct, 0, 0, 0), setup, data, bytesDone);
        return kIOUSBPipeStalled;
    }
    std::vector<InterfaceDescription> interfaces() const override
    {
        auto vendor = [](uint8_t number, uint8_t subclass, std::vector<EndpointDescription> endpoints) {
            return InterfaceDescription{number, 0, 0xFF, subclass, 0, std::move(endpoints)};
        };
        const EndpointDescription bulk[] = {{0x81, 2, 64, 0}, {0x02, 2, 64, 0}};
        const EndpointDescription interrupt[] = {{0x83, 3, 16, 1}, {0x04, 3, 16, 1}};
        return {
            {0, 0, 1, 1, 0, {}},
            vendor(1, kSpreadSubclass, {interrupt[0], interrupt[1]}),
            vendor(2, kSpreadSubclass, {bulk[0], bulk[1]}),
            vendor(3, kSpreadSubclass, {}),
            vendor(4, kSubclass,
                   {{kInterruptOut, 3, 16, 1},
                    {kBulkIn, 2, 64, 0},
                    {kInterruptIn, 3, 16, 1},
                    {kBulkOut, 2, 64, 0}}),
        };
    }
};

class VendorPipes : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        m_id = m_bus->plug(std::make_shared<PipeDevice>());
        m_service = presentServices().back();
    }
    void TearDown() override
    {
        m_device.disconnect();
        BusFixture::TearDown();
    }

    void connectAndOpen(uint32_t pipes = kAllPipes)
    {
        ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{m_service}));
        ASSERT_TRUE(m_device.openVendorInterface(kSubclass, pipes));
    }
    std::function<void(const uint8_t*, size_t)> recorder(std::vector<Bytes>& into)
    {
        return [&into](const uint8_t* data, size_t size) { into.emplace_back(data, data + size); };
    }
    std::vector<bool> claimed() const
    {
        std::vector<bool> result;
        for (uint8_t number = 0; number < 5; ++number)
            result.push_back(m_bus->isClaimed(m_id, number));
        return result;
    }

    OrvoUCDevice m_device;
    DeviceId m_id = 0;
    uint32_t m_service = 0;
};

TEST_F(VendorPipes, OpeningNeedsPipesAConnectionAndAMatchingInterface)
{
    EXPECT_FALSE(m_device.openVendorInterface(kSubclass, OrvoUCDevice::fPipeBulkIn)); // not connected
    ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{m_service}));
    m_bus->clearTransferLog();
    EXPECT_FALSE(m_device.openVendorInterface(kSubclass, 0));
    EXPECT_FALSE(m_device.openVendorInterface(0x30, OrvoUCDevice::fPipeBulkIn));
    EXPECT_TRUE(m_bus->transferLog().empty());
    EXPECT_EQ((std::vector<bool>{false, false, false, false, false}), claimed());
    // Closing without an open interface changes nothing.
    m_device.closeVendorInterface();
    EXPECT_TRUE(m_device.openVendorInterface(kSubclass, OrvoUCDevice::fPipeBulkIn));
}

TEST_F(VendorPipes, InterfacesThatGiveNoWantedPipeAreNotKept)
{
    ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{m_service}));
    ASSERT_TRUE(m_device.openVendorInterface(kSpreadSubclass, OrvoUCDevice::fPipeBulkIn));
    EXPECT_EQ((std::vector<bool>{false, false, true, false, false}), claimed());
    m_device.closeVendorInterface();
    EXPECT_EQ((std::vector<bool>{false, false, false, false, false}), claimed());

    // Pipes spread over two interfaces keep both open, and closing closes both.
    ASSERT_TRUE(m_device.openVendorInterface(kSpreadSubclass, kAllPipes));
    EXPECT_EQ((std::vector<bool>{false, true, true, false, false}), claimed());
    m_device.closeVendorInterface();
    EXPECT_EQ((std::vector<bool>{false, false, false, false, false}), claimed());
}

TEST_F(VendorPipes, SynchronousReadsAndWrites)
{
    connectAndOpen();
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kBulkIn, {1, 2, 3, 4, 5}));
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kInterruptIn, {9}));
    uint8_t buffer[64] = {};
    size_t read = 0;
    ASSERT_TRUE(m_device.readFromPipe(OrvoUCDevice::fPipeBulkIn, buffer, sizeof buffer, read));
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5}), Bytes(buffer, buffer + read));
    ASSERT_TRUE(m_device.readFromPipe(OrvoUCDevice::fPipeInterruptIn, buffer, sizeof buffer, read));
    EXPECT_EQ((Bytes{9}), Bytes(buffer, buffer + read));
    // Nothing waiting: the read times out.
    EXPECT_FALSE(m_device.readFromPipe(OrvoUCDevice::fPipeBulkIn, buffer, sizeof buffer, read));

    uint8_t data[] = {0xA, 0xB};
    EXPECT_TRUE(m_device.writeToPipe(OrvoUCDevice::fPipeBulkOut, data, 2));
    EXPECT_TRUE(m_device.writeToPipe(OrvoUCDevice::fPipeInterruptOut, data, 1));
    EXPECT_EQ((std::vector<Bytes>{{0xA, 0xB}}), m_bus->receivedByDevice(m_id, kBulkOut));
    EXPECT_EQ((std::vector<Bytes>{{0xA}}), m_bus->receivedByDevice(m_id, kInterruptOut));

    // Wrong directions and empty buffers are refused before anything is sent.
    EXPECT_FALSE(m_device.readFromPipe(OrvoUCDevice::fPipeBulkOut, buffer, sizeof buffer, read));
    EXPECT_FALSE(m_device.readFromPipe(OrvoUCDevice::fPipeBulkIn, nullptr, sizeof buffer, read));
    EXPECT_FALSE(m_device.readFromPipe(OrvoUCDevice::fPipeBulkIn, buffer, 0, read));
    EXPECT_FALSE(m_device.readFromPipe(OrvoUCDevice::fPipeBulkIn, buffer, size_t{1} << 32, read));
    EXPECT_FALSE(m_device.writeToPipe(OrvoUCDevice::fPipeBulkIn, data, 2));
    EXPECT_FALSE(m_device.writeToPipe(OrvoUCDevice::fPipeBulkOut, nullptr, 2));
    EXPECT_FALSE(m_device.writeToPipe(OrvoUCDevice::fPipeBulkOut, data, 0));
    EXPECT_EQ(1u, m_bus->receivedByDevice(m_id, kBulkOut).size());

    m_device.closeVendorInterface();
    EXPECT_FALSE(m_device.writeToPipe(OrvoUCDevice::fPipeBulkOut, data, 2));
}

TEST_F(VendorPipes, StreamDeliversEachPacketAndReadsOnePacketAtATime)
{
    connectAndOpen();
    std::vector<Bytes> got;
    EXPECT_FALSE(m_device.subscribeToPipe(OrvoUCDevice::fPipeInterruptOut, recorder(got)));
    EXPECT_FALSE(m_device.subscribeToPipe(OrvoUCDevice::fPipeBulkOut, recorder(got)));
    ASSERT_TRUE(m_device.subscribeToPipe(OrvoUCDevice::fPipeBulkIn, recorder(got)));
    EXPECT_EQ(1u, m_bus->pendingReads(m_id, kBulkIn));

    m_bus->sendFromDevice(m_id, kBulkIn, {1});
    m_bus->sendFromDevice(m_id, kBulkIn, {2, 2});
    m_bus->sendFromDevice(m_id, kBulkIn, Bytes(64, 3)); // one whole packet
    runUntilIdle();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ((Bytes{1}), got[0]);
    EXPECT_EQ((Bytes{2, 2}), got[1]);
    EXPECT_EQ(Bytes(64, 3), got[2]);
    EXPECT_EQ(1u, m_bus->pendingReads(m_id, kBulkIn));

    // Each read asks for one packet: more fails the read, which ends the stream.
    m_bus->sendFromDevice(m_id, kBulkIn, Bytes(65, 4));
    runUntilIdle();
    EXPECT_EQ(3u, got.size());
    EXPECT_EQ(0u, m_bus->pendingReads(m_id, kBulkIn));
}

TEST_F(VendorPipes, ResubscribingEndsThePendingReadBeforeItsBufferIsReplaced)
{
    connectAndOpen();
    std::vector<Bytes> first, second;
    ASSERT_TRUE(m_device.subscribeToPipe(OrvoUCDevice::fPipeInterruptIn, recorder(first)));
    ASSERT_TRUE(m_device.subscribeToPipe(OrvoUCDevice::fPipeInterruptIn, recorder(second)));
    EXPECT_EQ(1u, m_bus->pendingReads(m_id, kInterruptIn));

    m_bus->sendFromDevice(m_id, kInterruptIn, {5, 6});
    runUntilIdle();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ((std::vector<Bytes>{{5, 6}}), second);
    EXPECT_EQ(1u, m_bus->pendingReads(m_id, kInterruptIn));
}

TEST_F(VendorPipes, UnsubscribingEndsTheReadsInFlight)
{
    connectAndOpen();
    std::vector<Bytes> bulk, interrupt;
    ASSERT_TRUE(m_device.subscribeToPipe(OrvoUCDevice::fPipeBulkIn, recorder(bulk)));
    ASSERT_TRUE(m_device.subscribeToPipe(OrvoUCDevice::fPipeInterruptIn, recorder(interrupt)));
    m_device.unsubscribeFromPipes();
    EXPECT_EQ(0u, m_bus->pendingReads(m_id, kBulkIn));
    EXPECT_EQ(0u, m_bus->pendingReads(m_id, kInterruptIn));
    m_bus->sendFromDevice(m_id, kBulkIn, {1});
    runUntilIdle();
    EXPECT_TRUE(bulk.empty());

    // The pipes stay open and can stream again.
    ASSERT_TRUE(m_device.subscribeToPipe(OrvoUCDevice::fPipeBulkIn, recorder(bulk)));
    runUntilIdle();
    EXPECT_EQ((std::vector<Bytes>{{1}}), bulk);
}

TEST_F(VendorPipes, CallbackMayEndOrRestartItsOwnStream)
{
    connectAndOpen();
    std::vector<Bytes> got;
    ASSERT_TRUE(m_device.subscribeToPipe(OrvoUCDevice::fPipeBulkIn, [&](const uint8_t* data, size_t size) {
        got.emplace_back(data, data + size);
        if (got.size() == 1)
            m_device.subscribeToPipe(OrvoUCDevice::fPipeBulkIn, recorder(got));
        else
            m_device.unsubscribeFromPipes();
    }));
    m_bus->sendFromDevice(m_id, kBulkIn, {1});
    runUntilIdle();
    EXPECT_EQ(1u, m_bus->pendingReads(m_id, kBulkIn)); // the new subscription's read only
    m_bus->sendFromDevice(m_id, kBulkIn, {2});
    m_bus->sendFromDevice(m_id, kBulkIn, {3});
    runUntilIdle();
    EXPECT_EQ((std::vector<Bytes>{{1}, {2}, {3}}), got);

    ASSERT_TRUE(
        m_device.subscribeToPipe(OrvoUCDevice::fPipeInterruptIn, [&](const uint8_t* data, size_t size) {
            got.emplace_back(data, data + size);
            m_device.unsubscribeFromPipes();
        }));
    m_bus->sendFromDevice(m_id, kInterruptIn, {4});
    m_bus->sendFromDevice(m_id, kInterruptIn, {5});
    runUntilIdle();
    EXPECT_EQ(4u, got.size());
    EXPECT_EQ(0u, m_bus->pendingReads(m_id, kInterruptIn));
}

TEST_F(VendorPipes, FailedStartIsReportedAndDisconnectReleasesEverything)
{
    connectAndOpen();
    std::vector<Bytes> got;
    m_bus->injectFault(m_id, SimFault::failPipe(kIOReturnNoResources));
    EXPECT_FALSE(m_device.subscribeToPipe(OrvoUCDevice::fPipeBulkIn, recorder(got)));
    EXPECT_EQ(0u, m_bus->pendingReads(m_id, kBulkIn));

    ASSERT_TRUE(m_device.subscribeToPipe(OrvoUCDevice::fPipeBulkIn, recorder(got)));
    ASSERT_TRUE(m_device.subscribeToPipe(OrvoUCDevice::fPipeInterruptIn, recorder(got)));
    m_device.disconnect();
    EXPECT_EQ(0u, m_bus->pendingReads(m_id, kBulkIn));
    EXPECT_EQ(0u, m_bus->pendingReads(m_id, kInterruptIn));
    EXPECT_EQ((std::vector<bool>{false, false, false, false, false}), claimed());
    m_bus->sendFromDevice(m_id, kBulkIn, {1});
    runUntilIdle();
    EXPECT_TRUE(got.empty());
}

} // namespace
