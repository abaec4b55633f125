// FX2Device: devices of the vendor kernel driver, on scripted driver services of the simulated bus.
#include "Dax2TestSupport.h"

#include <Dax2/FX2Device.h>
#include <Dax2/MorvikUSBDeviceInfo.h>
#include <Dax2/USBDeviceFactory.h>

#include "macOS/FX2DeviceOSImpl.h"

#include <OrvoPlatform/SimDriverService.h>

#include <asl.h>

#include <cstring>

namespace {

using namespace dax2_test;
using Orvo::Dax2::FX2Device;
using Orvo::Dax2::MorvikUSBDeviceInfo;
using Orvo::Dax2::MorvikUSBDeviceSpec;
using Orvo::Dax2::USBDevice;
using Orvo::Dax2::USBDeviceInfo;
using orvo::platform::usb::SimDriverConfig;
using orvo::platform::usb::SimDriverService;
using orvo::platform::usb::UserClientCall;
using orvo::platform::usb::UserClientReply;

constexpr char kDriverClass[] = "de_morvik_driver_OrvoUSBAudioDevice";
constexpr uint32_t kInfoSelector = 3;
constexpr uint32_t kSpecSelector = 18;
constexpr uint16_t kModel = 0x4001;

std::vector<uint32_t> g_sleeps;

void recordSleep(uint32_t milliseconds)
{
    g_sleeps.push_back(milliseconds);
}

std::vector<std::pair<int, std::string>> g_systemLog;

void recordSystemLog(int level, const char* text)
{
    g_systemLog.emplace_back(level, text);
}

MorvikUSBDeviceInfo infoBlock(uint16_t vendorId = kVendor, uint16_t version = 0x0105)
{
    MorvikUSBDeviceInfo info{};
    info.vendorId = vendorId;
    info.productId = kModel;
    std::strcpy(info.serialNumber, "SER00001");
    std::strcpy(info.productName, "Box");
    std::strcpy(info.manufacturerName, "Orvo");
    info.version = version;
    info.value = 0xBEEF;
    info.flag1 = 1;
    info.flag2 = 0;
    return info;
}

MorvikUSBDeviceSpec specBlock()
{
    MorvikUSBDeviceSpec spec{};
    spec.ready = 1;
    for (uint8_t i = 0; i < 8; ++i)
        spec.bytes[i] = static_cast<uint8_t>(0x30 + i); // block bytes 3 to 10
    return spec;
}

// A method that answers the blocks of `answers` in turn, the last one again and again.
template <typename Block> SimDriverService::Method answering(std::vector<Block> answers)
{
    auto next = std::make_shared<size_t>(0);
    return [answers, next](const UserClientCall& call, UserClientReply& reply) {
        const Block& block = answers[std::min(*next, answers.size() - 1)];
        ++*next;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
        reply.structOutput.assign(bytes, bytes + std::min(sizeof block, call.structOutputCapacity));
        return kIOReturnSuccess;
    };
}

std::shared_ptr<SimDriverService> makeDriver(std::vector<RegistryProperty> properties = {},
                                             const MorvikUSBDeviceInfo& info = infoBlock())
{
    SimDriverConfig config;
    config.classNames = {kDriverClass};
    config.properties = std::move(properties);
    auto driver = std::make_shared<SimDriverService>(config);
    driver->setMethod(kInfoSelector, answering(std::vector<MorvikUSBDeviceInfo>{info}));
    driver->setMethod(kSpecSelector, answering(std::vector<MorvikUSBDeviceSpec>{specBlock()}));
    return driver;
}

// A USB device above the driver service that carries properties of its own.
class ParentDevice final : public orvo::platform::usb::SimDevice {
public:
    explicit ParentDevice(std::vector<RegistryProperty> properties) : m_properties(std::move(properties)) {}
    orvo::platform::usb::DeviceDescription description() const override
    {
        orvo::platform::usb::DeviceDescription description;
        description.vendorId = kVendor;
        description.productId = kModel;
        description.properties = m_properties;
        return description;
    }
    void pluggedIn() override {}
    IOReturn handleRequest(const SetupPacket&, uint8_t*, uint32_t&) override { return kIOUSBPipeStalled; }

private:
    std::vector<RegistryProperty> m_properties;
};

// Gives tests the OSImpl, for the driver version as a number and the display memory.
class InspectableFX2 : public FX2Device {
public:
    FX2Device::OSImpl& impl() { return *static_cast<FX2Device::OSImpl*>(m_pOSImpl); }
};

class DriverOnBus : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        g_sleeps.clear();
        g_systemLog.clear();
        FX2Device::OSImpl::s_sleep = &recordSleep;
        m_previousWriter = _asl_set_writer(&recordSystemLog);
    }
    void TearDown() override
    {
        m_device.disconnect();
        _asl_set_writer(m_previousWriter);
        FX2Device::OSImpl::s_pModelDefaults = &FX2Device::OSImpl::kBuiltInModelDefaults;
        BusFixture::TearDown();
    }

    // The services of every driver service present, each held until the test ends.
    std::vector<uint32_t> driverServices(uint16_t vendorId = 0)
    {
        return servicesMatching(USBDeviceFilter(eUSBDeviceType::USB, nullptr, kDriverClass, vendorId, 0));
    }

    uint32_t plugDriver(std::shared_ptr<SimDriverService> driver, DeviceId parent = 0)
    {
        m_driver = driver;
        m_id = m_bus->plug(std::move(driver), parent);
        return driverServices().back();
    }

    InspectableFX2 m_device;
    std::shared_ptr<SimDriverService> m_driver;
    DeviceId m_id = 0;
    _asl_writer m_previousWriter = nullptr;
};

