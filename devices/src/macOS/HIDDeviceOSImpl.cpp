#include "macOS/HIDDeviceOSImpl.h"

#include <Dax2/Logging.h>
#include <Dax2/Timestamp.h>

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include <boost/locale/encoding_utf.hpp>

#include <algorithm>

namespace Orvo::Dax2 {

namespace {

constexpr char kCategory[] = "HIDDevice";
// Longer registry texts are not converted.
constexpr CFIndex kMaxTextUnits = 16383;

CFStringRef makeKey(const char* key)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
}

// UTF-8 of a registry text, up to its first zero unit; invalid sequences are skipped.
std::string utf8Of(CFStringRef text)
{
    const CFIndex length = CFStringGetLength(text);
    if (length <= 0 || length > kMaxTextUnits)
        return std::string();
    std::u16string units;
    if (const UniChar* characters = CFStringGetCharactersPtr(text)) {
        units.assign(reinterpret_cast<const char16_t*>(characters), static_cast<size_t>(length));
    } else {
        std::vector<UniChar> copy(static_cast<size_t>(length));
        CFStringGetCharacters(text, CFRange{0, length}, copy.data());
        units.assign(copy.begin(), copy.end());
    }
    units.resize(std::min(units.size(), units.find(u'\0')));
    return boost::locale::conv::utf_to_utf<char>(units, boost::locale::conv::skip);
}

// A 16-bit registry number. Read wider and cut to 16 bits: ids above 0x7FFF would not survive a
// signed 16-bit read, which clamps.
void readNumber(CFDictionaryRef properties, const char* key, uint16_t& field)
{
    CFStringRef name = makeKey(key);
    const void* value = CFDictionaryGetValue(properties, name);
    CFRelease(name);
    int32_t number = 0;
    if (value && CFGetTypeID(value) == CFNumberGetTypeID()) {
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &number);
        field = static_cast<uint16_t>(number);
    }
}

void readText(CFDictionaryRef properties, const char* key, std::string& field)
{
    CFStringRef name = makeKey(key);
    const void* value = CFDictionaryGetValue(properties, name);
    CFRelease(name);
    if (value && CFGetTypeID(value) == CFStringGetTypeID())
        field = utf8Of(static_cast<CFStringRef>(value));
}

} // namespace

std::map<uint32_t, USBDeviceInfo> HIDDevice::OSImpl::s_mapHIDDeviceInfos;
std::mutex HIDDevice::OSImpl::s_csHIDDeviceInfos;

HIDDevice::OSImpl* HIDDevice::createOSImpl(HIDDevice& owner)
{
    return new OSImpl(owner);
}

HIDDevice::OSImpl::~OSImpl()
{
    disconnect();
}

bool HIDDevice::OSImpl::connect(uint32_t service)
{
    IOHIDDeviceRef device = IOHIDDeviceCreate(kCFAllocatorDefault, service);
    if (!device)
        return false;
    if (IOHIDDeviceOpen(device, kIOHIDOptionsTypeNone) != kIOReturnSuccess) {
        CFRelease(device);
        return false;
    }
    m_service = service;
    m_device = device;
    IOObjectRetain(service);
    return true;
}

void HIDDevice::OSImpl::disconnect()
{
    unsubscribeFromInputReports();
    if (m_device) {
        IOHIDDeviceClose(m_device, kIOHIDOptionsTypeNone);
        CFRelease(m_device);
        m_device = nullptr;
        std::lock_guard<std::mutex> lock(s_csHIDDeviceInfos);
        s_mapHIDDeviceInfos.erase(m_service);
    }
    releaseServiceAndInterface();
}

bool HIDDevice::OSImpl::getDeviceInfo(USBDeviceInfo& info, Status& status) const
{
    status = kStatusSuccess; // from the registry's properties: no request to the device
    return getHIDDeviceInfo(m_service, info, true);
}

