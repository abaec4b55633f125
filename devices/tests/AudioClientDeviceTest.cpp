// AudioClient::Device: the interface's settings as vendor requests, against the simulated Kessa.
#include "Dax2TestSupport.h"

#include <AudioClient/Device.h>
#include <AudioClient/DeviceIds.h>

#include <OrvoTesting/ScopedEnv.h>

#include <cstdio>
#include <string>

namespace {

using namespace dax2_test;
using AudioClient::Device;
using orvo::platform::usb::KessaChannelSettings;
using orvo::platform::usb::KessaSettings;
using orvo::platform::usb::SimBus;

class FacadeOnBus : public BusFixture {
protected:
    void TearDown() override
    {
        m_pDevice.reset();
        BusFixture::TearDown();
    }

    // Plugs `device` in and connects a new facade, with the transfer log cleared after connect.
    void connectTo(std::shared_ptr<orvo::platform::usb::SimDevice> device)
    {
        m_id = m_bus->plug(std::move(device));
        makeFacade();
        ASSERT_TRUE(m_pDevice->connect([this] { ++m_uCallbacks; }));
        m_bus->clearTransferLog();
    }
    void makeFacade() { m_pDevice = std::make_unique<Device>(); }

    std::shared_ptr<SimKessa> connectKessa(uint8_t revision = 2)
    {
        auto kessa = makeKessa({AudioClient::interfaceVendorId(), revision});
        connectTo(kessa);
        return kessa;
    }

    std::unique_ptr<Device> m_pDevice;
    DeviceId m_id = 0;
    unsigned m_uCallbacks = 0;
};

using Texts = std::vector<std::string>;

TEST_F(FacadeOnBus, RequestsOfBothPages)
{
    connectKessa();
    ASSERT_EQ(2, m_pDevice->getHWRevision(true));
    struct Case {
        const char* name;
        std::function<bool(Device&, Device::eSetting)> call;
        const char* setup; // %X is the page
    };
    const Case cases[] = {
        {"getDirectThru B",
         [](Device& d, Device::eSetting s) {
             bool on;
             return d.getDirectThru(s, 5, on);
         },
         "C0 01 00 00 05 0%X 01 00"},
        {"setDirectThru B on", [](Device& d, Device::eSetting s) { return d.setDirectThru(s, 5, true); },
         "40 01 01 00 05 0%X 00 00"},
        {"setDirectThru A off", [](Device& d, Device::eSetting s) { return d.setDirectThru(s, 3, false); },
         "40 01 00 00 03 0%X 00 00"},
        {"getInputMode C",
         [](Device& d, Device::eSetting s) {
             Device::eInputMode mode;
             return d.getInputMode(s, 7, mode);
         },
         "C0 02 00 00 07 0%X 01 00"},
        {"setInputMode D phono",
         [](Device& d, Device::eSetting s) { return d.setInputMode(s, 9, Device::eInputModePhono); },
         "40 02 01 00 09 0%X 00 00"},
        {"setInputMode D line",
         [](Device& d, Device::eSetting s) { return d.setInputMode(s, 9, Device::eInputModeLine); },
         "40 02 00 00 09 0%X 00 00"},
        {"getHighImpendance A",
         [](Device& d, Device::eSetting s) {
             bool on;
             return d.getHighImpendance(s, 3, on);
         },
         "C0 03 00 00 03 0%X 01 00"},
        {"setHighImpendance C on",
         [](Device& d, Device::eSetting s) { return d.setHighImpendance(s, 7, true); },
         "40 03 01 00 07 0%X 00 00"},
        {"setHighImpendance C off",
         [](Device& d, Device::eSetting s) { return d.setHighImpendance(s, 7, false); },
         "40 03 00 00 07 0%X 00 00"},
        {"writeSettingsToFlashMemory",
         [](Device& d, Device::eSetting s) { return d.writeSettingsToFlashMemory(s); },
         "40 10 00 00 00 00 00 00"},
        {"getHWRevision", [](Device& d, Device::eSetting) { return d.getHWRevision(true) == 2; },
         "C0 B3 00 00 02 00 01 00"},
    };
    for (Device::eSetting page : {Device::eSettingCurrent, Device::eSettingStartup}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (page ? " (start-up)" : " (current)"));
            m_bus->clearTransferLog();
            EXPECT_TRUE(c.call(*m_pDevice, page));
            char expected[32];
            std::snprintf(expected, sizeof expected, c.setup, static_cast<unsigned>(page));
            EXPECT_EQ(Texts{expected}, setupTexts());
        }
    }
}

