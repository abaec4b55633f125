#include <OrvoPlatform/SimHidDevice.h>

#include <algorithm>

namespace orvo::platform::usb {

SimHidDevice::SimHidDevice(SimHidConfig config) : m_config(std::move(config)) {}

std::vector<RegistryProperty>
SimHidDevice::standardProperties(uint16_t vendorId, uint16_t productId, uint16_t versionNumber,
                                 const std::string& manufacturer, const std::string& product,
                                 const std::string& serialNumber, uint32_t maxInputReportSize)
{
    return {{"VendorID", int64_t{vendorId}},
            {"ProductID", int64_t{productId}},
            {"VersionNumber", int64_t{versionNumber}},
            {"Manufacturer", manufacturer},
            {"Product", product},
            {"SerialNumber", serialNumber},
            {"MaxInputReportSize", int64_t{maxInputReportSize}},
            {"Transport", std::string("USB")}};
}

void SimHidDevice::setReport(HidReportType type, uint32_t reportId, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports[{type, reportId}] = std::move(bytes);
}

std::vector<SimHidDevice::SentReport> SimHidDevice::sentReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

int SimHidDevice::openCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openCount;
}

void SimHidDevice::opened()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_openCount;
}

void SimHidDevice::closed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_openCount;
}

IOReturn SimHidDevice::getReport(HidReportType type, uint32_t reportId, uint8_t* buffer,
                                 uint32_t& length) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_reports.find({type, reportId});
    if (found == m_reports.end()) {
        length = 0;
        return kIOUSBPipeStalled; // a device stalls a report it does not have
    }
    length = std::min<uint32_t>(length, static_cast<uint32_t>(found->second.size()));
    std::copy_n(found->second.begin(), length, buffer);
    return kIOReturnSuccess;
}

IOReturn SimHidDevice::receiveReport(HidReportType type, uint32_t reportId, const uint8_t* data,
                                     uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.push_back({type, reportId, std::vector<uint8_t>(data, data + length)});
    return kIOReturnSuccess;
}

} // namespace orvo::platform::usb
