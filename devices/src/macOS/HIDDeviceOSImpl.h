#pragma once
// The IOKit side of a HID device: its IOHIDDevice, the run loop it is scheduled on, the input-report
// buffer and the optional reader thread; and the process-wide cache of HID device information that
// discovery consults to compare ids and clears when a service goes away.
#include <Dax2/HIDDevice.h>

#include "macOS/USBDeviceOSImpl.h"

#include <IOKit/hid/IOHIDLib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvo::Dax2 {

class HIDDevice::OSImpl : public USBDevice::OSImpl {
public:
    explicit OSImpl(HIDDevice& owner) : m_pOwner(&owner) {}
    // Releases what a missing disconnect left; the owner disconnects first, which stops the reader.
    ~OSImpl() override;

    // Creates and opens the IOHIDDevice of `service`.
    bool connect(uint32_t service) override;
    // Unsubscribes, closes the device (forgetting its cache entry) and releases the service.
    void disconnect() override;
    bool getDeviceInfo(USBDeviceInfo& info, Status& status) const override;

    void subscribeToInputReports(bool onOwnThread);
    void unsubscribeFromInputReports();
    bool getInputReport(HIDReport& report);
    bool getFeatureReport(HIDReport& report);
    bool sendOutputReport(const HIDReport& report);
    bool sendFeatureReport(const HIDReport& report);

    // The information of a HID service: from the cache, else from its registry properties (then
    // cached). False when the service has no properties. The bool is ignored (strings are always
    // read).
    static bool getHIDDeviceInfo(uint32_t service, USBDeviceInfo& info, bool withStrings);

    // Cached information by service; every access holds s_csHIDDeviceInfos.
    static std::map<uint32_t, USBDeviceInfo> s_mapHIDDeviceInfos;
    static std::mutex s_csHIDDeviceInfos;

private:
    static void onInputReport(void* context, IOReturn result, void* sender, IOHIDReportType type,
                              uint32_t reportID, uint8_t* report, CFIndex reportLength);
    // Schedules the device on the current thread's run loop and registers the report callback.
    void scheduleOnCurrentRunLoop();
    void runReader();

    HIDDevice* m_pOwner;
    IOHIDDeviceRef m_device = nullptr; // owned
    CFRunLoopRef m_runLoop = nullptr;  // retained while the device is scheduled on it
    std::vector<uint8_t> m_reportBuffer;
    bool m_bReaderRunning = false; // guarded by m_readerMutex while the reader starts
    std::thread m_reader;
    std::mutex m_readerMutex;
    std::condition_variable m_readerStarted;
};

} // namespace Orvo::Dax2
