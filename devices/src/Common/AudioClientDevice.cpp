#include <AudioClient/Device.h>

#include <AudioClient/DeviceIds.h>
#include <Dax2/OrvoUCDevice.h>

#include "macOS/UdevRuleScript.h"

#include <fmt/format.h>

#include <cstdio>

namespace AudioClient {

namespace {

constexpr uint8_t kRequestDirectThru = 0x01;
constexpr uint8_t kRequestInputMode = 0x02;
constexpr uint8_t kRequestHighImpedance = 0x03;
constexpr uint8_t kRequestWriteToFlash = 0x10;
constexpr uint8_t kRequestHWRevision = 0xB3;
constexpr uint16_t kHWRevisionIndex = 2;
constexpr uint8_t kHighImpedanceRevision = 2;
constexpr uint8_t kRevisionOfFailedRead = 1;

// `text` as one word of a shell command: as it is when it holds only characters no shell treats
// specially, else in single quotes (a single quote inside written '\'').
std::string shellQuoted(const std::string& text)
{
    const bool plain =
        !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789/._-+,:@%=") == std::string::npos;
    if (plain)
        return text;
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

uint16_t channelIndex(Device::eSetting setting, uint8_t channel)
{
    return static_cast<uint16_t>(setting << 8 | channel);
}

} // namespace

Device::Device()
{
    initWithDeviceFilter(Orvo::Dax2::USBDeviceFilter(Orvo::Dax2::eUSBDeviceType::VendorInterface, nullptr,
                                                     "IOUSBDevice", interfaceVendorId(),
                                                     kInterfaceProductId));
    setAccessRefusedCallback(
        [](const Orvo::Dax2::USBDeviceOSHandle&, const Orvo::Dax2::USBDeviceFilter& filter) {
            std::fprintf(stderr, "%s\n", accessRefusedMessage(filter.vendorId).c_str());
        });
}

std::string Device::accessRefusedMessage(uint16_t vendorId)
{
    return accessRefusedMessage(vendorId, detail::udevRuleScriptPath());
}

std::string Device::accessRefusedMessage(uint16_t vendorId, const std::string& script)
{
    return fmt::format(
        "Kessa audio interface (USB {0:04x}:{1:04x}): access refused. Install the udev rule for "
        "vendor id {0:04x} with \"sudo {2} 0x{0:04x}\", then plug the interface in again.",
        vendorId, kInterfaceProductId, shellQuoted(script));
}

bool Device::getDriverVersion(std::string& version) const
{
    const Orvo::Dax2::USBDevice* device = getDevice();
    return device && device->getDriverVersion(version);
}

uint8_t Device::getHWRevision(bool force)
{
    if (!force && m_uHWRevision != kHWRevisionUnknown)
        return m_uHWRevision;
    return readHWRevision();
}

bool Device::getDirectThru(eSetting setting, uint8_t channel, bool& on)
{
    uint8_t value = 0;
    const bool read = readRequest(kRequestDirectThru, channelIndex(setting, channel), value);
    on = read && value != 0;
    return read;
}

bool Device::setDirectThru(eSetting setting, uint8_t channel, bool on)
{
    return writeRequest(kRequestDirectThru, channelIndex(setting, channel), on ? 1 : 0);
}

bool Device::getInputMode(eSetting setting, uint8_t channel, eInputMode& mode)
{
    uint8_t value = 0;
    const bool read = readRequest(kRequestInputMode, channelIndex(setting, channel), value);
    mode = read ? static_cast<eInputMode>(value & 1) : eInputModeLine;
    return read;
}

bool Device::setInputMode(eSetting setting, uint8_t channel, eInputMode mode)
{
    return writeRequest(kRequestInputMode, channelIndex(setting, channel), static_cast<uint8_t>(mode));
}

bool Device::getHighImpendance(eSetting setting, uint8_t channel, bool& on)
{
    on = false;
    if (!hasHighImpedance())
        return false;
    uint8_t value = 0;
    const bool read = readRequest(kRequestHighImpedance, channelIndex(setting, channel), value);
    on = read && value != 0;
    return read;
}

bool Device::setHighImpendance(eSetting setting, uint8_t channel, bool on)
{
    if (!hasHighImpedance())
        return false;
    return writeRequest(kRequestHighImpedance, channelIndex(setting, channel), on ? 1 : 0);
}

bool Device::writeSettingsToFlashMemory(uint32_t)
{
    return writeRequest(kRequestWriteToFlash, 0, 0);
}

void Device::beginReadBack()
{
    if (Orvo::Dax2::USBDevice* device = getDevice())
        device->beginRequestSeries();
}

void Device::endReadBack()
{
    if (Orvo::Dax2::USBDevice* device = getDevice())
        device->endRequestSeries();
}

bool Device::queryAudioSettings(Settings&)
{
    return false;
}

bool Device::queryAudioSettings()
{
    return false;
}

bool Device::queryStreamingParams(StreamingParams&)
{
    return false;
}

bool Device::queryStreamingParams()
{
    return false;
}

bool Device::getStatistics(Statistics&)
{
    return false;
}

Orvo::Dax2::OrvoUCDevice* Device::vendorDevice() const
{
    Orvo::Dax2::USBDevice* device = getDevice();
    if (!device || device->getDeviceType() != Orvo::Dax2::eUSBDeviceType::VendorInterface)
        return nullptr;
    return static_cast<Orvo::Dax2::OrvoUCDevice*>(device);
}

bool Device::readRequest(uint8_t request, uint16_t index, uint8_t& value)
{
    Orvo::Dax2::OrvoUCDevice* device = vendorDevice();
    return device && device->simpleVendorReadRequest(request, index, value);
}

bool Device::writeRequest(uint8_t request, uint16_t index, uint8_t value)
{
    Orvo::Dax2::OrvoUCDevice* device = vendorDevice();
    return device && device->simpleVendorWriteRequest(request, index, value);
}

uint8_t Device::readHWRevision()
{
    m_uHWRevision = 0;
    if (!readRequest(kRequestHWRevision, kHWRevisionIndex, m_uHWRevision))
        m_uHWRevision = kRevisionOfFailedRead;
    return m_uHWRevision;
}

bool Device::hasHighImpedance()
{
    if (m_uHWRevision == kHWRevisionUnknown)
        readHWRevision();
    return m_uHWRevision >= kHighImpedanceRevision;
}

} // namespace AudioClient
