// HIDDevice and HIDReport: identity from the registry, the information cache, input reports on a
// run loop or a reader thread, and report transfers, on scripted HID devices of the simulated bus.
#include "Dax2TestSupport.h"

#include <Dax2/HIDDevice.h>
#include <Dax2/HIDReport.h>
#include <Dax2/USBDeviceFactory.h>

#include "macOS/HIDDeviceOSImpl.h"

#include <OrvoPlatform/SimHidDevice.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace dax2_test;
using Orvo::Dax2::HIDDevice;
using Orvo::Dax2::HIDReport;
using Orvo::Dax2::USBDevice;
using Orvo::Dax2::USBDeviceInfo;
using orvo::platform::usb::HidReportType;
using orvo::platform::usb::SimHidConfig;
using orvo::platform::usb::SimHidDevice;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMaxInputReportSize = 8;

std::shared_ptr<SimHidDevice> makeHid(bool numberedReports, uint16_t vendorId = kVendor,
                                      uint32_t maxInputReportSize = kMaxInputReportSize)
{
    SimHidConfig config;
    config.properties = SimHidDevice::standardProperties(vendorId, 0x3001, 0x0102, "Orvo", "Pad", "HID00001",
                                                         maxInputReportSize);
    if (maxInputReportSize == 0)
        config.properties.erase(
            std::remove_if(config.properties.begin(), config.properties.end(),
                           [](const RegistryProperty& p) { return p.key == kIOHIDMaxInputReportSizeKey; }),
            config.properties.end());
    config.numberedReports = numberedReports;
    return std::make_shared<SimHidDevice>(config);
}

TEST(HIDReport, IdByteThenPayload)
{
    const uint8_t data[] = {0xA1, 0xB2, 0xC3};
    HIDReport report(5, data, 3);
    EXPECT_EQ((Bytes{5, 0xA1, 0xB2, 0xC3}), report.bytes());
    EXPECT_EQ(5, report.id());
    EXPECT_EQ(3u, report.payloadSize());
    report.setSize(5, 0xEE);
    EXPECT_EQ((Bytes{5, 0xA1, 0xB2, 0xC3, 0xEE, 0xEE}), report.bytes());
    report.setSize(0, 0);
    EXPECT_EQ((Bytes{5}), report.bytes());
    EXPECT_EQ((Bytes{0}), HIDReport().bytes());
}

class HIDOnBus : public BusFixture {
protected:
    void TearDown() override
    {
        m_device.disconnect();
        BusFixture::TearDown();
    }

    // The services of every HID device present, each held until the test ends.
    std::vector<uint32_t> hidServices(uint16_t vendorId = 0)
    {
        return servicesMatching(USBDeviceFilter(eUSBDeviceType::HID, nullptr, "IOHIDDevice", vendorId, 0));
    }

    uint32_t plugAndConnect(std::shared_ptr<SimHidDevice> hid)
    {
        m_hid = hid;
        m_id = m_bus->plug(std::move(hid));
        const uint32_t service = hidServices().back();
        EXPECT_TRUE(m_device.connect(USBDeviceOSHandle{service}));
        return service;
    }

    // Records each input report and the thread it arrived on.
    void recordReports()
    {
        m_device.setInputReportCallback([this](const HIDReport& report, uint64_t timestamp) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_reports.push_back(report.bytes());
            m_threads.push_back(std::this_thread::get_id());
            m_timestamps.push_back(timestamp);
            m_arrived.notify_all();
        });
    }
    bool waitForReports(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_reports.size() >= count; });
    }

    HIDDevice m_device;
    std::shared_ptr<SimHidDevice> m_hid;
    DeviceId m_id = 0;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Bytes> m_reports;
    std::vector<std::thread::id> m_threads;
    std::vector<uint64_t> m_timestamps;
};

TEST_F(HIDOnBus, ConnectOpensTheDeviceAndReadsItsIdentityFromTheRegistry)
{
    plugAndConnect(makeHid(false));
    const USBDeviceInfo& info = m_device.getDeviceInfo();
    EXPECT_EQ(kVendor, info.vendorId); // above 0x7FFF
    EXPECT_EQ(0x3001, info.productId);
    EXPECT_EQ(0x0102, info.releaseNumber);
    EXPECT_EQ("Orvo", info.manufacturer);
    EXPECT_EQ("Pad", info.product);
    EXPECT_EQ("HID00001", info.serialNumber);
    EXPECT_EQ(1, m_hid->openCount());

    USBDevice::Request request;
    request.bmRequestType = 0xC0;
    request.wLength = 0;
    EXPECT_EQ(USBDevice::kStatusNotConnected, m_device.controlTransfer(request));

    m_device.disconnect();
    EXPECT_EQ(0, m_hid->openCount());
    EXPECT_FALSE(m_device.isConnected());
}

