// AudioDevice: connecting the device object as the interface arrives and goes.
#include "Dax2TestSupport.h"

#include <Dax2/AudioDevice.h>

#include <CoreFoundation/CFRunLoop.h>

namespace {

using namespace dax2_test;
using Orvo::Dax2::AudioDevice;
using Orvo::Dax2::eUSBDeviceType;
using Orvo::Dax2::USBDevice;
using Orvo::Dax2::USBDeviceFilter;

class AudioDeviceOnBus : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        m_pAudio = std::make_unique<AudioDevice>();
        ASSERT_TRUE(m_pAudio->initWithDeviceFilter(
            USBDeviceFilter(eUSBDeviceType::VendorInterface, nullptr, "IOUSBDevice", kVendor, kProduct)));
    }
    void TearDown() override
    {
        m_pAudio.reset();
        BusFixture::TearDown();
    }

    bool connect()
    {
        return m_pAudio->connect([this] { m_calls.push_back(m_pAudio->isConnected()); });
    }
    std::string serial() const { return m_pAudio->getDeviceInfo().serialNumber; }

    std::unique_ptr<AudioDevice> m_pAudio;
    std::vector<bool> m_calls; // the connection state at each status callback
};

using Calls = std::vector<bool>;
using Texts = std::vector<std::string>;

TEST_F(AudioDeviceOnBus, InterfacePresentAtConnect)
{
    m_bus->plug(makeKessa({kVendor, 2, "PRESENT"}));
    EXPECT_TRUE(connect());
    EXPECT_EQ(Calls{true}, m_calls); // before connect returned
    EXPECT_TRUE(m_pAudio->isConnected());
    EXPECT_EQ(kProduct, m_pAudio->getDeviceInfo().productId);
    EXPECT_EQ("PRESENT", serial());
}

TEST_F(AudioDeviceOnBus, PluggedLaterUnpluggedAndPluggedAgain)
{
    auto kessa = makeKessa({kVendor, 2, "LATER"});
    EXPECT_FALSE(connect());
    EXPECT_TRUE(m_calls.empty());

    const DeviceId first = m_bus->plug(kessa);
    runUntilIdle();
    EXPECT_EQ(Calls{true}, m_calls);
    EXPECT_TRUE(m_pAudio->isConnected());

    m_bus->unplug(first);
    runUntilIdle();
    EXPECT_EQ((Calls{true, false}), m_calls);
    EXPECT_FALSE(m_pAudio->isConnected());
    EXPECT_EQ("LATER", serial()); // the last connect's information stays

    m_bus->plug(kessa);
    runUntilIdle();
    EXPECT_EQ((Calls{true, false, true}), m_calls);
    EXPECT_TRUE(m_pAudio->isConnected());
}