TEST_F(FacadeOnBus, PagesReachTheirSettingsAndFlash)
{
    auto kessa = connectKessa();
    const KessaChannelSettings changed{true, 1, true};
    ASSERT_TRUE(m_pDevice->setDirectThru(Device::eSettingStartup, 5, true));
    ASSERT_TRUE(m_pDevice->setInputMode(Device::eSettingStartup, 5, Device::eInputModePhono));
    ASSERT_TRUE(m_pDevice->setHighImpendance(Device::eSettingStartup, 5, true));
    EXPECT_EQ(changed, kessa->settings(1)[1]);
    EXPECT_EQ(KessaChannelSettings{}, kessa->settings(0)[1]);
    EXPECT_EQ(KessaChannelSettings{}, kessa->flash()[1]);

    ASSERT_TRUE(m_pDevice->writeSettingsToFlashMemory(Device::eSettingStartup));
    EXPECT_EQ(changed, kessa->flash()[1]);

    // Read back: the start-up page has the change, the current page does not.
    bool directThru = false, multicore = false;
    Device::eInputMode mode = Device::eInputModeLine;
    EXPECT_TRUE(m_pDevice->getDirectThru(Device::eSettingStartup, 5, directThru));
    EXPECT_TRUE(m_pDevice->getInputMode(Device::eSettingStartup, 5, mode));
    EXPECT_TRUE(m_pDevice->getHighImpendance(Device::eSettingStartup, 5, multicore));
    EXPECT_TRUE(directThru && multicore);
    EXPECT_EQ(Device::eInputModePhono, mode);
    EXPECT_TRUE(m_pDevice->getDirectThru(Device::eSettingCurrent, 5, directThru));
    EXPECT_FALSE(directThru);

    // Plugged in again, the interface starts from its flash.
    m_bus->unplug(m_id);
    m_bus->plug(kessa);
    runUntilIdle();
    ASSERT_TRUE(m_pDevice->isConnected());
    EXPECT_TRUE(m_pDevice->getDirectThru(Device::eSettingCurrent, 5, directThru));
    EXPECT_TRUE(directThru);
}

TEST_F(FacadeOnBus, RevisionIsCachedOnceKnown)
{
    connectKessa();
    EXPECT_EQ(2, m_pDevice->getHWRevision(false));
    EXPECT_EQ(2, m_pDevice->getHWRevision(false));
    EXPECT_EQ(Texts{"C0 B3 00 00 02 00 01 00"}, setupTexts());
    EXPECT_EQ(2, m_pDevice->getHWRevision(true)); // a forced read always asks
    EXPECT_EQ(2u, m_bus->transferLog().size());
}

TEST_F(FacadeOnBus, UnknownRevisionIsReadBeforeMulticoreCable)
{
    connectKessa();
    bool on = true;
    EXPECT_TRUE(m_pDevice->getHighImpendance(Device::eSettingCurrent, 3, on));
    EXPECT_FALSE(on);
    EXPECT_EQ((Texts{"C0 B3 00 00 02 00 01 00", "C0 03 00 00 03 00 01 00"}), setupTexts());
    // Known now: not read again.
    EXPECT_TRUE(m_pDevice->setHighImpendance(Device::eSettingCurrent, 3, true));
    EXPECT_EQ(3u, m_bus->transferLog().size());
}

TEST_F(FacadeOnBus, NoMulticoreCableBeforeRevision2)
{
    connectKessa(1);
    bool on = true;
    EXPECT_FALSE(m_pDevice->getHighImpendance(Device::eSettingCurrent, 3, on));
    EXPECT_FALSE(on);
    EXPECT_FALSE(m_pDevice->setHighImpendance(Device::eSettingStartup, 3, true));
    EXPECT_FALSE(m_pDevice->getHighImpendance(Device::eSettingStartup, 9, on));
    EXPECT_EQ(Texts{"C0 B3 00 00 02 00 01 00"}, setupTexts()); // the revision, once
}

