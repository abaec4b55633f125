#include <OrvoPlatform/SimKessa.h>

#include <IOKit/usb/USB.h>
#include <OrvoPlatform/AtomicFile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvo::platform::usb {

namespace {

constexpr uint8_t kDirectionIn = 0x80;
constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kTypeStandard = 0x00;
constexpr uint8_t kTypeVendor = 0x40;
constexpr uint8_t kRecipientMask = 0x1F;
constexpr uint8_t kRecipientDevice = 0x00;

constexpr uint8_t kLanguageIndex = 0;
constexpr uint8_t kManufacturerIndex = 1;
constexpr uint8_t kProductIndex = 2;
constexpr uint8_t kSerialIndex = 3;
constexpr uint16_t kLanguageEnglishUS = 0x0409;

constexpr uint16_t kRevisionIndex = 2;
constexpr uint8_t kLivePage = 0;
constexpr uint8_t kStartupPage = 1;

// Copies as much of `answer` as the request asked for.
uint32_t deliver(const std::vector<uint8_t>& answer, uint8_t* data, uint16_t wLength)
{
    const size_t count = std::min<size_t>(answer.size(), wLength);
    if (count > 0)
        std::memcpy(data, answer.data(), count);
    return static_cast<uint32_t>(count);
}

std::vector<uint8_t> stringDescriptor(const std::string& ascii)
{
    // The strings are ASCII, so each character is one UTF-16 code unit; at most 126 fit.
    const size_t units = std::min<size_t>(ascii.size(), 126);
    std::vector<uint8_t> bytes{static_cast<uint8_t>(2 + 2 * units), kUSBStringDesc};
    for (size_t i = 0; i < units; ++i) {
        bytes.push_back(static_cast<uint8_t>(ascii[i]));
        bytes.push_back(0);
    }
    return bytes;
}

} // namespace

SimKessa::SimKessa(const SimKessaConfig& config, const KessaSettings& flash)
    : m_config(config), m_live(flash), m_startup(flash), m_flash(flash)
{
}

KessaSettings SimKessa::settings(uint8_t page) const
{
    Guard lock(m_settingsLock);
    return page == kStartupPage ? m_startup : m_live;
}

KessaSettings SimKessa::flash() const
{
    Guard lock(m_settingsLock);
    return m_flash;
}

void SimKessa::setFlash(const KessaSettings& flash)
{
    Guard lock(m_settingsLock);
    m_flash = flash;
}

bool SimKessa::saveFlashFile() const
{
    if (m_config.flashFile.empty())
        return true;
    std::lock_guard<std::mutex> fileLock(m_fileMutex);
    const KessaSettings stored = flash();
    const size_t slash = m_config.flashFile.find_last_of('/');
    std::string error;
    if (slash != std::string::npos && slash > 0)
        error = makeFolders(m_config.flashFile.substr(0, slash), 0700);
    if (error.empty())
        saveKessaFlashFile(m_config.flashFile, stored, &error);
    if (error.empty())
        return true;
    std::fprintf(stderr, "Demo: the interface's flash memory was not saved: %s\n", error.c_str());
    return false;
}

DeviceDescription SimKessa::description() const
{
    DeviceDescription description;
    description.vendorId = m_config.vendorId;
    description.productId = m_config.productId;
    description.releaseNumber = m_config.releaseNumber;
    return description;
}

void SimKessa::pluggedIn()
{
    Guard lock(m_settingsLock);
    m_live = m_flash;
    m_startup = m_flash;
}

IOReturn SimKessa::handleRequest(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone)
{
    bytesDone = 0;
    if (setup.wLength > 0 && !data)
        return kIOUSBPipeStalled;
    switch (setup.bmRequestType & (kTypeMask | kRecipientMask)) {
    case kTypeVendor | kRecipientDevice:
        return answerVendor(setup, data, bytesDone);
    case kTypeStandard | kRecipientDevice:
        return answerDescriptor(setup, data, bytesDone);
    default:
        return kIOUSBPipeStalled;
    }
}

