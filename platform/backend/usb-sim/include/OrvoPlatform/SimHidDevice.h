#pragma once
// A scripted HID device of the simulated bus (SimBus.h): a service of class "IOHIDDevice" with the
// registry properties of its configuration, answering report requests from a table the test fills
// and recording the reports the host sends. Input reports are sent through the bus
// (SimBus::sendInputReport). There is no USB device service for it.
//
// Thread-safe: tests may set and read its state from any thread while the bus uses it.
#include <OrvoPlatform/UsbBackend.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvo::platform::usb {

struct SimHidConfig {
    // The service's registry properties, exactly these (standardProperties makes the usual ones).
    std::vector<RegistryProperty> properties;
    // Whether the device numbers its reports: then byte 0 of each report is its id.
    bool numberedReports = false;
};

class SimHidDevice {
public:
    // One report the host sent (IOHIDDeviceSetReport), as it arrived.
    struct SentReport {
        HidReportType type = HidReportType::Output;
        uint32_t reportId = 0;
        std::vector<uint8_t> bytes;
    };

    explicit SimHidDevice(SimHidConfig config);

    // "VendorID", "ProductID", "VersionNumber", "Manufacturer", "Product", "SerialNumber",
    // "MaxInputReportSize" and "Transport" ("USB").
    static std::vector<RegistryProperty>
    standardProperties(uint16_t vendorId, uint16_t productId, uint16_t versionNumber,
                       const std::string& manufacturer, const std::string& product,
                       const std::string& serialNumber, uint32_t maxInputReportSize);

    const SimHidConfig& config() const { return m_config; }

    // What IOHIDDeviceGetReport of the type and id answers; a report not in the table stalls.
    void setReport(HidReportType type, uint32_t reportId, std::vector<uint8_t> bytes);
    std::vector<SentReport> sentReports() const;
    // How many IOHIDDevice objects hold the device open.
    int openCount() const;

    // The bus's side.
    void opened();
    void closed();
    IOReturn getReport(HidReportType type, uint32_t reportId, uint8_t* buffer, uint32_t& length) const;
    IOReturn receiveReport(HidReportType type, uint32_t reportId, const uint8_t* data, uint32_t length);

private:
    const SimHidConfig m_config;
    mutable std::mutex m_mutex;
    std::map<std::pair<HidReportType, uint32_t>, std::vector<uint8_t>> m_reports;
    std::vector<SentReport> m_sent;
    int m_openCount = 0;
};

} // namespace orvo::platform::usb
