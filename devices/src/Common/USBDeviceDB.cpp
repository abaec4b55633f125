#include <Dax2/USBDeviceDB.h>

#include <Dax2/FX2Device.h>
#include <Dax2/HIDDevice.h>
#include <Dax2/OrvoUCDevice.h>

#include <AudioClient/DeviceIds.h>

namespace Orvo::Dax2 {

namespace {

// The build's vendor id; the table does not follow the environment's override.
const uint16_t kOrvoVendorId = AudioClient::builtInVendorId();
constexpr uint16_t kKessaProductId = AudioClient::kInterfaceProductId;
constexpr uint32_t kGroupKind = 255;
constexpr uint8_t kGroupSubKind = 255;

USBDeviceDB::Entry groupEntry(std::vector<const char*> names, const USBDeviceFilter& filter)
{
    USBDeviceDB::Entry entry;
    entry.names = std::move(names);
    entry.filters = {&filter};
    entry.kind = kGroupKind;
    entry.subKind = kGroupSubKind;
    return entry;
}

USBDeviceDB::Entry modelEntry(std::vector<const char*> names, std::vector<const USBDeviceFilter*> filters,
                              uint16_t productId)
{
    USBDeviceDB::Entry entry;
    entry.names = std::move(names);
    entry.filters = std::move(filters);
    entry.productWord = productId;
    return entry;
}

std::vector<USBDeviceDB::Entry> makeDevices()
{
    const USBDeviceDB::Entry entries[] = {
        groupEntry({"USB Devices", "USB"}, USBDeviceDB::USBDevices),
        groupEntry({"HID Devices", "HID"}, USBDeviceDB::HIDDevices),
        groupEntry({"Orvo USB Devices", "Orvo USB"}, USBDeviceDB::OrvoUSBDevices),
        groupEntry({"Orvo HID Devices", "Orvo HID"}, USBDeviceDB::OrvoHIDDevices),
        modelEntry({"Orvo Kessa", "Kessa"}, {&USBDeviceDB::OrvoKessa}, kKessaProductId),
    };
    return std::vector<USBDeviceDB::Entry>(std::begin(entries), std::end(entries));
}

} // namespace

// Made in the order of their definitions: texts, group filters, device filters, entries.
const std::string USBDeviceDB::USBGUID = "USBGUID";
const std::string USBDeviceDB::HIDGUID = "HIDGUID";
const std::string USBDeviceDB::OrvoDFUGUID = "OrvoDFUGUID";
const std::string USBDeviceDB::OrvoiAPGUID = "OrvoiAPGUID";
const std::string USBDeviceDB::OrvoBulkDisplayGUID = "OrvoBulkDisplayGUID";

const USBDeviceFilter USBDeviceDB::USBDevices(eUSBDeviceType::USB, USBGUID, "IOUSBDevice", 0, 0);
const USBDeviceFilter USBDeviceDB::HIDDevices(eUSBDeviceType::HID, HIDGUID, "IOHIDDevice", 0, 0);
const USBDeviceFilter USBDeviceDB::OrvoUSBDevices(eUSBDeviceType::USB, USBGUID, "IOUSBDevice", kOrvoVendorId,
                                                  0);
const USBDeviceFilter USBDeviceDB::OrvoHIDDevices(eUSBDeviceType::HID, HIDGUID, "IOHIDDevice", kOrvoVendorId,
                                                  0);

const USBDeviceFilter USBDeviceDB::OrvoKessa(eUSBDeviceType::VendorInterface, USBGUID, "IOUSBDevice",
                                             kOrvoVendorId, kKessaProductId);

const std::vector<USBDeviceDB::Entry> USBDeviceDB::devices = makeDevices();

USBDevice* USBDeviceDB::createDeviceFor(const USBDeviceFilter& filter)
{
    switch (filter.deviceType) {
    case eUSBDeviceType::USB:
        return new USBDevice();
    case eUSBDeviceType::VendorDriver:
        return new FX2Device();
    case eUSBDeviceType::HID:
        return new HIDDevice();
    case eUSBDeviceType::VendorInterface:
        return new OrvoUCDevice();
    }
    return nullptr;
}

} // namespace Orvo::Dax2
