// HID device objects (IOKit/hid/IOHIDDevice.h) over the HID devices of the USB back-end.
//
// Input reports come from the back-end on any thread (deliverHidInputReport), go to every open
// device object of the device that is scheduled and has a callback, wait there, and are handed to
// the callback by the object's run-loop source on the thread of the loop it is scheduled on. The
// report is copied into the callback's buffer on that thread, under the object's lock, so a buffer
// replaced or unscheduled from another thread is never written afterwards.
#include <IOKit/hid/IOHIDDevice.h>

#include <CoreFoundation/CFRuntime.h>
#include <CoreFoundation/CFString.h>

#include "Registry.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

using orvo::platform::iokit::Registry;
using orvo::platform::iokit::Service;
namespace usb = orvo::platform::usb;

struct __IOHIDDevice : objc_object {
    struct Report {
        uint32_t reportId;
        std::vector<uint8_t> bytes;
    };

    // Main thread.
    std::shared_ptr<Service> service;
    io_service_t handle = IO_OBJECT_NULL; // one reference, the object's
    CFDictionaryRef properties = nullptr;
    bool open = false;
    CFRunLoopSourceRef source = nullptr;

    // Any thread, under `mutex`.
    std::mutex mutex;
    CFRunLoopRef loop = nullptr;    // retained while scheduled
    std::vector<CFStringRef> modes; // retained
    uint8_t* buffer = nullptr;
    CFIndex bufferLength = 0;
    IOHIDReportCallback callback = nullptr;
    void* context = nullptr;
    std::deque<Report> reports;
};

namespace {

// The open device objects by device, for the back-end's input reports.
struct Routes {
    std::mutex mutex;
    std::multimap<usb::DeviceId, __IOHIDDevice*> open;
};

Routes& routes()
{
    static Routes* table = new Routes(); // never destroyed: back-end threads may report late
    return *table;
}

void addRoute(__IOHIDDevice* device)
{
    Routes& table = routes();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.open.emplace(device->service->device.id, device);
}

void removeRoute(__IOHIDDevice* device)
{
    Routes& table = routes();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto [first, last] = table.open.equal_range(device->service->device.id);
    for (auto it = first; it != last; ++it) {
        if (it->second == device) {
            table.open.erase(it);
            return;
        }
    }
}

// Takes the device off its loop. Called with the device's mutex held.
void unscheduleAllLocked(__IOHIDDevice* device)
{
    if (!device->loop)
        return;
    for (CFStringRef mode : device->modes) {
        CFRunLoopRemoveSource(device->loop, device->source, mode);
        CFRelease(mode);
    }
    device->modes.clear();
    CFRelease(device->loop);
    device->loop = nullptr;
    device->reports.clear();
}

void performReports(void* info)
{
    auto* device = static_cast<__IOHIDDevice*>(info);
    for (;;) {
        uint32_t reportId = 0;
        uint8_t* buffer = nullptr;
        CFIndex length = 0;
        IOHIDReportCallback callback = nullptr;
        void* context = nullptr;
        {
            std::lock_guard<std::mutex> lock(device->mutex);
            if (device->reports.empty())
                return;
            __IOHIDDevice::Report report = std::move(device->reports.front());
            device->reports.pop_front();
            if (!device->callback || !device->buffer)
                continue;
            length = std::min<CFIndex>(device->bufferLength, static_cast<CFIndex>(report.bytes.size()));
            if (length > 0)
                std::memcpy(device->buffer, report.bytes.data(), static_cast<size_t>(length));
            reportId = report.reportId;
            buffer = device->buffer;
            callback = device->callback;
            context = device->context;
        }
        callback(context, kIOReturnSuccess, device, kIOHIDReportTypeInput, reportId, buffer, length);
    }
}

IOReturn closeDevice(__IOHIDDevice* device)
{
    if (!device->open)
        return kIOReturnNotOpen;
    removeRoute(device);
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        device->reports.clear();
    }
    device->open = false;
    Registry& registry = Registry::shared();
    if (registry.generation() == device->service->generation && registry.backend())
        registry.backend()->hidClose(device->service->device.id);
    return kIOReturnSuccess;
}