bool HIDDevice::OSImpl::getHIDDeviceInfo(uint32_t service, USBDeviceInfo& info, bool)
{
    {
        std::lock_guard<std::mutex> lock(s_csHIDDeviceInfos);
        const auto found = s_mapHIDDeviceInfos.find(service);
        if (found != s_mapHIDDeviceInfos.end()) {
            info = found->second;
            return true;
        }
    }
    CFMutableDictionaryRef properties = nullptr;
    IORegistryEntryCreateCFProperties(service, &properties, kCFAllocatorDefault, 0);
    if (!properties)
        return false;
    readNumber(properties, kIOHIDVendorIDKey, info.vendorId);
    readNumber(properties, kIOHIDProductIDKey, info.productId);
    readNumber(properties, kIOHIDVersionNumberKey, info.releaseNumber);
    readText(properties, kIOHIDManufacturerKey, info.manufacturer);
    readText(properties, kIOHIDProductKey, info.product);
    readText(properties, kIOHIDSerialNumberKey, info.serialNumber);
    CFRelease(properties);
    std::lock_guard<std::mutex> lock(s_csHIDDeviceInfos);
    s_mapHIDDeviceInfos[service] = info;
    return true;
}

void HIDDevice::OSImpl::subscribeToInputReports(bool onOwnThread)
{
    if (!m_device || m_bReaderRunning)
        return;
    CFStringRef key = makeKey(kIOHIDMaxInputReportSizeKey);
    CFTypeRef value = IOHIDDeviceGetProperty(m_device, key);
    CFRelease(key);
    int32_t size = 0;
    if (!value || CFGetTypeID(value) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &size) || size <= 0)
        return;
    m_reportBuffer.resize(static_cast<size_t>(size), 0);

    if (!onOwnThread) {
        scheduleOnCurrentRunLoop();
        return;
    }
    std::unique_lock<std::mutex> lock(m_readerMutex);
    m_reader = std::thread([this] { runReader(); });
    m_readerStarted.wait(lock, [this] { return m_bReaderRunning; });
}

void HIDDevice::OSImpl::scheduleOnCurrentRunLoop()
{
    // Scheduling again moves the device to this thread's loop.
    if (m_runLoop)
        CFRelease(m_runLoop);
    m_runLoop = CFRunLoopGetCurrent();
    // Kept alive until unsubscribe has stopped it: a reader's loop would otherwise go with its thread.
    CFRetain(m_runLoop);
    IOHIDDeviceScheduleWithRunLoop(m_device, m_runLoop, kCFRunLoopDefaultMode);
    IOHIDDeviceRegisterInputReportCallback(m_device, m_reportBuffer.data(),
                                           static_cast<CFIndex>(m_reportBuffer.size()), &onInputReport, this);
}

void HIDDevice::OSImpl::runReader()
{
    {
        std::lock_guard<std::mutex> lock(m_readerMutex);
        scheduleOnCurrentRunLoop();
        m_bReaderRunning = true;
    }
    m_readerStarted.notify_all();
    // Returns when stopped, or as soon as the device is unscheduled and the mode holds nothing.
    CFRunLoopRun();
}

void HIDDevice::OSImpl::unsubscribeFromInputReports()
{
    if (!m_runLoop)
        return;
    IOHIDDeviceUnscheduleFromRunLoop(m_device, m_runLoop, kCFRunLoopDefaultMode);
    IOHIDDeviceRegisterInputReportCallback(m_device, nullptr, 0, nullptr, nullptr);
    bool readerRunning;
    {
        std::lock_guard<std::mutex> lock(m_readerMutex);
        readerRunning = m_bReaderRunning;
    }
    if (readerRunning) {
        CFRunLoopStop(m_runLoop);
        m_reader.join();
        std::lock_guard<std::mutex> lock(m_readerMutex);
        m_bReaderRunning = false;
    }
    m_reportBuffer.clear();
    CFRelease(m_runLoop);
    m_runLoop = nullptr;
}