TEST_F(DriverOnBus, ConnectReadsTheDriversBlocksAndVersion)
{
    const DeviceId parent = m_bus->plug(std::make_shared<ParentDevice>(
        std::vector<RegistryProperty>{{"driverVersion", std::string("1.2.3.4")}}));
    ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{plugDriver(makeDriver(), parent)}));

    const USBDeviceInfo& info = m_device.getDeviceInfo();
    EXPECT_EQ(kVendor, info.vendorId);
    EXPECT_EQ(kModel, info.productId);
    EXPECT_EQ(0x0105, info.releaseNumber);
    EXPECT_EQ("Orvo", info.manufacturer);
    EXPECT_EQ("Box", info.product);
    EXPECT_EQ("SER00001", info.serialNumber);
    EXPECT_EQ(0xBEEF, m_device.getInfoValue());
    EXPECT_EQ((std::array<bool, 2>{true, false}), m_device.getInfoFlags());
    // Kept in the order of block bytes 3, 4, 5, 6, 8, 7, 10, 9.
    EXPECT_EQ((std::array<uint8_t, 8>{0x30, 0x31, 0x32, 0x33, 0x35, 0x34, 0x37, 0x36}),
              m_device.getSpecBytes());

    std::string version;
    EXPECT_TRUE(m_device.getDriverVersion(version));
    EXPECT_EQ("1.2.3.4", version); // found on the parent
    EXPECT_EQ(0u, m_device.impl().displayMemory());
    EXPECT_TRUE(g_sleeps.empty());

    USBDevice::Request request;
    EXPECT_EQ(USBDevice::kStatusNotConnected, m_device.controlTransfer(request));
    EXPECT_EQ(1, m_driver->openClients());
    m_device.disconnect();
    EXPECT_EQ(0, m_driver->openClients());
}

TEST_F(DriverOnBus, TextFieldsAreReadToTheirEndWithoutATerminatingZero)
{
    MorvikUSBDeviceInfo info = infoBlock();
    std::memset(info.serialNumber, 'S', sizeof info.serialNumber);
    std::memset(info.productName, 'P', sizeof info.productName);
    std::memset(info.manufacturerName, 'M', sizeof info.manufacturerName);
    info.unused = 'X';
    ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{plugDriver(makeDriver({}, info))}));
    EXPECT_EQ(std::string(33, 'S'), m_device.getDeviceInfo().serialNumber);
    EXPECT_EQ(std::string(33, 'P'), m_device.getDeviceInfo().product);
    EXPECT_EQ(std::string(33, 'M'), m_device.getDeviceInfo().manufacturer);
}