TEST_F(HIDOnBus, DeviceThatCannotBeOpenedDoesNotConnect)
{
    m_hid = makeHid(false);
    m_id = m_bus->plug(m_hid);
    m_bus->injectFault(m_id, SimFault::failOpen(kIOReturnNotPrivileged));
    EXPECT_FALSE(m_device.connect(USBDeviceOSHandle{hidServices().back()}));
    EXPECT_FALSE(m_device.isConnected());
    EXPECT_EQ(0, m_hid->openCount());
}

TEST_F(HIDOnBus, InformationCacheAnswersUntilDisconnectOrRemoval)
{
    using Impl = HIDDevice::OSImpl;
    auto cached = [](uint32_t service) {
        std::lock_guard<std::mutex> lock(Impl::s_csHIDDeviceInfos);
        return Impl::s_mapHIDDeviceInfos.count(service) != 0;
    };
    m_bus->plug(makeHid(false));
    const uint32_t service = hidServices().back();

    // A cached entry is answered without looking at the registry.
    {
        std::lock_guard<std::mutex> lock(Impl::s_csHIDDeviceInfos);
        USBDeviceInfo planted;
        planted.vendorId = 0x0001;
        Impl::s_mapHIDDeviceInfos[service] = planted;
    }
    USBDeviceInfo info;
    ASSERT_TRUE(Impl::getHIDDeviceInfo(service, info, false));
    EXPECT_EQ(0x0001, info.vendorId);

    // Disconnecting forgets it; the next read goes to the registry and is cached again.
    ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{service}));
    m_device.disconnect();
    EXPECT_FALSE(cached(service));
    info = USBDeviceInfo();
    ASSERT_TRUE(Impl::getHIDDeviceInfo(service, info, false));
    EXPECT_EQ(kVendor, info.vendorId);
    EXPECT_EQ("HID00001", info.serialNumber); // strings are always read
    EXPECT_TRUE(cached(service));
}

TEST_F(HIDOnBus, DiscoveryComparesRegistryIdsAndForgetsRemovedServices)
{
    using Impl = HIDDevice::OSImpl;
    const DeviceId ours = m_bus->plug(makeHid(false, kVendor));
    m_bus->plug(makeHid(false, 0x1234));

    std::vector<uint32_t> added, removed;
    USBDeviceFactory factory;
    factory.setCallbacks(
        [&](const USBDeviceOSHandle& h, const USBDeviceFilter&) { added.push_back(h.service); },
        [&](const USBDeviceOSHandle& h, const USBDeviceFilter&) { removed.push_back(h.service); });
    ASSERT_TRUE(factory.initWithDeviceFilter(
        USBDeviceFilter(eUSBDeviceType::HID, nullptr, "IOHIDDevice", kVendor, 0), true));
    ASSERT_EQ(1u, added.size());
    {
        std::lock_guard<std::mutex> lock(Impl::s_csHIDDeviceInfos);
        EXPECT_EQ(1u, Impl::s_mapHIDDeviceInfos.count(added[0]));
    }
    m_bus->unplug(ours);
    runUntilIdle();
    EXPECT_EQ(added, removed);
    {
        std::lock_guard<std::mutex> lock(Impl::s_csHIDDeviceInfos);
        EXPECT_EQ(0u, Impl::s_mapHIDDeviceInfos.count(added[0]));
    }
    factory.deInit();
}

