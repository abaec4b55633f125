#pragma once
// HIDDevice: a HID device, reached through IOKit's HID device objects rather than the USB device
// interface. It opens the device, reads its identity from the registry, receives input reports and
// reads and sends input, output and feature reports. It holds no USB device interface, so its
// control transfers answer kStatusNotConnected.
//
// Input reports call the input-report callback on the thread of the run loop the device was
// subscribed on: the subscriber's own run loop (default mode), or a reader thread of the device's
// own, which runs its own run loop until unsubscribe or disconnect stops and joins it. Set the
// callback before subscribing. Sends hold the device mutex; reads take no lock.
#include <Dax2/HIDReport.h>
#include <Dax2/USBDevice.h>

#include <cstdint>
#include <functional>

namespace Orvo::Dax2 {

class HIDDevice : public USBDevice {
public:
    class OSImpl;

    // Receives each input report with its time stamp (Timestamp::now() when it arrived).
    using InputReportCallback = std::function<void(const HIDReport& report, uint64_t timestamp)>;

    // An unconnected device of type HID.
    HIDDevice();
    ~HIDDevice() override;

    // Starts receiving input reports: on the calling thread's run loop, or with `onOwnThread` on a
    // reader thread, which is running when this returns. Does nothing when not connected, while a
    // reader thread runs, or when the device has no maximum input report size.
    virtual void subscribeToInputReports(bool onOwnThread);
    // Stops receiving input reports; stops and joins a reader thread.
    virtual void unsubscribeFromInputReports();

    // Reads a report of the record's id (byte 0) with as many payload bytes as the record holds; on
    // success the record's payload takes the size of the report read. False when not connected or
    // when the read fails.
    virtual bool getInputReport(HIDReport& report);
    virtual bool getFeatureReport(HIDReport& report);
    // Sends the record as a report of its id. False when not connected or when the send fails.
    virtual bool sendOutputReport(const HIDReport& report);
    virtual bool sendFeatureReport(const HIDReport& report);

    void setInputReportCallback(InputReportCallback callback) { m_inputReportCallback = std::move(callback); }

protected:
    static OSImpl* createOSImpl(HIDDevice& owner);

private:
    friend class OSImpl;

    explicit HIDDevice(OSImpl* pOSImpl);

    OSImpl* m_pHIDImpl; // the same object the base owns as its OSImpl
    InputReportCallback m_inputReportCallback;
};

} // namespace Orvo::Dax2
