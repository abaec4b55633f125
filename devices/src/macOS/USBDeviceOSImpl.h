#pragma once
// The IOKit side of a USB device: the service it holds, the USB device interface made for it and
// the device mutex. Device classes that reach IOKit otherwise derive their own OSImpl from this one.
#include <Dax2/USBDevice.h>

#include <IOKit/IOKitLib.h>
#include <IOKit/usb/IOUSBLib.h>

#include <boost/thread/recursive_mutex.hpp>

#include <string>

namespace Orvo::Dax2 {

class USBDevice::OSImpl {
public:
    OSImpl() = default;
    // Releases the service reference and the device interface it still holds.
    virtual ~OSImpl();
    OSImpl(const OSImpl&) = delete;
    OSImpl& operator=(const OSImpl&) = delete;

    // Makes the device interface for `service` and keeps it with one reference on the service.
    virtual bool connect(uint32_t service);
    // Releases the service and the device interface.
    virtual void disconnect();
    // The device's identity and strings. `status` receives the status of the first request made
    // to the device for them (0 when none was made), by which connect tells a device that the
    // system refuses this process.
    virtual bool getDeviceInfo(USBDeviceInfo& info, Status& status) const;
    // Both false, the argument untouched: a plain USB device has no driver version.
    virtual bool getDriverVersion(std::string& version) const;
    virtual bool getDriverVersion(uint32_t& version) const;

    // The request through the device interface; kStatusNotConnected without one. The caller holds
    // the mutex.
    Status deviceRequest(Request& request);
    boost::recursive_mutex& mutex() { return m_mutex; }

    // The USB device interface of `service`, with one reference for the caller; null on failure
    // (a failed QueryInterface prints its result). The device is not opened.
    static IOUSBDeviceInterface** getUSBDeviceInterfaceFor(uint32_t service);
    // Identity and, with strings, the device descriptor's three strings. A failed or short device
    // descriptor read answers false and leaves the strings as they were. `descriptorStatus`, when
    // given, receives the status of the device descriptor read (0 when it was not read).
    static bool getDeviceInfo(IOUSBDeviceInterface** device, USBDeviceInfo& info, bool withStrings,
                              Status* descriptorStatus = nullptr);
    // The string descriptor `index` (language id 0), as UTF-16 code units; false for a failed,
    // short or malformed answer.
    static bool getDescriptorString(IOUSBDeviceInterface** device, uint8_t index, std::u16string& text);

protected:
    // The clean-up every OSImpl ends with: release and forget the service and the device interface.
    void releaseServiceAndInterface();

    io_service_t m_service = IO_OBJECT_NULL; // one reference owned
    IOUSBDeviceInterface** m_ppDeviceInterface = nullptr;
    // Recursive: a connect holds it while its post-connect step and the HID sends, which hold it
    // too, make control transfers, which take it again.
    boost::recursive_mutex m_mutex;
};

} // namespace Orvo::Dax2
