#include "macOS/FX2DeviceOSImpl.h"

#include <Dax2/Logging.h>

#include <CoreFoundation/CFString.h>
#include <mach/mach.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace Orvo::Dax2 {

namespace {

constexpr char kCategory[] = "FX2Device";
constexpr uint32_t kSelectorGetDeviceInfo = 3;
constexpr uint32_t kSelectorGetDeviceSpec = 18;
constexpr int kRetries = 3;
constexpr uint32_t kDisplayMemoryType = 1;
constexpr mach_vm_size_t kDisplayMemorySize = 64 * 1024;
constexpr char kVersionUnknown[] = "???";

void sleepFor(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A text field of the information block; it need not end in a zero.
std::string blockText(const char (&field)[MorvikUSBDeviceInfo::kTextSize])
{
    return std::string(field, strnlen(field, sizeof field));
}

// Calls `selector` for `size` bytes into `block` until its ready word (at `ready`) is non-zero, or
// the third retry has found it zero still.
bool readBlock(io_connect_t connection, uint32_t selector, const char* name, void* block, size_t size,
               uint16_t* ready)
{
    for (int retry = 0;; ++retry) {
        *ready = 0;
        size_t outputSize = size;
        const kern_return_t result = IOConnectCallMethod(connection, selector, nullptr, 0, nullptr, 0,
                                                         nullptr, nullptr, block, &outputSize);
        if (result != KERN_SUCCESS) {
            DAX2_TRACE_DETAIL(kCategory, "%s: IOConnectCallMethod(%s) failed with 0x%x\n", name,
                              static_cast<unsigned>(result));
            return false;
        }
        if (*ready != 0)
            return true;
        if (retry == kRetries) {
            DAX2_TRACE_DETAIL(kCategory, "%s: IOConnectCallMethod(%s) timed out %d times -> gave up\n", name,
                              kRetries);
            return false;
        }
        const int waitMs = 100 * (retry + 1);
        DAX2_TRACE_DETAIL(kCategory, "%s: IOConnectCallMethod(%s) timed out -> sleeping for %d ms\n", name,
                          waitMs);
        FX2Device::OSImpl::s_sleep(static_cast<uint32_t>(waitMs));
    }
}

// The driver's version text from the registry: the service's or a parent's "driverVersion".
std::string readDriverVersion(io_service_t service)
{
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "driverVersion", kCFStringEncodingUTF8);
    CFTypeRef value =
        IORegistryEntrySearchCFProperty(service, kIOServicePlane, key, kCFAllocatorDefault,
                                        kIORegistryIterateRecursively | kIORegistryIterateParents);
    CFRelease(key);
    std::string version = kVersionUnknown;
    if (value) {
        char text[256];
        if (CFGetTypeID(value) == CFStringGetTypeID() &&
            CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text, kCFStringEncodingASCII))
            version = text;
        CFRelease(value);
    }
    return version;
}

} // namespace

// The maker's driver-served models and what the library supplies for them when the driver cannot
// hand out their capability block. This system serves none of them (its Kessa is a
// vendor-interface device), so the list is empty.
const std::vector<FX2Device::OSImpl::ModelDefaults> FX2Device::OSImpl::kBuiltInModelDefaults;
const std::vector<FX2Device::OSImpl::ModelDefaults>* FX2Device::OSImpl::s_pModelDefaults =
    &FX2Device::OSImpl::kBuiltInModelDefaults;
FX2Device::OSImpl::SleepFunction FX2Device::OSImpl::s_sleep = &sleepFor;

FX2Device::OSImpl* FX2Device::createOSImpl(FX2Device& owner)
{
    return new OSImpl(owner);
}

FX2Device::OSImpl::~OSImpl()
{
    closeConnection();
}

bool FX2Device::OSImpl::getMorvikUSBDeviceInfo(io_connect_t connection, MorvikUSBDeviceInfo& info)
{
    return readBlock(connection, kSelectorGetDeviceInfo, "GetDeviceInfo", &info, sizeof info, &info.version);
}

bool FX2Device::OSImpl::getMorvikUSBDeviceSpec(io_connect_t connection, MorvikUSBDeviceSpec& spec)
{
    return readBlock(connection, kSelectorGetDeviceSpec, "GetDeviceSpec", &spec, sizeof spec, &spec.ready);
}

bool FX2Device::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info,
                                         bool withStrings)
{
    mach_port_t masterPort = MACH_PORT_NULL;
    if (IOMasterPort(MACH_PORT_NULL, &masterPort) != KERN_SUCCESS)
        return false;
    io_connect_t connection = IO_OBJECT_NULL;
    if (IOServiceOpen(handle.service, mach_task_self(), 0, &connection) != KERN_SUCCESS)
        return false;
    bool read = false;
    MorvikUSBDeviceInfo block{};
    if (connection != IO_OBJECT_NULL && OSImpl::getMorvikUSBDeviceInfo(connection, block)) {
        info.vendorId = block.vendorId;
        info.productId = block.productId;
        info.releaseNumber = block.version;
        if (withStrings) {
            info.manufacturer = blockText(block.manufacturerName);
            info.product = blockText(block.productName);
            info.serialNumber = blockText(block.serialNumber);
        }
        read = true;
    }
    if (connection != IO_OBJECT_NULL)
        IOServiceClose(connection);
    mach_port_deallocate(mach_task_self(), masterPort);
    return read;
}