void HIDDevice::OSImpl::onInputReport(void* context, IOReturn result, void*, IOHIDReportType,
                                      uint32_t reportID, uint8_t*, CFIndex reportLength)
{
    auto* self = static_cast<OSImpl*>(context);
    if (!self || result != kIOReturnSuccess || !self->m_pOwner->m_inputReportCallback)
        return;
    const std::vector<uint8_t>& buffer = self->m_reportBuffer;
    const size_t skip = reportID != 0 ? 1 : 0;
    size_t length = reportLength > 0 ? static_cast<size_t>(reportLength) : 0;
    if (reportID != 0 && length != 0)
        --length;
    // Never beyond the buffer, whatever length was reported.
    length = std::min(length, buffer.size() > skip ? buffer.size() - skip : 0);
    const HIDReport report(static_cast<uint8_t>(reportID), buffer.data() + std::min(skip, buffer.size()),
                           length);
    self->m_pOwner->m_inputReportCallback(report, Timestamp::now());
}

bool HIDDevice::OSImpl::getInputReport(HIDReport& report)
{
    if (!m_device)
        return false;
    const uint8_t id = report.id();
    // Report 0 travels without its id byte.
    uint8_t* bytes = id == 0 ? report.payload() : report.data();
    const size_t asked = id == 0 ? report.payloadSize() : report.size();
    CFIndex length = static_cast<CFIndex>(asked);
    const IOReturn status = IOHIDDeviceGetReport(m_device, kIOHIDReportTypeInput, id, bytes, &length);
    if (status != kIOReturnSuccess) {
        DAX2_TRACE_DETAIL(kCategory, "%s: IOHIDDeviceGetReport(I) failed with status 0x%x (%s)\n",
                          static_cast<unsigned>(status), statusAsString(static_cast<Status>(status)));
        return false;
    }
    size_t got = std::min(static_cast<size_t>(std::max<CFIndex>(length, 0)), asked);
    // The id byte of a numbered report is not payload; an empty answer stays empty.
    if (id != 0 && got != 0)
        --got;
    report.setSize(got, 0);
    return true;
}

bool HIDDevice::OSImpl::getFeatureReport(HIDReport& report)
{
    if (!m_device)
        return false;
    CFIndex length = static_cast<CFIndex>(report.size());
    const IOReturn status =
        IOHIDDeviceGetReport(m_device, kIOHIDReportTypeFeature, report.id(), report.data(), &length);
    if (status != kIOReturnSuccess) {
        DAX2_TRACE_DETAIL(kCategory, "%s: IOHIDDeviceGetReport(F) failed with status 0x%x (%s)\n",
                          static_cast<unsigned>(status), statusAsString(static_cast<Status>(status)));
        return false;
    }
    const size_t got = std::min(static_cast<size_t>(std::max<CFIndex>(length, 0)), report.size());
    report.setSize(got != 0 ? got - 1 : 0, 0);
    return true;
}

bool HIDDevice::OSImpl::sendOutputReport(const HIDReport& report)
{
    if (!m_device)
        return false;
    const uint8_t id = report.id();
    const uint8_t* bytes = id == 0 ? report.payload() : report.data();
    const size_t length = id == 0 ? report.payloadSize() : report.size();
    const IOReturn status =
        IOHIDDeviceSetReport(m_device, kIOHIDReportTypeOutput, id, bytes, static_cast<CFIndex>(length));
    if (status != kIOReturnSuccess) {
        DAX2_TRACE_DETAIL(kCategory, "%s: IOHIDDeviceSetReport(O) failed with status 0x%x (%s)\n",
                          static_cast<unsigned>(status), statusAsString(static_cast<Status>(status)));
        return false;
    }
    return true;
}

bool HIDDevice::OSImpl::sendFeatureReport(const HIDReport& report)
{
    if (!m_device)
        return false;
    const IOReturn status = IOHIDDeviceSetReport(m_device, kIOHIDReportTypeFeature, report.id(),
                                                 report.data(), static_cast<CFIndex>(report.size()));
    if (status != kIOReturnSuccess) {
        DAX2_TRACE_DETAIL(kCategory, "%s: IOHIDDeviceSetReport(F) failed with status 0x%x (%s)\n",
                          static_cast<unsigned>(status), statusAsString(static_cast<Status>(status)));
        return false;
    }
    return true;
}

} // namespace Orvo::Dax2