TEST_F(AudioDeviceOnBus, OtherDevicesAreIgnored)
{
    m_bus->plug(makeKessa({kVendor, 2, "OTHER", 0x2000}));
    m_bus->plug(makeKessa({0x1234, 2, "FOREIGN"}));
    EXPECT_FALSE(connect());
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(AudioDeviceOnBus, ASecondInterfaceIsIgnoredUntilTheConnectedOneGoes)
{
    const DeviceId first = m_bus->plug(makeKessa({kVendor, 2, "FIRST"}));
    auto second = makeKessa({kVendor, 2, "SECOND"});
    const DeviceId secondId = m_bus->plug(second);
    EXPECT_TRUE(connect());
    EXPECT_EQ("FIRST", serial());
    // Arriving while one is connected changes nothing.
    const DeviceId third = m_bus->plug(makeKessa({kVendor, 2, "THIRD"}));
    const DeviceId fourth = m_bus->plug(makeKessa({kVendor, 2, "FOURTH"}));
    runUntilIdle();
    EXPECT_EQ(Calls{true}, m_calls);
    EXPECT_EQ("FIRST", serial());

    // The connected one goes: one still there is connected, the earliest first; one that left
    // meanwhile is not.
    m_bus->unplug(secondId);
    m_bus->unplug(first);
    runUntilIdle();
    EXPECT_EQ((Calls{true, false, true}), m_calls);
    EXPECT_TRUE(m_pAudio->isConnected());
    EXPECT_EQ("THIRD", serial());

    m_bus->unplug(third);
    runUntilIdle();
    EXPECT_EQ((Calls{true, false, true, false, true}), m_calls);
    EXPECT_EQ("FOURTH", serial());
    m_bus->unplug(fourth);
    runUntilIdle();
    EXPECT_EQ((Calls{true, false, true, false, true, false}), m_calls);
    EXPECT_FALSE(m_pAudio->isConnected());

    m_bus->plug(second);
    runUntilIdle();
    EXPECT_EQ((Calls{true, false, true, false, true, false, true}), m_calls);
    EXPECT_EQ("SECOND", serial());
}

TEST_F(AudioDeviceOnBus, ReplugWhileTheLoopWaitsEndsConnectedToTheNewInterface)
{
    // Another device arrives, the interface is unplugged and plugged in again, all before the run
    // loop next runs its default mode (during a modal run, say): the removal of the old interface
    // must be handled before the arrival of the new one.
    const DeviceId old = m_bus->plug(makeKessa({kVendor, 2, "OLD"}));
    ASSERT_TRUE(connect());
    m_bus->plug(makeVendorDevice(0, 0x1234));
    m_bus->unplug(old);
    m_bus->plug(makeKessa({kVendor, 2, "NEW"}));
    runUntilIdle();
    EXPECT_EQ((Calls{true, false, true}), m_calls);
    EXPECT_TRUE(m_pAudio->isConnected());
    EXPECT_EQ("NEW", serial());
}

TEST_F(AudioDeviceOnBus, ConnectAgainFindsTheSecondInterface)
{
    const DeviceId first = m_bus->plug(makeKessa({kVendor, 2, "FIRST"}));
    m_bus->plug(makeKessa({kVendor, 2, "SECOND"}));
    EXPECT_TRUE(connect());
    m_bus->unplug(first);
    runUntilIdle();
    EXPECT_TRUE(connect());
    EXPECT_EQ("SECOND", serial());
    EXPECT_EQ((Calls{true, false, true}), m_calls);
}

TEST_F(AudioDeviceOnBus, DisconnectStopsWatchingWithoutCallback)
{
    auto kessa = makeKessa();
    const DeviceId id = m_bus->plug(kessa);
    EXPECT_TRUE(connect());
    m_pAudio->disconnect();
    EXPECT_FALSE(m_pAudio->isConnected());
    EXPECT_EQ(Calls{true}, m_calls);

    m_bus->unplug(id);
    const DeviceId again = m_bus->plug(kessa);
    runUntilIdle();
    EXPECT_EQ(Calls{true}, m_calls); // not watching
    EXPECT_FALSE(m_pAudio->isConnected());

    EXPECT_TRUE(connect());
    EXPECT_EQ((Calls{true, true}), m_calls);
    m_bus->unplug(again);
    runUntilIdle();
    EXPECT_EQ((Calls{true, true, false}), m_calls);
}

TEST_F(AudioDeviceOnBus, SecondConnectRestartsTheWatchAndReplacesTheCallback)
{
    const DeviceId id = m_bus->plug(makeKessa());
    EXPECT_TRUE(connect());
    int secondCalls = 0;
    EXPECT_TRUE(m_pAudio->connect([&] { ++secondCalls; }));
    EXPECT_EQ(Calls{true}, m_calls);
    EXPECT_EQ(0, secondCalls);

    m_bus->unplug(id);
    runUntilIdle();
    EXPECT_EQ(Calls{true}, m_calls);
    EXPECT_EQ(1, secondCalls);
    EXPECT_FALSE(m_pAudio->isConnected());
}

TEST_F(AudioDeviceOnBus, FailedConnectOnArrivalIsNotRetried)
{
    // Without ids to compare, the arrival's first device interface is the connect's own.
    AudioDevice anyDevice;
    ASSERT_TRUE(anyDevice.initWithDeviceFilter(
        USBDeviceFilter(eUSBDeviceType::VendorInterface, nullptr, "IOUSBDevice")));
    int calls = 0;
    EXPECT_FALSE(anyDevice.connect([&] { ++calls; }));

    auto kessa = makeKessa();
    const DeviceId id = m_bus->plug(kessa);
    m_bus->injectFault(id, SimFault::failPlugIn(kIOReturnNotPrivileged));
    runUntilIdle();
    EXPECT_FALSE(anyDevice.isConnected());
    EXPECT_EQ(0, calls);
    runUntilIdle();
    EXPECT_FALSE(anyDevice.isConnected());

    m_bus->unplug(id);
    m_bus->plug(kessa);
    runUntilIdle();
    EXPECT_TRUE(anyDevice.isConnected());
    EXPECT_EQ(1, calls);
}

TEST_F(AudioDeviceOnBus, RemovalDuringATransferFailsItAndArrivesAfterwards)
{
    const DeviceId id = m_bus->plug(makeKessa());
    ASSERT_TRUE(connect());
    m_bus->injectFault(id, SimFault::unplugDuringTransfer());

    uint8_t byte = 0;
    USBDevice::Request request{0xC0, 0xB3, 0, 2, 1, &byte, 0};
    EXPECT_EQ(static_cast<USBDevice::Status>(kIOReturnNoDevice),
              m_pAudio->getDevice()->controlTransfer(request));
    EXPECT_STREQ("no such device", USBDevice::statusAsString(kIOReturnNoDevice));
    // The removal waits for the run loop, in its default mode.
    EXPECT_TRUE(m_pAudio->isConnected());
    _CFRunLoopRunUntilIdle(CFSTR("OrvoDax2TestMode"));
    EXPECT_EQ(Calls{true}, m_calls);
    runUntilIdle();
    EXPECT_EQ((Calls{true, false}), m_calls);
    EXPECT_FALSE(m_pAudio->isConnected());
}

TEST_F(AudioDeviceOnBus, InterfaceTheSystemRefusesIsReportedNotConnected)
{
    // As libusb is refused a device node without access rights: the opening at the first
    // transfer fails, and so would every later one.
    auto refusedKessa = makeKessa({kVendor, 2, "REFUSED"});
    const DeviceId refused = m_bus->plug(refusedKessa);
    m_bus->injectFault(refused, SimFault::failOpen(kIOReturnNotPrivileged));
    std::vector<uint32_t> refusals;
    m_pAudio->setAccessRefusedCallback(
        [&](const USBDeviceOSHandle& handle, const USBDeviceFilter&) { refusals.push_back(handle.service); });
    std::vector<bool> refusedAtCalls;
    auto callback = [&] {
        m_calls.push_back(m_pAudio->isConnected());
        refusedAtCalls.push_back(m_pAudio->isAccessRefused());
    };

    EXPECT_FALSE(m_pAudio->connect(callback));
    EXPECT_FALSE(m_pAudio->isConnected());
    EXPECT_TRUE(m_pAudio->isAccessRefused());
    EXPECT_EQ(Calls{false}, m_calls) << "the refusal is a change the owner hears of";
    EXPECT_EQ(std::vector<bool>{true}, refusedAtCalls);
    ASSERT_EQ(1u, refusals.size());
    EXPECT_EQ(kProduct, productIdOf(refusals[0]));
    EXPECT_EQ("", serial()) << "nothing was read from the refused device";
    EXPECT_EQ(Texts{"80 06 00 01 00 00 00 01"}, setupTexts()) << "one refused request, then none";

    // The user installs the rule and plugs the interface in again.
    m_bus->unplug(refused);
    runUntilIdle();
    EXPECT_FALSE(m_pAudio->isAccessRefused());
    EXPECT_EQ((std::vector<bool>{true, false}), refusedAtCalls);
    m_bus->plug(refusedKessa);
    runUntilIdle();
    EXPECT_TRUE(m_pAudio->isConnected());
    EXPECT_FALSE(m_pAudio->isAccessRefused());
    EXPECT_EQ((Calls{false, false, true}), m_calls);
    EXPECT_EQ("REFUSED", serial());
    EXPECT_EQ(1u, refusals.size());
}

TEST_F(AudioDeviceOnBus, RefusedInterfaceBesideAnAccessibleOne)
{
    const DeviceId refused = m_bus->plug(makeKessa({kVendor, 2, "REFUSED"}));
    m_bus->injectFault(refused, SimFault::failOpen(kIOReturnNotPrivileged));
    m_bus->injectFault(refused, SimFault::failOpen(kIOReturnNotPrivileged));
    int refusals = 0;
    m_pAudio->setAccessRefusedCallback([&](const USBDeviceOSHandle&, const USBDeviceFilter&) { ++refusals; });
    EXPECT_FALSE(connect());
    EXPECT_TRUE(m_pAudio->isAccessRefused());

    // An accessible interface arrives: it connects, and nothing is refused while it is connected.
    const DeviceId accessible = m_bus->plug(makeKessa({kVendor, 2, "ACCESSIBLE"}));
    runUntilIdle();
    EXPECT_TRUE(m_pAudio->isConnected());
    EXPECT_FALSE(m_pAudio->isAccessRefused());
    EXPECT_EQ("ACCESSIBLE", serial());

    // It goes; the refused one is still there.
    m_bus->unplug(accessible);
    runUntilIdle();
    EXPECT_TRUE(m_pAudio->isAccessRefused());
    EXPECT_EQ((Calls{false, true, false}), m_calls);

    // A new connect reports the refused interface again; disconnect forgets it.
    EXPECT_FALSE(connect());
    EXPECT_EQ(2, refusals);
    EXPECT_TRUE(m_pAudio->isAccessRefused());
    m_pAudio->disconnect();
    EXPECT_FALSE(m_pAudio->isAccessRefused());
}

TEST_F(AudioDeviceOnBus, DestructorDisconnectsWithoutCallback)
{
    m_bus->plug(makeKessa());
    ASSERT_TRUE(connect());
    m_pAudio.reset();
    EXPECT_EQ(Calls{true}, m_calls);
}

TEST(AudioDevice, WithoutADeviceObjectNothingIsWatched)
{
    AudioDevice audio;
    EXPECT_FALSE(audio.isConnected());
    EXPECT_FALSE(audio.connect([] { FAIL() << "no callback expected"; }));
    EXPECT_FALSE(
        audio.initWithDeviceFilter(USBDeviceFilter(static_cast<eUSBDeviceType>(4), nullptr, "IOUSBDevice")));
    EXPECT_EQ(nullptr, audio.getDevice());
    EXPECT_FALSE(audio.connect([] { FAIL() << "no callback expected"; }));
}

} // namespace