IOReturn SimKessa::answerDescriptor(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone) const
{
    if (setup.bmRequestType != kDirectionIn || setup.bRequest != kUSBRqGetDescriptor)
        return kIOUSBPipeStalled;
    const uint8_t type = static_cast<uint8_t>(setup.wValue >> 8);
    const uint8_t index = static_cast<uint8_t>(setup.wValue & 0xFF);

    if (type == kUSBDeviceDesc && index == 0 && setup.wIndex == 0) {
        const auto low = [](uint16_t value) { return static_cast<uint8_t>(value & 0xFF); };
        const auto high = [](uint16_t value) { return static_cast<uint8_t>(value >> 8); };
        // USB 2.00; class, subclass and protocol per interface; a 64-byte default pipe; one configuration.
        const std::vector<uint8_t> descriptor{18,
                                              kUSBDeviceDesc,
                                              0x00,
                                              0x02,
                                              0,
                                              0,
                                              0,
                                              64,
                                              low(m_config.vendorId),
                                              high(m_config.vendorId),
                                              low(m_config.productId),
                                              high(m_config.productId),
                                              low(m_config.releaseNumber),
                                              high(m_config.releaseNumber),
                                              kManufacturerIndex,
                                              kProductIndex,
                                              kSerialIndex,
                                              1};
        bytesDone = deliver(descriptor, data, setup.wLength);
        return kIOReturnSuccess;
    }
    if (type != kUSBStringDesc)
        return kIOUSBPipeStalled;
    if (index == kLanguageIndex) {
        bytesDone = deliver({4, kUSBStringDesc, kLanguageEnglishUS & 0xFF, kLanguageEnglishUS >> 8}, data,
                            setup.wLength);
        return kIOReturnSuccess;
    }
    if (setup.wIndex != 0 && setup.wIndex != kLanguageEnglishUS)
        return kIOUSBPipeStalled;
    const char* text = nullptr;
    switch (index) {
    case kManufacturerIndex:
        text = "Orvo";
        break;
    case kProductIndex:
        text = "Kessa";
        break;
    case kSerialIndex:
        text = m_config.serialNumber.c_str();
        break;
    default:
        return kIOUSBPipeStalled;
    }
    bytesDone = deliver(stringDescriptor(text), data, setup.wLength);
    return kIOReturnSuccess;
}

KessaChannelSettings* SimKessa::channelFor(uint16_t wIndex)
{
    const uint8_t page = static_cast<uint8_t>(wIndex >> 8);
    const uint8_t channel = static_cast<uint8_t>(wIndex & 0xFF);
    if (page != kLivePage && page != kStartupPage)
        return nullptr;
    // Channels A to D are 3, 5, 7 and 9.
    if (channel < 3 || channel > 9 || channel % 2 == 0)
        return nullptr;
    KessaSettings& settings = page == kLivePage ? m_live : m_startup;
    return &settings[(channel - 3) / 2];
}

IOReturn SimKessa::answerVendor(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone)
{
    const bool in = (setup.bmRequestType & kDirectionIn) != 0;
    // A read carries no value and takes one byte; a write carries its value and no data.
    if (in ? (setup.wValue != 0 || setup.wLength != 1) : setup.wLength != 0)
        return kIOUSBPipeStalled;

    // The lock guards the settings only: the revision is configuration, and a request that stalls
    // touches nothing.
    switch (setup.bRequest) {
    case kRequestHardwareRevision:
        if (!in || setup.wIndex != kRevisionIndex)
            return kIOUSBPipeStalled;
        data[0] = m_config.hardwareRevision;
        bytesDone = 1;
        return kIOReturnSuccess;
    case kRequestStoreStartup: {
        if (in || setup.wValue != 0 || setup.wIndex != 0)
            return kIOUSBPipeStalled;
        {
            Guard lock(m_settingsLock);
            m_flash = m_startup;
        }
        // The file is written before the request is answered.
        saveFlashFile();
        return kIOReturnSuccess;
    }
    case kRequestMulticoreCable:
        if (m_config.hardwareRevision < 2)
            return kIOUSBPipeStalled;
        break;
    case kRequestDirectThru:
    case kRequestInputMode:
        break;
    default:
        return kIOUSBPipeStalled;
    }

    KessaChannelSettings* channel = channelFor(setup.wIndex);
    if (!channel || (!in && setup.wValue > 1))
        return kIOUSBPipeStalled;
    Guard lock(m_settingsLock);
    if (in) {
        switch (setup.bRequest) {
        case kRequestDirectThru:
            data[0] = channel->directThru ? 1 : 0;
            break;
        case kRequestInputMode:
            data[0] = channel->inputMode;
            break;
        default:
            data[0] = channel->multicoreCable ? 1 : 0;
            break;
        }
        bytesDone = 1;
        return kIOReturnSuccess;
    }
    switch (setup.bRequest) {
    case kRequestDirectThru:
        channel->directThru = setup.wValue != 0;
        break;
    case kRequestInputMode:
        channel->inputMode = static_cast<uint8_t>(setup.wValue);
        break;
    default:
        channel->multicoreCable = setup.wValue != 0;
        break;
    }
    return kIOReturnSuccess;
}

} // namespace orvo::platform::usb