TEST_F(FacadeOnBus, FailedRevisionReadCountsAsRevision1)
{
    connectKessa(2);
    m_bus->injectFault(m_id, SimFault::stall());
    EXPECT_EQ(1, m_pDevice->getHWRevision(true));
    EXPECT_EQ(1, m_pDevice->getHWRevision(false));
    bool on = true;
    EXPECT_FALSE(m_pDevice->getHighImpendance(Device::eSettingCurrent, 3, on));
    EXPECT_FALSE(on);
    EXPECT_EQ(1u, m_bus->transferLog().size());
    // Until a forced read succeeds.
    EXPECT_EQ(2, m_pDevice->getHWRevision(true));
    EXPECT_TRUE(m_pDevice->setHighImpendance(Device::eSettingCurrent, 3, true));
}

TEST_F(FacadeOnBus, RevisionReadWithoutAByteIs0)
{
    connectKessa(2);
    m_bus->injectFault(m_id, SimFault::shortRead(0));
    EXPECT_EQ(0, m_pDevice->getHWRevision(true));
    EXPECT_FALSE(m_pDevice->setHighImpendance(Device::eSettingCurrent, 3, true));
}

TEST_F(FacadeOnBus, RevisionAnsweredAs255StaysUnknown)
{
    connectTo(makeVendorDevice(255, AudioClient::interfaceVendorId()));
    EXPECT_EQ(255, m_pDevice->getHWRevision(false));
    EXPECT_EQ(255, m_pDevice->getHWRevision(false));
    EXPECT_EQ((Texts{"C0 B3 00 00 02 00 01 00", "C0 B3 00 00 02 00 01 00"}), setupTexts());
}