void finalizeDevice(CFTypeRef cf)
{
    auto* device = static_cast<__IOHIDDevice*>(const_cast<void*>(cf));
    if (device->open)
        closeDevice(device);
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        unscheduleAllLocked(device);
    }
    if (device->source) {
        CFRunLoopSourceInvalidate(device->source);
        CFRelease(device->source);
    }
    if (device->properties)
        CFRelease(device->properties);
    if (device->handle != IO_OBJECT_NULL)
        IOObjectRelease(device->handle);
    device->~__IOHIDDevice();
}

const CFRuntimeClass s_deviceClass = {"__IOHIDDevice", nullptr, &finalizeDevice, nullptr, nullptr, nullptr};

bool knownType(IOHIDReportType type)
{
    return type == kIOHIDReportTypeInput || type == kIOHIDReportTypeOutput || type == kIOHIDReportTypeFeature;
}

// The back-end for a report transfer, after the checks all of them share.
IOReturn reportBackend(IOHIDDeviceRef device, IOHIDReportType type, CFIndex reportID,
                       usb::UsbBackend*& backend)
{
    if (!device || !knownType(type) || reportID < 0 || reportID > 0xFF)
        return kIOReturnBadArgument;
    if (!device->open)
        return kIOReturnNotOpen;
    Registry& registry = Registry::shared();
    registry.pump();
    backend = registry.backendFor(*device->service);
    return backend ? kIOReturnSuccess : kIOReturnNoDevice;
}

} // namespace

namespace orvo::platform::iokit {

void deliverHidInputReport(usb::DeviceId id, uint32_t reportId, const uint8_t* data, size_t length)
{
    Routes& table = routes();
    std::lock_guard<std::mutex> routesLock(table.mutex);
    auto [first, last] = table.open.equal_range(id);
    for (auto it = first; it != last; ++it) {
        __IOHIDDevice* device = it->second;
        std::lock_guard<std::mutex> lock(device->mutex);
        if (!device->loop || !device->callback || !device->buffer)
            continue;
        device->reports.push_back({reportId, std::vector<uint8_t>(data, data + (data ? length : 0))});
        CFRunLoopSourceSignal(device->source);
        CFRunLoopWakeUp(device->loop);
    }
}

} // namespace orvo::platform::iokit

CFTypeID IOHIDDeviceGetTypeID()
{
    static const CFTypeID typeID = _CFRuntimeRegisterClass(&s_deviceClass);
    return typeID;
}

IOHIDDeviceRef IOHIDDeviceCreate(CFAllocatorRef /*allocator*/, io_service_t service)
{
    Registry& registry = Registry::shared();
    registry.pump();
    std::shared_ptr<Service> found = registry.lookupAs<Service>(service);
    if (!found || found->kind != Service::Kind::HidDevice || !registry.backendFor(*found))
        return nullptr;
    CFMutableDictionaryRef properties = nullptr;
    if (IORegistryEntryCreateCFProperties(service, &properties, kCFAllocatorDefault, 0) != kIOReturnSuccess)
        return nullptr;
    __IOHIDDevice* device = _CFRuntimeCreate<__IOHIDDevice>(IOHIDDeviceGetTypeID());
    device->service = std::move(found);
    device->properties = properties;
    device->handle = service;
    IOObjectRetain(service);
    CFRunLoopSourceContext context{};
    context.version = 0;
    context.info = device;
    context.perform = &performReports;
    device->source = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    return device;
}

io_service_t IOHIDDeviceGetService(IOHIDDeviceRef device)
{
    return device ? device->handle : IO_OBJECT_NULL;
}

IOReturn IOHIDDeviceOpen(IOHIDDeviceRef device, IOOptionBits /*options*/)
{
    if (!device)
        return kIOReturnBadArgument;
    if (device->open)
        return kIOReturnSuccess;
    Registry& registry = Registry::shared();
    registry.pump();
    usb::UsbBackend* backend = registry.backendFor(*device->service);
    if (!backend)
        return kIOReturnNoDevice;
    const IOReturn opened = backend->hidOpen(device->service->device.id);
    if (opened != kIOReturnSuccess)
        return opened;
    device->open = true;
    addRoute(device);
    return kIOReturnSuccess;
}

