// USBDeviceFactory: the hot-plug watch on the simulated bus.
#include "Dax2TestSupport.h"

#include <Dax2/USBDeviceFactory.h>

#include <CoreFoundation/CFRunLoop.h>

namespace {

using namespace dax2_test;
using Orvo::Dax2::eUSBDeviceType;
using Orvo::Dax2::USBDeviceFactory;
using Orvo::Dax2::USBDeviceFilter;
using Orvo::Dax2::USBDeviceOSHandle;

// What the callbacks were told: "+<product id>" for an arrival, "-<product id>" for a removal.
struct Recorder {
    std::vector<std::string> events;
    std::vector<uint32_t> services;
    std::vector<USBDeviceFilter> filters;

    void record(char kind, const USBDeviceOSHandle& handle, const USBDeviceFilter& filter)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%c%04llx", kind,
                      static_cast<long long>(productIdOf(handle.service)));
        events.push_back(text);
        services.push_back(handle.service);
        filters.push_back(filter);
    }
};

class FactoryOnBus : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        m_factory.setCallbacks(
            [this](const USBDeviceOSHandle& h, const USBDeviceFilter& f) { m_seen.record('+', h, f); },
            [this](const USBDeviceOSHandle& h, const USBDeviceFilter& f) { m_seen.record('-', h, f); });
    }
    void TearDown() override
    {
        m_factory.deInit();
        BusFixture::TearDown();
    }

    DeviceId plugKessa(uint16_t productId, uint16_t vendorId = kVendor)
    {
        return m_bus->plug(makeKessa({vendorId, 2, "SIM00001", productId}));
    }

    static USBDeviceFilter usbFilter(uint16_t vendorId = 0, uint16_t productId = 0)
    {
        return USBDeviceFilter(eUSBDeviceType::VendorInterface, "{guid}", "IOUSBDevice", vendorId, productId);
    }

    USBDeviceFactory m_factory;
    Recorder m_seen;
};

using Events = std::vector<std::string>;

TEST_F(FactoryOnBus, ReportsEveryDevicePresentWithTheFilterCopy)
{
    plugKessa(0x1021);
    plugKessa(0x2000, 0x1234);
    EXPECT_TRUE(m_factory.initWithDeviceFilter(usbFilter(), true));
    EXPECT_EQ((Events{"+1021", "+2000"}), m_seen.events);
    for (const USBDeviceFilter& filter : m_seen.filters) {
        EXPECT_EQ(eUSBDeviceType::VendorInterface, filter.deviceType);
        EXPECT_EQ("{guid}", filter.interfaceGUID);
        EXPECT_EQ("IOUSBDevice", filter.className);
    }
}

TEST_F(FactoryOnBus, ArrivalsAndRemovalsComeFromTheRunLoopInTheDefaultMode)
{
    ASSERT_TRUE(m_factory.initWithDeviceFilter(usbFilter(), true));
    const DeviceId id = plugKessa(0x1021);
    EXPECT_TRUE(m_seen.events.empty()); // never from inside the back-end's report
    _CFRunLoopRunUntilIdle(CFSTR("OrvoDax2TestMode"));
    EXPECT_TRUE(m_seen.events.empty());
    runUntilIdle();
    EXPECT_EQ((Events{"+1021"}), m_seen.events);

    m_bus->unplug(id);
    _CFRunLoopRunUntilIdle(CFSTR("OrvoDax2TestMode"));
    EXPECT_EQ(1u, m_seen.events.size());
    runUntilIdle();
    EXPECT_EQ((Events{"+1021", "-1021"}), m_seen.events);
    EXPECT_EQ(m_seen.services[0], m_seen.services[1]);
}

