// The device table: its group filters, its entries, and the filters at work on the bus.
#include "Dax2TestSupport.h"

#include <AudioClient/DeviceIds.h>
#include <Dax2/USBDeviceDB.h>
#include <Dax2/USBDeviceFactory.h>

#include <cstring>

namespace {

using namespace dax2_test;
using Orvo::Dax2::eUSBDeviceType;
using Orvo::Dax2::USBDeviceDB;
using Orvo::Dax2::USBDeviceFactory;
using Orvo::Dax2::USBDeviceFilter;
using Orvo::Dax2::USBDeviceOSHandle;

TEST(USBDeviceTable, GroupAndDeviceFilters)
{
    const uint16_t maker = AudioClient::builtInVendorId();
    struct Case {
        const USBDeviceFilter* filter;
        eUSBDeviceType type;
        const std::string* guid;
        const char* className;
        uint16_t vendorId;
        uint16_t productId;
    };
    const Case cases[] = {
        {&USBDeviceDB::USBDevices, eUSBDeviceType::USB, &USBDeviceDB::USBGUID, "IOUSBDevice", 0, 0},
        {&USBDeviceDB::HIDDevices, eUSBDeviceType::HID, &USBDeviceDB::HIDGUID, "IOHIDDevice", 0, 0},
        {&USBDeviceDB::OrvoUSBDevices, eUSBDeviceType::USB, &USBDeviceDB::USBGUID, "IOUSBDevice", maker, 0},
        {&USBDeviceDB::OrvoHIDDevices, eUSBDeviceType::HID, &USBDeviceDB::HIDGUID, "IOHIDDevice", maker, 0},
        // The filter the control panel's facade builds for its interface.
        {&USBDeviceDB::OrvoKessa, eUSBDeviceType::VendorInterface, &USBDeviceDB::USBGUID, "IOUSBDevice",
         maker, AudioClient::kInterfaceProductId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(c.type, c.filter->deviceType);
        EXPECT_EQ(*c.guid, c.filter->interfaceGUID);
        EXPECT_FALSE(c.filter->interfaceGUID.empty());
        EXPECT_EQ(c.className, c.filter->className);
        EXPECT_EQ(c.vendorId, c.filter->vendorId);
        EXPECT_EQ(c.productId, c.filter->productId);
    }
}

TEST(USBDeviceTable, EntriesStartWithTheFourGroups)
{
    const auto& devices = USBDeviceDB::devices;
    ASSERT_GE(devices.size(), 5u);
    const std::pair<const char*, const USBDeviceFilter*> groups[] = {
        {"USB Devices", &USBDeviceDB::USBDevices},
        {"HID Devices", &USBDeviceDB::HIDDevices},
        {"Orvo USB Devices", &USBDeviceDB::OrvoUSBDevices},
        {"Orvo HID Devices", &USBDeviceDB::OrvoHIDDevices},
    };
    for (size_t i = 0; i < std::size(groups); ++i) {
        const USBDeviceDB::Entry& entry = devices[i];
        ASSERT_GE(entry.names.size(), 2u);
        EXPECT_STREQ(groups[i].first, entry.names[0]);
        EXPECT_EQ(std::vector<const USBDeviceFilter*>{groups[i].second}, entry.filters);
        EXPECT_EQ(255u, entry.kind);
        EXPECT_EQ(255u, entry.subKind);
        EXPECT_EQ(0u, entry.productWord);
        EXPECT_EQ(nullptr, entry.hidReportLayout);
        EXPECT_EQ(0u, entry.displaySize);
    }
    EXPECT_STREQ("USB", devices[0].names[1]);
    EXPECT_STREQ("HID", devices[1].names[1]);

    // Every model names itself and its product id, with filters of the maker's.
    for (size_t i = 4; i < devices.size(); ++i) {
        const USBDeviceDB::Entry& entry = devices[i];
        ASSERT_GE(entry.names.size(), 2u);
        ASSERT_FALSE(entry.filters.empty());
        for (const USBDeviceFilter* filter : entry.filters) {
            EXPECT_EQ(AudioClient::builtInVendorId(), filter->vendorId);
            EXPECT_EQ(entry.productWord & 0xFFFF, filter->productId);
        }
    }
    const USBDeviceDB::Entry copy = devices[4];
    EXPECT_EQ(devices[4].names, copy.names);
    EXPECT_EQ(devices[4].filters, copy.filters);
}

class TableOnBus : public BusFixture {};

TEST_F(TableOnBus, MakerGroupAndModelFiltersSelectTheirDevices)
{
    const uint16_t maker = AudioClient::builtInVendorId();
    m_bus->plug(makeKessa({maker, 2, "SIM00001", AudioClient::kInterfaceProductId}));
    m_bus->plug(makeKessa({maker, 2, "SIM00002", 0x2000}));
    m_bus->plug(makeKessa({0x1234, 2, "SIM00003", AudioClient::kInterfaceProductId}));

    const std::pair<const USBDeviceFilter*, size_t> cases[] = {
        {&USBDeviceDB::USBDevices, 3},
        {&USBDeviceDB::OrvoUSBDevices, 2},
        {&USBDeviceDB::OrvoKessa, 1},
    };
    for (const auto& [filter, expected] : cases) {
        size_t reported = 0;
        USBDeviceFactory factory;
        factory.setCallbacks([&](const USBDeviceOSHandle&, const USBDeviceFilter&) { ++reported; }, {});
        ASSERT_TRUE(factory.initWithDeviceFilter(*filter, false));
        EXPECT_EQ(expected, reported) << filter->productId;
    }
}

} // namespace