TEST_F(DriverOnBus, NotReadyBlockIsAskedForThreeTimesMoreThenReportedAsFailure)
{
    struct Case {
        std::vector<uint16_t> versions; // the ready word of each answer
        bool read;
        std::vector<uint32_t> sleeps;
    };
    const Case cases[] = {
        {{0, 0, 0x0105}, true, {100, 200}},
        {{0}, false, {100, 200, 300}},
    };
    for (const Case& c : cases) {
        std::vector<MorvikUSBDeviceInfo> answers;
        for (uint16_t version : c.versions)
            answers.push_back(infoBlock(kVendor, version));
        auto driver = makeDriver();
        driver->setMethod(kInfoSelector, answering(answers));
        const uint32_t service = plugDriver(driver);
        g_sleeps.clear();

        USBDeviceInfo info;
        EXPECT_EQ(c.read, FX2Device::getDeviceInfoForOSHandle(USBDeviceOSHandle{service}, info, true));
        EXPECT_EQ(c.sleeps, g_sleeps);
        EXPECT_EQ(c.sleeps.size() + 1, driver->calls().size());
        EXPECT_EQ(c.read ? kVendor : 0, info.vendorId);
        EXPECT_EQ(c.read ? "SER00001" : "", info.serialNumber);
        EXPECT_EQ(0, driver->openClients());
        m_bus->unplug(m_id);
    }
}

TEST_F(DriverOnBus, MissingCapabilityBlockTakesTheModelDefaultsAndTheDisplayModelMapsMemory)
{
    const std::vector<FX2Device::OSImpl::ModelDefaults> models = {
        {kModel, {1, 2, 3, 4, 5, 6, 7, 8}, true},
    };
    FX2Device::OSImpl::s_pModelDefaults = &models;
    auto driver = makeDriver();
    driver->setMethod(kSpecSelector,
                      [](const UserClientCall&, UserClientReply&) { return kIOReturnNotReady; });
    driver->setMemory(1, 64 * 1024);
    const uint32_t service = plugDriver(driver);

    ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{service}));
    EXPECT_EQ((std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}), m_device.getSpecBytes());
    const mach_vm_address_t display = m_device.impl().displayMemory();
    ASSERT_NE(0u, display);
    EXPECT_EQ(driver->memory(1)->data(), reinterpret_cast<uint8_t*>(display));
    m_device.disconnect();
    EXPECT_EQ(0u, m_device.impl().displayMemory());

    // A mapping that fails is reported to the system log, and the address is forgotten.
    m_bus->injectFault(m_id, SimFault::failMap(kIOReturnNoMemory));
    ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{service}));
    EXPECT_EQ(0u, m_device.impl().displayMemory());
    const std::vector<std::pair<int, std::string>> expected = {
        {ASL_LEVEL_ERR, "FX2Device: IOConnectMapMemory(Display) failed\n"}};
    EXPECT_EQ(expected, g_systemLog);
}

TEST_F(DriverOnBus, DriverVersionAsANumber)
{
    struct Case {
        const char* text; // null: the registry has none
        uint32_t start;
        uint32_t value;
        bool result;
    };
    const Case cases[] = {
        {"1.2.3.4", 0, 0x01020304, true},
        {"v10.0", 0, 0x0A000000, true},
        {"1.2.300.4.5", 0, 0x01022C04, true}, // fields kept to 8 bits, four at most
        {"2.x", 0, 0x02000000, true},
        {nullptr, 0, 0, false}, // "???"
        {nullptr, 7, 7, true},  // no digits: the value stays
    };
    for (const Case& c : cases) {
        std::vector<RegistryProperty> properties;
        if (c.text)
            properties.push_back({"driverVersion", std::string(c.text)});
        ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{plugDriver(makeDriver(properties))}));
        std::string text;
        m_device.getDriverVersion(text);
        EXPECT_EQ(c.text ? c.text : "???", text);
        uint32_t value = c.start;
        EXPECT_EQ(c.result, m_device.impl().getDriverVersion(value)) << text;
        EXPECT_EQ(c.value, value) << text;
        m_device.disconnect();
        m_bus->unplug(m_id);
    }
}

TEST_F(DriverOnBus, ServiceThatCannotBeOpenedDoesNotConnect)
{
    const uint32_t service = plugDriver(makeDriver());
    m_bus->injectFault(m_id, SimFault::failOpen(kIOReturnNotPrivileged));
    EXPECT_FALSE(m_device.connect(USBDeviceOSHandle{service}));
    EXPECT_FALSE(m_device.isConnected());
    EXPECT_EQ(0, m_driver->openClients());
    EXPECT_TRUE(m_driver->calls().empty());
}

TEST_F(DriverOnBus, DiscoveryComparesTheIdsOfTheInformationBlock)
{
    m_bus->plug(makeDriver({}, infoBlock(kVendor)));
    m_bus->plug(makeDriver({}, infoBlock(0x1234)));
    EXPECT_EQ(2u, driverServices().size());
    EXPECT_EQ(1u, driverServices(kVendor).size());
    EXPECT_EQ(1u, driverServices(0x1234).size());
}

} // namespace