TEST_F(FactoryOnBus, IdsSelectDevicesAndSkippedOnesAreNeverReported)
{
    const std::pair<USBDeviceFilter, Events> cases[] = {
        {usbFilter(kVendor, 0x1021), Events{"+1021"}},
        {usbFilter(kVendor, 0), Events{"+1021", "+2000"}},
        {usbFilter(0, 0x2000), Events{"+2000", "+2000"}},
        {usbFilter(0x0001, 0), Events{}},
    };
    const DeviceId kessa = plugKessa(0x1021);
    const DeviceId other = plugKessa(0x2000);
    const DeviceId foreign = plugKessa(0x2000, 0x1234);
    for (const auto& [filter, expected] : cases) {
        m_seen = Recorder();
        ASSERT_TRUE(m_factory.initWithDeviceFilter(filter, true));
        EXPECT_EQ(expected, m_seen.events) << filter.vendorId << ":" << filter.productId;
    }
    // The last watch matched nothing, so no removal is reported.
    m_seen = Recorder();
    m_bus->unplug(kessa);
    m_bus->unplug(other);
    m_bus->unplug(foreign);
    runUntilIdle();
    EXPECT_TRUE(m_seen.events.empty());
}

TEST_F(FactoryOnBus, SkippedDeviceIsNotReportedWhenItGoes)
{
    ASSERT_TRUE(m_factory.initWithDeviceFilter(usbFilter(kVendor, 0x1021), true));
    const DeviceId other = plugKessa(0x2000);
    const DeviceId kessa = plugKessa(0x1021);
    runUntilIdle();
    m_bus->unplug(other);
    m_bus->unplug(kessa);
    runUntilIdle();
    EXPECT_EQ((Events{"+1021", "-1021"}), m_seen.events);
}

TEST_F(FactoryOnBus, WithoutKeepWatchingOnlyThePresentAreReported)
{
    const DeviceId id = plugKessa(0x1021);
    EXPECT_TRUE(m_factory.initWithDeviceFilter(usbFilter(), false));
    EXPECT_EQ((Events{"+1021"}), m_seen.events);
    m_bus->unplug(id);
    plugKessa(0x2000);
    runUntilIdle();
    EXPECT_EQ((Events{"+1021"}), m_seen.events);
}

TEST_F(FactoryOnBus, EmptyClassNameIsRefusedAndTheRunningWatchGoesOn)
{
    ASSERT_TRUE(m_factory.initWithDeviceFilter(usbFilter(), true));
    EXPECT_FALSE(
        m_factory.initWithDeviceFilter(USBDeviceFilter(eUSBDeviceType::USB, nullptr, nullptr), true));
    EXPECT_FALSE(m_factory.initWithDeviceFilter(USBDeviceFilter(eUSBDeviceType::USB, nullptr, ""), true));
    plugKessa(0x1021);
    runUntilIdle();
    EXPECT_EQ((Events{"+1021"}), m_seen.events);
}

TEST_F(FactoryOnBus, RestartReportsThePresentAgain)
{
    plugKessa(0x1021);
    ASSERT_TRUE(m_factory.initWithDeviceFilter(usbFilter(), true));
    ASSERT_TRUE(m_factory.initWithDeviceFilter(usbFilter(), true));
    EXPECT_EQ((Events{"+1021", "+1021"}), m_seen.events);
    // Only the second watch is alive: a new device is reported once.
    plugKessa(0x2000);
    runUntilIdle();
    EXPECT_EQ((Events{"+1021", "+1021", "+2000"}), m_seen.events);
}

TEST_F(FactoryOnBus, StoppingReleasesEveryServiceAndEndsReports)
{
    const DeviceId id = plugKessa(0x1021);
    ASSERT_TRUE(m_factory.initWithDeviceFilter(usbFilter(0, 0x2000), true)); // sees the Kessa, skips it
    ASSERT_TRUE(m_factory.initWithDeviceFilter(usbFilter(), true));
    ASSERT_EQ(1u, m_seen.services.size());
    const uint32_t service = m_seen.services[0];
    // While watching, the table holds the service.
    ASSERT_EQ(kIOReturnSuccess, IOObjectRetain(service));
    IOObjectRelease(service);

    m_factory.deInit();
    m_factory.deInit();
    // No reference is left behind: the handle is gone.
    EXPECT_EQ(kIOReturnBadArgument, IOObjectRetain(service));
    m_bus->unplug(id);
    plugKessa(0x2000);
    runUntilIdle();
    EXPECT_EQ(1u, m_seen.events.size());
}

} // namespace