TEST_F(FacadeOnBus, BytesOfReads)
{
    connectTo(makeVendorDevice(0xFF, AudioClient::interfaceVendorId()));
    bool on = false;
    Device::eInputMode mode = Device::eInputModeLine;
    EXPECT_TRUE(m_pDevice->getDirectThru(Device::eSettingCurrent, 3, on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(m_pDevice->getInputMode(Device::eSettingCurrent, 3, mode));
    EXPECT_EQ(Device::eInputModePhono, mode); // bit 0 only
}

TEST_F(FacadeOnBus, FailedReadsFallBack)
{
    connectTo(makeVendorDevice(0x03, AudioClient::interfaceVendorId()));
    ASSERT_EQ(3, m_pDevice->getHWRevision(true));
    const std::pair<const char*, SimFault> faults[] = {
        {"stall", SimFault::stall()},
        {"time-out", SimFault::failTransfer(kIOReturnTimeout)},
    };
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        bool on = true;
        Device::eInputMode mode = Device::eInputModePhono;
        m_bus->injectFault(m_id, fault);
        EXPECT_FALSE(m_pDevice->getDirectThru(Device::eSettingCurrent, 3, on));
        EXPECT_FALSE(on);
        m_bus->injectFault(m_id, fault);
        EXPECT_FALSE(m_pDevice->getInputMode(Device::eSettingStartup, 3, mode));
        EXPECT_EQ(Device::eInputModeLine, mode);
        on = true;
        m_bus->injectFault(m_id, fault);
        EXPECT_FALSE(m_pDevice->getHighImpendance(Device::eSettingCurrent, 3, on));
        EXPECT_FALSE(on);
    }
    // A read that succeeds without a byte reads as off and Line.
    bool on = true;
    Device::eInputMode mode = Device::eInputModePhono;
    m_bus->injectFault(m_id, SimFault::shortRead(0));
    EXPECT_TRUE(m_pDevice->getDirectThru(Device::eSettingCurrent, 3, on));
    EXPECT_FALSE(on);
    m_bus->injectFault(m_id, SimFault::shortRead(0));
    EXPECT_TRUE(m_pDevice->getInputMode(Device::eSettingCurrent, 3, mode));
    EXPECT_EQ(Device::eInputModeLine, mode);
}

TEST_F(FacadeOnBus, UnpluggedInterfaceFailsAtOnce)
{
    makeFacade();
    EXPECT_FALSE(m_pDevice->connect([this] { ++m_uCallbacks; }));
    bool on = true;
    Device::eInputMode mode = Device::eInputModePhono;
    EXPECT_FALSE(m_pDevice->getDirectThru(Device::eSettingCurrent, 3, on));
    EXPECT_FALSE(on);
    EXPECT_FALSE(m_pDevice->getInputMode(Device::eSettingCurrent, 3, mode));
    EXPECT_EQ(Device::eInputModeLine, mode);
    EXPECT_FALSE(m_pDevice->setDirectThru(Device::eSettingCurrent, 3, true));
    EXPECT_FALSE(m_pDevice->writeSettingsToFlashMemory(0));
    EXPECT_EQ(1, m_pDevice->getHWRevision(true));
    EXPECT_EQ(1, m_pDevice->getHWRevision(false));
    EXPECT_FALSE(m_pDevice->setHighImpendance(Device::eSettingCurrent, 3, true));
    EXPECT_TRUE(m_bus->transferLog().empty());
}

TEST_F(FacadeOnBus, ConnectionCallbacks)
{
    auto kessa = makeKessa({AudioClient::interfaceVendorId()});
    makeFacade();
    EXPECT_FALSE(m_pDevice->connect([this] { ++m_uCallbacks; }));

    m_id = m_bus->plug(kessa);
    runUntilIdle();
    EXPECT_EQ(1u, m_uCallbacks);
    EXPECT_TRUE(m_pDevice->isConnected());
    EXPECT_EQ(AudioClient::kInterfaceProductId, m_pDevice->getDeviceInfo().productId);
    EXPECT_EQ("SIM00001", m_pDevice->getDeviceInfo().serialNumber);

    m_bus->unplug(m_id);
    runUntilIdle();
    EXPECT_EQ(2u, m_uCallbacks);
    EXPECT_FALSE(m_pDevice->isConnected());

    m_id = m_bus->plug(kessa);
    runUntilIdle();
    EXPECT_EQ(3u, m_uCallbacks);
    EXPECT_TRUE(m_pDevice->isConnected());

    // Disconnect and connect with the interface present: the callback runs inside connect.
    m_pDevice->disconnect();
    EXPECT_FALSE(m_pDevice->isConnected());
    EXPECT_EQ(3u, m_uCallbacks);
    EXPECT_TRUE(m_pDevice->connect([this] { ++m_uCallbacks; }));
    EXPECT_EQ(4u, m_uCallbacks);
}

TEST_F(FacadeOnBus, StubsAnswerFalse)
{
    connectKessa();
    std::string version = "untouched";
    EXPECT_FALSE(m_pDevice->getDriverVersion(version));
    EXPECT_EQ("untouched", version);
    AudioClient::Settings settings;
    AudioClient::StreamingParams params;
    AudioClient::Statistics statistics{2, 0};
    EXPECT_FALSE(m_pDevice->queryAudioSettings(settings));
    EXPECT_FALSE(m_pDevice->queryAudioSettings());
    EXPECT_FALSE(m_pDevice->queryStreamingParams(params));
    EXPECT_FALSE(m_pDevice->queryStreamingParams());
    EXPECT_FALSE(m_pDevice->getStatistics(statistics));
    EXPECT_EQ(0u, statistics.uStreamingState);
    EXPECT_TRUE(m_bus->transferLog().empty());
}

// One channel as the application's read-back shows it: Multicore Cable -1 when the revision has none.
struct ShownChannel {
    bool directThru = false;
    bool line = true;
    int multicore = -1;
    bool operator==(const ShownChannel& other) const
    {
        return directThru == other.directThru && line == other.line && multicore == other.multicore;
    }
};
using Shown = std::vector<ShownChannel>;

// The read-back of the application's poll: per channel Direct Thru, input mode, the revision (read
// each time) and, from revision 2, Multicore Cable; 16 requests for an interface that answers.
Shown readBack(Device& device)
{
    Shown shown;
    device.beginReadBack();
    for (uint8_t channel : {3, 5, 7, 9}) {
        ShownChannel one;
        device.getDirectThru(Device::eSettingCurrent, channel, one.directThru);
        Device::eInputMode mode = Device::eInputModeLine;
        device.getInputMode(Device::eSettingCurrent, channel, mode);
        one.line = mode == Device::eInputModeLine;
        if (device.getHWRevision(true) >= 2) {
            bool on = false;
            device.getHighImpendance(Device::eSettingCurrent, channel, on);
            one.multicore = on ? 1 : 0;
        }
        shown.push_back(one);
    }
    device.endReadBack();
    return shown;
}

class ReadBackOnBus : public FacadeOnBus {
protected:
    void SetUp() override
    {
        FacadeOnBus::SetUp();
        KessaSettings flash;
        flash[0] = {true, 1, true}; // A: Direct Thru, Phono, Multicore Cable
        flash[3] = {false, 0, true};
        SimKessaConfig config;
        config.vendorId = AudioClient::interfaceVendorId();
        connectTo(std::make_shared<SimKessa>(config, flash));
    }

    // The virtual milliseconds that pass while `body` runs.
    int64_t timedMs(const std::function<void()>& body)
    {
        const uint64_t before = m_time.clock().monotonicNanos();
        body();
        return static_cast<int64_t>((m_time.clock().monotonicNanos() - before) / 1'000'000);
    }

    orvo_test::ScopedVirtualTime m_time;
    const Shown m_stored{{true, false, 1}, {false, true, 0}, {false, true, 0}, {false, true, 1}};
    const Shown m_fallBack{4, ShownChannel{}};
};

TEST_F(ReadBackOnBus, OnlyATimeOutCutsAReadBackShort)
{
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        milliseconds latency;
        milliseconds taken;
        size_t requests;
        bool answered;
    } cases[] = {
        {"prompt", milliseconds(0), milliseconds(0), 16, true},
        {"slow", milliseconds(300), milliseconds(16 * 300), 16, true},
        {"hung", SimBus::kNeverAnswers, milliseconds(1000), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_bus->setLatency(m_id, c.latency);
        m_bus->clearTransferLog();
        Shown shown;
        EXPECT_EQ(c.taken.count(), timedMs([&] { shown = readBack(*m_pDevice); }));
        EXPECT_EQ(c.requests, m_bus->transferLog().size()) << "requests that reached the bus";
        EXPECT_EQ(c.answered ? m_stored : m_fallBack, shown);
    }
}

TEST_F(ReadBackOnBus, EveryReadBackOfAHungInterfaceTriesOnceAndARecoveredOneAnswers)
{
    m_bus->setLatency(m_id, SimBus::kNeverAnswers);
    for (int poll = 0; poll < 3; ++poll) {
        m_bus->clearTransferLog();
        EXPECT_EQ(1000, timedMs([&] { readBack(*m_pDevice); })) << poll;
        EXPECT_EQ(1u, m_bus->transferLog().size()) << poll;
    }
    // The user's changes are not part of a read-back: each one tries.
    m_bus->clearTransferLog();
    EXPECT_EQ(2000, timedMs([&] {
                  EXPECT_FALSE(m_pDevice->setDirectThru(Device::eSettingCurrent, 5, true));
                  EXPECT_FALSE(m_pDevice->setInputMode(Device::eSettingCurrent, 5, Device::eInputModePhono));
              }));
    EXPECT_EQ(2u, m_bus->transferLog().size());

    m_bus->setLatency(m_id, std::chrono::milliseconds(0));
    EXPECT_EQ(m_stored, readBack(*m_pDevice));
    EXPECT_TRUE(m_pDevice->isConnected()) << "a hung interface stays connected";
}

// Sets ORVO_VENDOR_ID for the length of a test.
class ScopedVendorEnvironment : public orvo_test::ScopedEnv {
public:
    explicit ScopedVendorEnvironment(const char* value) : ScopedEnv("ORVO_VENDOR_ID", value) {}
};

TEST(AudioClientDeviceIds, VendorIdFromText)
{
    const std::pair<const char*, std::optional<uint16_t>> cases[] = {
        {"0x1234", 0x1234}, {"0XaBcD", 0xABCD}, {"4660", 0x1234}, {"65535", 0xFFFF}, {"0x0001", 1},
        {nullptr, {}},      {"", {}},           {"0", {}},        {"0x0", {}},       {"0x", {}},
        {"65536", {}},      {"0x10000", {}},    {"12ab", {}},     {" 0x1234", {}},   {"0x1234 ", {}},
        {"-1", {}},         {"+5", {}},         {"0x-1", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, AudioClient::parseVendorId(text)) << (text ? text : "(null)");
}

TEST(AudioClientDeviceIds, EnvironmentOverridesTheBuiltInVendorId)
{
    const uint16_t builtIn = AudioClient::builtInVendorId();
    EXPECT_NE(0, builtIn);
    {
        ScopedVendorEnvironment environment("0x1234");
        EXPECT_EQ(0x1234, AudioClient::interfaceVendorId());
    }
    // A value that is no id is said once, however often the id is asked for; an empty one is none.
    char builtInText[8];
    std::snprintf(builtInText, sizeof builtInText, "0x%04x", builtIn);
    const std::string notShown(40, '9');
    const std::pair<std::string, std::string> ignored[] = {
        {"0", " \"0\""}, {"abc", " \"abc\""}, {"0x10000", " \"0x10000\""}, {"0x12345", " \"0x12345\""},
        {notShown, ""},  {"\x1b[2J", ""},
    };
    for (const auto& [value, shown] : ignored) {
        ScopedVendorEnvironment environment(value.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(builtIn, AudioClient::interfaceVendorId()) << value;
        EXPECT_EQ(builtIn, AudioClient::interfaceVendorId()) << value;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Devices: ORVO_VENDOR_ID" + shown + " is no 16-bit vendor id other than 0; the built-in " +
                      builtInText + " is used\n");
    }
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        ScopedVendorEnvironment unset(none);
        testing::internal::CaptureStderr();
        EXPECT_EQ(builtIn, AudioClient::interfaceVendorId());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(FacadeOnBus, RefusedInterfaceIsNotConnectedAndTheUserIsToldWhatToDo)
{
    // Only the override names this interface's vendor: the rule must be written for it.
    ScopedVendorEnvironment environment("0x1a2b");
    auto kessa = makeKessa({0x1a2b});
    m_id = m_bus->plug(kessa);
    m_bus->injectFault(m_id, SimFault::failOpen(kIOReturnNotPrivileged));
    makeFacade();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_pDevice->connect([this] { ++m_uCallbacks; }));
    const std::string told = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(m_pDevice->isConnected());
    EXPECT_TRUE(m_pDevice->isAccessRefused());
    EXPECT_EQ(1u, m_uCallbacks);
    EXPECT_EQ(Device::accessRefusedMessage(0x1a2b) + "\n", told) << "one line";
    for (const char* part : {"Kessa", "1a2b:1021", "vendor id 1a2b", "sudo ", "install-udev-rule.sh 0x1a2b"})
        EXPECT_NE(std::string::npos, told.find(part)) << part << " in: " << told;

    // The script's path is one word a shell takes as it is.
    const std::pair<const char*, const char*> scripts[] = {
        {"/usr/share/kessa/install-udev-rule.sh", "/usr/share/kessa/install-udev-rule.sh"},
        {"/home/me/.local/share/orvo/Orvo Kessa Control Panel.app/Contents/Resources/install-udev-rule.sh",
         "'/home/me/.local/share/orvo/Orvo Kessa Control Panel.app/Contents/Resources/install-udev-rule.sh'"},
        {"/home/o'hara/$HOME/`x`;/s.sh", "'/home/o'\\''hara/$HOME/`x`;/s.sh'"},
    };
    for (const auto& [script, word] : scripts)
        EXPECT_NE(
            std::string::npos,
            Device::accessRefusedMessage(0x1a2b, script).find(std::string("\"sudo ") + word + " 0x1a2b\""))
            << script << ": " << Device::accessRefusedMessage(0x1a2b, script);

    // No made-up values: every request fails at once, without reaching the bus.
    m_bus->clearTransferLog();
    bool on = true;
    EXPECT_FALSE(m_pDevice->getDirectThru(Device::eSettingCurrent, 3, on));
    EXPECT_FALSE(m_pDevice->setDirectThru(Device::eSettingCurrent, 3, true));
    EXPECT_TRUE(m_bus->transferLog().empty());

    // With the rule installed, the interface plugged in again connects.
    m_bus->unplug(m_id);
    m_id = m_bus->plug(kessa);
    testing::internal::CaptureStderr();
    runUntilIdle();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(m_pDevice->isConnected());
    EXPECT_FALSE(m_pDevice->isAccessRefused());
    EXPECT_EQ(3u, m_uCallbacks);
}

TEST_F(FacadeOnBus, FacadeLooksForTheVendorIdInForce)
{
    ScopedVendorEnvironment environment("0x1234");
    m_bus->plug(makeKessa({AudioClient::builtInVendorId(), 2, "BUILT-IN"}));
    m_bus->plug(makeKessa({0x1234, 2, "OVERRIDE"}));
    makeFacade();
    EXPECT_TRUE(m_pDevice->connect([] {}));
    EXPECT_EQ("OVERRIDE", m_pDevice->getDeviceInfo().serialNumber);
}

} // namespace