IOReturn IOHIDDeviceClose(IOHIDDeviceRef device, IOOptionBits /*options*/)
{
    return device ? closeDevice(device) : kIOReturnBadArgument;
}

CFTypeRef IOHIDDeviceGetProperty(IOHIDDeviceRef device, CFStringRef key)
{
    if (!device || !key)
        return nullptr;
    return CFDictionaryGetValue(device->properties, key);
}

void IOHIDDeviceScheduleWithRunLoop(IOHIDDeviceRef device, CFRunLoopRef runLoop, CFStringRef runLoopMode)
{
    if (!device || !runLoop || !runLoopMode)
        return;
    std::lock_guard<std::mutex> lock(device->mutex);
    if (device->loop != runLoop) {
        unscheduleAllLocked(device);
        CFRetain(runLoop);
        device->loop = runLoop;
    }
    for (CFStringRef mode : device->modes)
        if (CFEqual(mode, runLoopMode))
            return;
    device->modes.push_back(CFStringCreateCopy(kCFAllocatorDefault, runLoopMode));
    CFRunLoopAddSource(runLoop, device->source, runLoopMode);
}

void IOHIDDeviceUnscheduleFromRunLoop(IOHIDDeviceRef device, CFRunLoopRef runLoop, CFStringRef runLoopMode)
{
    if (!device || !runLoop || !runLoopMode)
        return;
    std::lock_guard<std::mutex> lock(device->mutex);
    if (device->loop != runLoop)
        return;
    auto found = std::find_if(device->modes.begin(), device->modes.end(),
                              [&](CFStringRef mode) { return CFEqual(mode, runLoopMode); });
    if (found == device->modes.end())
        return;
    CFRunLoopRemoveSource(runLoop, device->source, *found);
    CFRelease(*found);
    device->modes.erase(found);
    if (device->modes.empty()) {
        CFRelease(device->loop);
        device->loop = nullptr;
        device->reports.clear();
    }
}

void IOHIDDeviceRegisterInputReportCallback(IOHIDDeviceRef device, uint8_t* report, CFIndex reportLength,
                                            IOHIDReportCallback callback, void* context)
{
    if (!device)
        return;
    std::lock_guard<std::mutex> lock(device->mutex);
    const bool usable = callback && report && reportLength > 0;
    device->buffer = usable ? report : nullptr;
    device->bufferLength = usable ? reportLength : 0;
    device->callback = usable ? callback : nullptr;
    device->context = usable ? context : nullptr;
    if (!usable)
        device->reports.clear();
}

IOReturn IOHIDDeviceSetReport(IOHIDDeviceRef device, IOHIDReportType reportType, CFIndex reportID,
                              const uint8_t* report, CFIndex reportLength)
{
    usb::UsbBackend* backend = nullptr;
    const IOReturn ready = reportBackend(device, reportType, reportID, backend);
    if (ready != kIOReturnSuccess)
        return ready;
    if (reportLength < 0 || (!report && reportLength > 0) || reportLength > UINT32_MAX)
        return kIOReturnBadArgument;
    return backend->hidSetReport(device->service->device.id, static_cast<usb::HidReportType>(reportType),
                                 static_cast<uint32_t>(reportID), report,
                                 static_cast<uint32_t>(reportLength));
}

IOReturn IOHIDDeviceGetReport(IOHIDDeviceRef device, IOHIDReportType reportType, CFIndex reportID,
                              uint8_t* report, CFIndex* pReportLength)
{
    if (!pReportLength)
        return kIOReturnBadArgument;
    const CFIndex capacity = *pReportLength;
    *pReportLength = 0;
    usb::UsbBackend* backend = nullptr;
    const IOReturn ready = reportBackend(device, reportType, reportID, backend);
    if (ready != kIOReturnSuccess)
        return ready;
    if (capacity < 0 || (!report && capacity > 0) || capacity > UINT32_MAX)
        return kIOReturnBadArgument;
    uint32_t length = static_cast<uint32_t>(capacity);
    const IOReturn status =
        backend->hidGetReport(device->service->device.id, static_cast<usb::HidReportType>(reportType),
                              static_cast<uint32_t>(reportID), report, length);
    if (status == kIOReturnSuccess)
        *pReportLength = std::min<CFIndex>(length, capacity);
    return status;
}
