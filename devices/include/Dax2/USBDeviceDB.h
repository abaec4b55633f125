#pragma once
// USBDeviceDB: the library's catalogue of USB devices, and the factory of device objects.
//
// The catalogue holds filters for whole groups of devices, one filter per device model and mode, the
// interface GUID texts of the library's other platforms (placeholders here: they are only copied into
// filters) and a list of device entries. All of it is made by static initialisation at program start
// and never changed; read it from any thread, but not from another unit's static initialisation.
#include <Dax2/USBDevice.h>
#include <Dax2/USBDeviceFilter.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvo::Dax2 {

class USBDeviceDB {
public:
    // One device model, or one group of devices.
    struct Entry {
        std::vector<const char*> names;              // display name, then one or more short names
        std::vector<const USBDeviceFilter*> filters; // one per mode in which the device appears
        uint32_t productWord = 0; // product id in the low half, two per-device bytes in the high half
        const char* hidReportLayout = nullptr; // report declarations; null without HID reports
        uint32_t kind = 0;                     // 255 for the groups
        uint16_t value1 = 0;
        uint16_t value2 = 0;
        uint8_t subKind = 0;      // 255 for the groups
        uint32_t displaySize = 0; // width in the low half, height in the high half; 0 without display
        uint8_t flags = 0;
    };

    // Interface GUID texts.
    static const std::string USBGUID;
    static const std::string HIDGUID;
    static const std::string OrvoDFUGUID;
    static const std::string OrvoiAPGUID;
    static const std::string OrvoBulkDisplayGUID;

    // Group filters: every USB or HID device, and every one of the maker's.
    static const USBDeviceFilter USBDevices;
    static const USBDeviceFilter HIDDevices;
    static const USBDeviceFilter OrvoUSBDevices;
    static const USBDeviceFilter OrvoHIDDevices;

    // Per-device filters, with the maker's vendor id and the model's product id.
    static const USBDeviceFilter OrvoKessa; // the Kessa audio interface, a vendor-interface device

    // The four groups (all USB, all HID, the maker's USB, the maker's HID devices), then the models.
    static const std::vector<Entry> devices;

    // A new, unconnected device object owned by the caller, chosen by the filter's type alone:
    // USB a USBDevice, VendorDriver an FX2Device, HID a HIDDevice, VendorInterface an
    // OrvoUCDevice; null for any other type. The catalogue is not consulted.
    static USBDevice* createDeviceFor(const USBDeviceFilter& filter);
};

} // namespace Orvo::Dax2
