#pragma once
// The IOKit side of the hot-plug watch: a notification port in the current run loop's default
// mode, a first-match and a terminate notification on the filter's class, and the table of
// services seen, each holding one reference.
#include <Dax2/USBDeviceFactory.h>
#include <Dax2/USBDeviceInfo.h>

#include <IOKit/IOKitLib.h>

#include <map>

namespace Orvo::Dax2 {

class USBDeviceFactory::OSImpl {
public:
    explicit OSImpl(USBDeviceFactory& owner);
    // Stops the watch.
    ~OSImpl();
    OSImpl(const OSImpl&) = delete;
    OSImpl& operator=(const OSImpl&) = delete;

    // Registers the notifications and reports the matching devices present; false when any step
    // fails (what was set up stays until deInit).
    bool initWithDeviceFilter(const USBDeviceFilter& filter);
    // Removes the port from the run loop, releases the iterators and every service; idempotent.
    void deInit();

private:
    // The IOKit notification callbacks; refcon is the OSImpl. The arrival callback first handles
    // the removals already queued, so that a device unplugged and plugged in again in one pass of
    // the run loop is reported gone before it is reported back.
    static void onDeviceAdded(void* refcon, io_iterator_t iterator);
    static void onDeviceRemoved(void* refcon, io_iterator_t iterator);

    void handleArrivals(io_iterator_t iterator);
    // Forgets each service the iterator yields; calls `removed` (when set) for matched ones.
    void handleRemovals(io_iterator_t iterator, const Callback& removed);
    // The device's ids by the filter's type; false when the service is of a type not compared.
    bool readIds(io_service_t service, USBDeviceInfo& ids) const;

    USBDeviceFactory* m_pOwner;
    USBDeviceFilter m_filter; // the copy of the current watch, handed to the callbacks
    bool m_bCompareIds = false;
    IONotificationPortRef m_notifyPort = nullptr;
    CFRunLoopSourceRef m_runLoopSource = nullptr; // owned by the port
    io_iterator_t m_firstMatchIterator = IO_OBJECT_NULL;
    io_iterator_t m_terminateIterator = IO_OBJECT_NULL;
    std::map<uint32_t, bool> m_services; // service -> matched; one reference each
};

} // namespace Orvo::Dax2