const FX2Device::OSImpl::ModelDefaults* FX2Device::OSImpl::defaultsFor(uint16_t productId)
{
    for (const ModelDefaults& model : *s_pModelDefaults)
        if (model.productId == productId)
            return &model;
    return nullptr;
}

bool FX2Device::OSImpl::connect(uint32_t service)
{
    mach_port_t masterPort = MACH_PORT_NULL;
    if (IOMasterPort(MACH_PORT_NULL, &masterPort) != KERN_SUCCESS)
        return false;
    io_connect_t connection = IO_OBJECT_NULL;
    const kern_return_t opened = IOServiceOpen(service, mach_task_self(), 0, &connection);
    if (opened != KERN_SUCCESS) {
        DAX2_TRACE_DETAIL(kCategory, "%s: IOServiceOpen failed with 0x%x\n", static_cast<unsigned>(opened));
        return false;
    }
    m_openedService = service;
    m_connection = connection;
    IOObjectRetain(service);

    MorvikUSBDeviceInfo info{};
    getMorvikUSBDeviceInfo(connection, info);
    m_pOwner->m_uInfoValue = info.value;
    m_pOwner->m_infoFlags = {info.flag1 != 0, info.flag2 != 0};

    m_pOwner->m_strDriverVersion = readDriverVersion(service);

    const ModelDefaults* defaults = defaultsFor(info.productId);
    MorvikUSBDeviceSpec spec{};
    if (getMorvikUSBDeviceSpec(connection, spec)) {
        // Kept in the order of block bytes 3, 4, 5, 6, 8, 7, 10, 9.
        const uint8_t* b = spec.bytes; // b[0] is block byte 3
        m_pOwner->m_specBytes = {b[0], b[1], b[2], b[3], b[5], b[4], b[7], b[6]};
    } else {
        m_pOwner->m_specBytes = defaults ? defaults->specBytes : std::array<uint8_t, 8>{};
    }

    m_displayMemory = 0;
    if (defaults && defaults->hasDisplay) {
        mach_vm_address_t address = 0;
        mach_vm_size_t size = kDisplayMemorySize;
        if (IOConnectMapMemory(connection, kDisplayMemoryType, mach_task_self(), &address, &size,
                               kIOMapAnywhere) == KERN_SUCCESS)
            m_displayMemory = address;
        else
            DAX2_TRACE_ERROR(kCategory, "%s: IOConnectMapMemory(Display) failed\n");
    }

    mach_port_deallocate(mach_task_self(), masterPort);
    return true;
}

void FX2Device::OSImpl::disconnect()
{
    closeConnection();
    releaseServiceAndInterface();
}

void FX2Device::OSImpl::closeConnection()
{
    m_displayMemory = 0;
    if (m_notificationSource) {
        CFRunLoopSourceInvalidate(m_notificationSource);
        CFRelease(m_notificationSource);
        m_notificationSource = nullptr;
    }
    if (m_notificationPort != MACH_PORT_NULL) {
        mach_port_deallocate(mach_task_self(), m_notificationPort);
        m_notificationPort = MACH_PORT_NULL;
    }
    if (m_connection != IO_OBJECT_NULL) {
        IOServiceClose(m_connection);
        m_connection = IO_OBJECT_NULL;
    }
    if (m_openedService != IO_OBJECT_NULL) {
        IOObjectRelease(m_openedService);
        m_openedService = IO_OBJECT_NULL;
    }
}

bool FX2Device::OSImpl::getDeviceInfo(USBDeviceInfo& info, Status& status) const
{
    status = kStatusSuccess; // the driver's user client, opened at connect, answers
    MorvikUSBDeviceInfo block{};
    if (m_connection == IO_OBJECT_NULL || !getMorvikUSBDeviceInfo(m_connection, block))
        return false;
    info.vendorId = block.vendorId;
    info.productId = block.productId;
    info.releaseNumber = block.version;
    info.manufacturer = blockText(block.manufacturerName);
    info.product = blockText(block.productName);
    info.serialNumber = blockText(block.serialNumber);
    return true;
}

bool FX2Device::OSImpl::getDriverVersion(std::string& version) const
{
    version = m_pOwner->m_strDriverVersion;
    return true;
}

bool FX2Device::OSImpl::getDriverVersion(uint32_t& version) const
{
    const std::string& text = m_pOwner->m_strDriverVersion;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t at = 0;
    while (at < text.size() && !isDigit(text[at]))
        ++at;
    if (at == text.size())
        return version != 0;
    uint32_t combined = 0;
    for (int field = 0; field < 4; ++field) {
        uint32_t number = 0;
        while (at < text.size() && isDigit(text[at]))
            number = number * 10 + static_cast<uint32_t>(text[at++] - '0');
        combined |= (number & 0xFF) << (24 - 8 * field);
        if (at >= text.size() || text[at] != '.')
            break;
        ++at;
    }
    version |= combined;
    return version != 0;
}

} // namespace Orvo::Dax2
