#include "macOS/USBDeviceFactoryOSImpl.h"

#include <Dax2/FX2Device.h>

#include "macOS/HIDDeviceOSImpl.h"
#include "macOS/USBDeviceOSImpl.h"

#include <mutex>

namespace Orvo::Dax2 {

namespace {

constexpr char kUSBDeviceClass[] = "IOUSBDevice";
constexpr char kHIDDeviceClass[] = "IOHIDDevice";
// The generic class of the maker's kernel driver.
constexpr char kVendorDriverClass[] = "de_morvik_driver_OrvoUSBAudioDevice";

} // namespace

USBDeviceFactory::OSImpl* USBDeviceFactory::createOSImpl(USBDeviceFactory& owner)
{
    return new OSImpl(owner);
}

void USBDeviceFactory::destroyOSImpl(OSImpl* pOSImpl)
{
    delete pOSImpl;
}

USBDeviceFactory::OSImpl::OSImpl(USBDeviceFactory& owner) : m_pOwner(&owner) {}

USBDeviceFactory::OSImpl::~OSImpl()
{
    deInit();
}

bool USBDeviceFactory::OSImpl::initWithDeviceFilter(const USBDeviceFilter& filter)
{
    if (filter.className.empty())
        return false;
    // What a failed start left behind goes first, so that no second port stays in the run loop.
    deInit();

    mach_port_t masterPort = MACH_PORT_NULL;
    if (IOMasterPort(MACH_PORT_NULL, &masterPort) != kIOReturnSuccess)
        return false;
    CFMutableDictionaryRef matching = IOServiceMatching(filter.className.c_str());
    if (!matching)
        return false;

    m_filter = filter;
    m_bCompareIds = filter.vendorId != 0 || filter.productId != 0;
    if (filter.className == kHIDDeviceClass)
        m_filter.deviceType = eUSBDeviceType::HID;
    else if (filter.className == kVendorDriverClass)
        m_filter.deviceType = eUSBDeviceType::VendorDriver;
    else if (filter.className != kUSBDeviceClass)
        m_bCompareIds = false; // other classes match on the class alone

    m_notifyPort = IONotificationPortCreate(masterPort);
    if (!m_notifyPort) {
        CFRelease(matching);
        return false;
    }
    m_runLoopSource = IONotificationPortGetRunLoopSource(m_notifyPort);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), m_runLoopSource, kCFRunLoopDefaultMode);

    // Each registration consumes one reference to the dictionary.
    CFRetain(matching);
    if (IOServiceAddMatchingNotification(m_notifyPort, kIOFirstMatchNotification, matching, &onDeviceAdded,
                                         this, &m_firstMatchIterator) != kIOReturnSuccess) {
        CFRelease(matching); // the reference meant for the second registration
        return false;
    }
    // Reports the devices present and arms the notification.
    handleArrivals(m_firstMatchIterator);

    if (IOServiceAddMatchingNotification(m_notifyPort, kIOTerminatedNotification, matching, &onDeviceRemoved,
                                         this, &m_terminateIterator) != kIOReturnSuccess)
        return false;
    // Arms the notification; nothing has gone yet that needs reporting.
    handleRemovals(m_terminateIterator, Callback());

    // The master port is the default port, which holds no right to give back.
    return true;
}

void USBDeviceFactory::OSImpl::deInit()
{
    if (m_runLoopSource) {
        CFRunLoopRemoveSource(CFRunLoopGetCurrent(), m_runLoopSource, kCFRunLoopDefaultMode);
        IONotificationPortDestroy(m_notifyPort);
        m_notifyPort = nullptr;
        m_runLoopSource = nullptr;
    } else if (m_notifyPort) {
        IONotificationPortDestroy(m_notifyPort);
        m_notifyPort = nullptr;
    }
    for (io_iterator_t* iterator : {&m_firstMatchIterator, &m_terminateIterator}) {
        if (*iterator != IO_OBJECT_NULL) {
            IOObjectRelease(*iterator);
            *iterator = IO_OBJECT_NULL;
        }
    }
    for (const auto& entry : m_services)
        IOObjectRelease(entry.first);
    m_services.clear();
}

void USBDeviceFactory::OSImpl::onDeviceAdded(void* refcon, io_iterator_t iterator)
{
    auto* self = static_cast<OSImpl*>(refcon);
    // Removals queued before this arrival go first: when a device is unplugged and plugged in
    // again while the run loop waits, the arrival's callout may run before the removal's, and the
    // owner would still hold the old device when the new one is reported.
    if (self->m_terminateIterator != IO_OBJECT_NULL) {
        const Callback removed = self->m_pOwner->m_removed;
        self->handleRemovals(self->m_terminateIterator, removed);
    }
    self->handleArrivals(iterator);
}

void USBDeviceFactory::OSImpl::onDeviceRemoved(void* refcon, io_iterator_t iterator)
{
    auto* self = static_cast<OSImpl*>(refcon);
    // A copy, so that a callback that replaces the callbacks does not destroy the one running.
    const Callback removed = self->m_pOwner->m_removed;
    self->handleRemovals(iterator, removed);
}

void USBDeviceFactory::OSImpl::handleArrivals(io_iterator_t iterator)
{
    // A copy, so that a callback that replaces the callbacks does not destroy the one running.
    const Callback added = m_pOwner->m_added;
    while (io_service_t service = IOIteratorNext(iterator)) {
        // The reference IOIteratorNext handed out is the table's.
        const auto [entry, inserted] = m_services.insert({service, false});
        if (!inserted) {
            IOObjectRelease(service); // the table holds its reference already
            entry->second = false;
        }
        if (m_bCompareIds) {
            USBDeviceInfo ids;
            if (!readIds(service, ids))
                continue;
            if ((m_filter.vendorId != 0 && m_filter.vendorId != ids.vendorId) ||
                (m_filter.productId != 0 && m_filter.productId != ids.productId))
                continue;
        }
        entry->second = true;
        if (added)
            added(USBDeviceOSHandle{service}, m_filter);
    }
}

void USBDeviceFactory::OSImpl::handleRemovals(io_iterator_t iterator, const Callback& removed)
{
    while (io_service_t service = IOIteratorNext(iterator)) {
        const auto entry = m_services.find(service);
        if (entry != m_services.end()) {
            const bool matched = entry->second;
            IOObjectRelease(service); // the table's reference
            m_services.erase(entry);
            if (matched && removed)
                removed(USBDeviceOSHandle{service}, m_filter);
        }
        {
            std::lock_guard<std::mutex> lock(HIDDevice::OSImpl::s_csHIDDeviceInfos);
            HIDDevice::OSImpl::s_mapHIDDeviceInfos.erase(service);
        }
        IOObjectRelease(service); // the reference IOIteratorNext handed out
    }
}

bool USBDeviceFactory::OSImpl::readIds(io_service_t service, USBDeviceInfo& ids) const
{
    switch (m_filter.deviceType) {
    case eUSBDeviceType::USB:
    case eUSBDeviceType::VendorInterface:
        if (IOUSBDeviceInterface** device = USBDevice::OSImpl::getUSBDeviceInterfaceFor(service)) {
            USBDevice::OSImpl::getDeviceInfo(device, ids, false);
            (*device)->Release(device);
        }
        return true;
    case eUSBDeviceType::VendorDriver:
        FX2Device::getDeviceInfoForOSHandle(USBDeviceOSHandle{service}, ids, false);
        return true;
    case eUSBDeviceType::HID:
        HIDDevice::OSImpl::getHIDDeviceInfo(service, ids, false);
        return true;
    }
    return false;
}

} // namespace Orvo::Dax2
