#pragma once
// USBDeviceFactory: watches the USB bus for devices that pass a filter. It reports every matching
// device present when the watch starts, then each later arrival and each removal of a reported
// device, and holds one reference on every service it has seen until it goes or the watch stops.
//
// Callbacks run on the thread that started the watch: for devices already present inside
// initWithDeviceFilter, later from that thread's run loop while it runs in the default mode only.
// Start, restart and stop the watch on that same thread. Removals that were queued before an
// arrival are reported before it, so a device unplugged and plugged in again while the run loop
// was elsewhere is reported gone and then back, in that order.
#include <Dax2/USBDeviceFilter.h>
#include <Dax2/USBDeviceOSHandle.h>

#include <functional>

namespace Orvo::Dax2 {

class USBDeviceFactory {
public:
    // Receives the service concerned and the watch's copy of the filter.
    using Callback = std::function<void(const USBDeviceOSHandle&, const USBDeviceFilter&)>;

    class OSImpl;

    USBDeviceFactory();
    // Stops the watch.
    virtual ~USBDeviceFactory();
    USBDeviceFactory(const USBDeviceFactory&) = delete;
    USBDeviceFactory& operator=(const USBDeviceFactory&) = delete;

    // Replaces both callbacks; either may be empty.
    void setCallbacks(Callback added, Callback removed);

    // Starts the watch, stopping a running one first, and reports the matching devices present
    // before it returns. Without `keepWatching` the watch stops again at once. False when the
    // watch could not be registered; an empty class name answers false and leaves a running
    // watch as it is.
    bool initWithDeviceFilter(const USBDeviceFilter& filter, bool keepWatching);
    // Stops the watch and releases every service held; idempotent.
    void deInit();

private:
    static OSImpl* createOSImpl(USBDeviceFactory& owner);
    static void destroyOSImpl(OSImpl* pOSImpl);

    OSImpl* m_pOSImpl;
    bool m_bInitialised = false;
    Callback m_added;
    Callback m_removed;
};

} // namespace Orvo::Dax2
