// OrvoUCDevice's vendor requests and the device objects USBDeviceDB makes.
#include "Dax2TestSupport.h"

#include <Dax2/FX2Device.h>
#include <Dax2/HIDDevice.h>
#include <Dax2/OrvoUCDevice.h>
#include <Dax2/USBDeviceDB.h>

#include <memory>

namespace {

using namespace dax2_test;
using Orvo::Dax2::eUSBDeviceType;
using Orvo::Dax2::OrvoUCDevice;
using Orvo::Dax2::USBDevice;
using Orvo::Dax2::USBDeviceDB;
using Orvo::Dax2::USBDeviceFilter;
using Orvo::Dax2::USBDeviceOSHandle;

TEST(USBDeviceDB, MakesTheDeviceClassOfTheFilterType)
{
    struct Case {
        eUSBDeviceType type;
        const char* className;
        bool (*isOfClass)(USBDevice*);
    };
    const Case cases[] = {
        {eUSBDeviceType::USB, "IOUSBDevice", [](USBDevice* d) { return typeid(*d) == typeid(USBDevice); }},
        {eUSBDeviceType::VendorDriver, "de_morvik_driver_OrvoUSBAudioDevice",
         [](USBDevice* d) { return dynamic_cast<Orvo::Dax2::FX2Device*>(d) != nullptr; }},
        {eUSBDeviceType::HID, "IOHIDDevice",
         [](USBDevice* d) { return dynamic_cast<Orvo::Dax2::HIDDevice*>(d) != nullptr; }},
        // The class name plays no part.
        {eUSBDeviceType::VendorInterface, "IOHIDDevice",
         [](USBDevice* d) { return dynamic_cast<OrvoUCDevice*>(d) != nullptr; }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<USBDevice> device(
            USBDeviceDB::createDeviceFor(USBDeviceFilter(c.type, nullptr, c.className, kVendor, kProduct)));
        ASSERT_NE(nullptr, device);
        EXPECT_TRUE(c.isOfClass(device.get())) << static_cast<int>(c.type);
        EXPECT_EQ(c.type, device->getDeviceType());
        EXPECT_FALSE(device->isConnected());
        EXPECT_EQ(0u, device->getService());
        EXPECT_EQ(0, device->getDeviceInfo().vendorId);
        EXPECT_EQ("", device->getDeviceInfo().serialNumber);
    }
    EXPECT_EQ(nullptr, USBDeviceDB::createDeviceFor(
                           USBDeviceFilter(static_cast<eUSBDeviceType>(4), nullptr, "IOUSBDevice")));
}

class VendorRequests : public BusFixture {
protected:
    void plugAndConnect(std::shared_ptr<orvo::platform::usb::SimDevice> device)
    {
        m_id = m_bus->plug(std::move(device));
        ASSERT_TRUE(m_device.connect(USBDeviceOSHandle{presentServices().back()}));
        m_bus->clearTransferLog();
    }
    void TearDown() override
    {
        m_device.disconnect();
        BusFixture::TearDown();
    }

    OrvoUCDevice m_device;
    DeviceId m_id = 0;
};

TEST_F(VendorRequests, DisconnectedDeviceRefusesWithoutTouchingTheValue)
{
    uint8_t value = 0x5A;
    EXPECT_FALSE(m_device.simpleVendorReadRequest(0x01, 0x0105, value));
    EXPECT_EQ(0x5A, value);
    EXPECT_FALSE(m_device.simpleVendorWriteRequest(0x01, 0x0105, 1));
    EXPECT_TRUE(m_bus->transferLog().empty());
}

TEST_F(VendorRequests, WireFormat)
{
    plugAndConnect(makeVendorDevice(0x42));
    uint8_t value = 0;
    EXPECT_TRUE(m_device.simpleVendorReadRequest(0xB3, 0x0002, value));
    EXPECT_EQ(0x42, value);
    EXPECT_TRUE(m_device.simpleVendorWriteRequest(0x01, 0x0109, 255));
    EXPECT_EQ((std::vector<std::string>{"C0 B3 00 00 02 00 01 00", "40 01 FF 00 09 01 00 00"}), setupTexts());
    EXPECT_TRUE(m_bus->transferLog()[1].data.empty()); // no data stage
}

TEST_F(VendorRequests, ReadThatDeliversNoByteSucceedsWithTheValueUnchanged)
{
    plugAndConnect(makeVendorDevice(0x42));
    m_bus->injectFault(m_id, SimFault::shortRead(0));
    uint8_t value = 0x5A;
    EXPECT_TRUE(m_device.simpleVendorReadRequest(0x01, 0x0003, value));
    EXPECT_EQ(0x5A, value);
}

TEST_F(VendorRequests, FailuresAnswerFalse)
{
    plugAndConnect(makeKessa());
    uint8_t value = 0;
    // The Kessa stalls what it does not know.
    EXPECT_FALSE(m_device.simpleVendorReadRequest(0x7F, 0x0003, value));
    EXPECT_FALSE(m_device.simpleVendorWriteRequest(0x01, 0x0203, 1));
    m_bus->injectFault(m_id, SimFault::failTransfer(kIOReturnTimeout));
    EXPECT_FALSE(m_device.simpleVendorReadRequest(0xB3, 0x0002, value));
    EXPECT_TRUE(m_device.simpleVendorReadRequest(0xB3, 0x0002, value));
    EXPECT_EQ(2, value);
}

} // namespace