TEST_F(HIDOnBus, InputReportsArriveOnTheSubscribersRunLoop)
{
    struct Case {
        bool numbered;
        Bytes sent;
        Bytes received;
    };
    const Case cases[] = {
        // Report 0: the whole buffer is payload.
        {false, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {false, {9}, {0, 9}},
        // A numbered report carries its id in the first byte.
        {true, {5, 0xA1, 0xB2}, {5, 0xA1, 0xB2}},
    };
    for (const Case& c : cases) {
        plugAndConnect(makeHid(c.numbered));
        recordReports();
        m_device.subscribeToInputReports(false);
        ASSERT_TRUE(m_bus->sendInputReport(m_id, c.sent));
        runUntilIdle();
        ASSERT_EQ(1u, m_reports.size());
        EXPECT_EQ(c.received, m_reports[0]);
        EXPECT_EQ(std::this_thread::get_id(), m_threads[0]);
        EXPECT_NE(0u, m_timestamps[0]);

        m_device.unsubscribeFromInputReports();
        m_bus->sendInputReport(m_id, c.sent);
        runUntilIdle();
        EXPECT_EQ(1u, m_reports.size());
        m_device.disconnect();
        m_bus->unplug(m_id);
        m_reports.clear();
        m_threads.clear();
        m_timestamps.clear();
    }
}

TEST_F(HIDOnBus, WithoutMaximumInputReportSizeNothingIsSubscribed)
{
    plugAndConnect(makeHid(false, kVendor, 0));
    recordReports();
    m_device.subscribeToInputReports(false);
    m_device.subscribeToInputReports(true);
    m_bus->sendInputReport(m_id, {1, 2});
    runUntilIdle();
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(HIDOnBus, ReaderThreadDeliversOnItsOwnThreadUntilDisconnect)
{
    plugAndConnect(makeHid(false));
    recordReports();
    m_device.subscribeToInputReports(true);
    ASSERT_TRUE(m_bus->sendInputReport(m_id, {7, 7}));
    ASSERT_TRUE(waitForReports(1));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_EQ((Bytes{0, 7, 7}), m_reports[0]);
        EXPECT_NE(std::this_thread::get_id(), m_threads[0]);
    }
    // A second subscription while the reader runs changes nothing.
    m_device.subscribeToInputReports(true);

    // Disconnect stops and joins the reader before it closes the device.
    m_device.disconnect();
    EXPECT_EQ(0, m_hid->openCount());
    m_bus->sendInputReport(m_id, {8});
    runUntilIdle();
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(1u, m_reports.size());
}

TEST_F(HIDOnBus, ReaderStartsAndStopsInATightLoop)
{
    m_hid = makeHid(false);
    m_id = m_bus->plug(m_hid);
    const uint32_t service = hidServices().back();
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{service}));
        m_device.subscribeToInputReports(true);
        if (round % 2)
            m_device.unsubscribeFromInputReports();
        m_device.disconnect();
    }
    EXPECT_EQ(0, m_hid->openCount());
}

TEST_F(HIDOnBus, ReportTransfers)
{
    // Report 0 travels without its id byte; numbered reports and feature reports with it.
    plugAndConnect(makeHid(true));
    m_hid->setReport(HidReportType::Input, 0, {1, 2, 3});
    m_hid->setReport(HidReportType::Input, 3, {3, 7, 8});
    m_hid->setReport(HidReportType::Input, 6, {});
    m_hid->setReport(HidReportType::Feature, 2, {2, 9});

    struct Read {
        bool feature;
        Bytes record;
        Bytes expected;
    };
    const Read reads[] = {
        {false, {0, 0xAA, 0xBB}, {0, 1, 2}}, // asks for 2 bytes into the bytes after the id
        {false, {3, 0, 0, 0}, {3, 7, 8}},
        {false, {6, 0, 0}, {6}}, // an empty answer to a numbered report stays empty
        {true, {2, 0, 0}, {2, 9}},
    };
    for (const Read& r : reads) {
        HIDReport report(r.record[0], r.record.data() + 1, r.record.size() - 1);
        EXPECT_TRUE(r.feature ? m_device.getFeatureReport(report) : m_device.getInputReport(report));
        EXPECT_EQ(r.expected, report.bytes()) << int(r.record[0]);
    }

    const uint8_t payload[] = {0xA0, 0xB0};
    EXPECT_TRUE(m_device.sendOutputReport(HIDReport(0, payload, 2)));
    EXPECT_TRUE(m_device.sendOutputReport(HIDReport(4, payload, 1)));
    EXPECT_TRUE(m_device.sendFeatureReport(HIDReport(0, payload, 1)));
    const auto sent = m_hid->sentReports();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(HidReportType::Output, sent[0].type);
    EXPECT_EQ((Bytes{0xA0, 0xB0}), sent[0].bytes);
    EXPECT_EQ(4u, sent[1].reportId);
    EXPECT_EQ((Bytes{4, 0xA0}), sent[1].bytes);
    EXPECT_EQ(HidReportType::Feature, sent[2].type);
    EXPECT_EQ((Bytes{0, 0xA0}), sent[2].bytes);
}

TEST_F(HIDOnBus, FailedOrImpossibleTransfersAnswerFalse)
{
    HIDReport report(1, nullptr, 2);
    EXPECT_FALSE(m_device.getInputReport(report));
    EXPECT_FALSE(m_device.sendOutputReport(report));

    plugAndConnect(makeHid(true));
    m_hid->setReport(HidReportType::Input, 1, {1, 5, 5});
    m_hid->setReport(HidReportType::Feature, 1, {1, 5, 5});
    for (int op = 0; op < 4; ++op) {
        m_bus->injectFault(m_id, SimFault::failReport(kIOReturnNotResponding));
        HIDReport record(1, nullptr, 2);
        const bool done = op == 0   ? m_device.getInputReport(record)
                          : op == 1 ? m_device.getFeatureReport(record)
                          : op == 2 ? m_device.sendOutputReport(record)
                                    : m_device.sendFeatureReport(record);
        EXPECT_FALSE(done) << op;
        EXPECT_EQ((Bytes{1, 0, 0}), record.bytes()) << op;
    }
}

} // namespace
