#pragma once
// USBDevice: one USB device on the bus, reached through its IOKit service. It connects by creating
// the device's USB device interface, reads the device's identity and strings at connect, and sends
// control requests on the default pipe. The IOKit side lives in the nested OSImpl, which the device
// owns; the library's other device classes derive from this one with their own OSImpl.
//
// Each device serialises connect, disconnect and control transfers with its own recursive mutex; a
// transfer blocks its caller until it ends (at most the USB back-end's bound of one second). The
// IOKit calls underneath are made on the main thread, so call these there. Nothing calls back.
#include <Dax2/USBDeviceInfo.h>
#include <Dax2/USBDeviceOSHandle.h>
#include <Dax2/USBDeviceType.h>

#include <cstdint>
#include <string>

namespace Orvo::Dax2 {

class USBDevice {
public:
    // One control request. The 16-bit fields are host-order numbers; they travel little-endian in
    // the setup packet. `pData` holds at least `wLength` bytes (may be null when it is 0).
    struct Request {
        uint8_t bmRequestType = 0;
        uint8_t bRequest = 0;
        uint16_t wValue = 0;
        uint16_t wIndex = 0;
        uint16_t wLength = 0;
        void* pData = nullptr;
        uint32_t wLenDone = 0; // bytes transferred; written only by a successful transfer
    };

    // Result of a transfer: 0 success, an IOReturn code, or kStatusNotConnected.
    using Status = uint32_t;
    static constexpr Status kStatusSuccess = 0;
    // The library's own code for a transfer attempted without a device interface.
    static constexpr Status kStatusNotConnected = 0x0BADBABE;

    class OSImpl;

    // An unconnected plain USB device (type USB).
    USBDevice();
    // Deletes the OSImpl, which releases what it still holds; the owner disconnects first.
    virtual ~USBDevice();
    USBDevice(const USBDevice&) = delete;
    USBDevice& operator=(const USBDevice&) = delete;

    // Connects to the device's service and reads its information; the result is the new connected
    // flag. A device whose descriptors cannot be read still connects, except one that the system
    // does not let this process open (its first request answers kIOReturnNotPrivileged): that one
    // stays disconnected, with isAccessRefused() set and the information of the last connect kept.
    // Call only while disconnected.
    bool connect(const USBDeviceOSHandle& handle);
    // Ends the connection and clears isAccessRefused(); always succeeds, also when not connected.
    void disconnect();

    // One synchronous request on the default pipe. kStatusNotConnected (request untouched) without
    // a device interface; on success the request's wLenDone holds the bytes transferred. Inside a
    // request series whose device stopped answering, kIOReturnNotResponding at once (see below).
    virtual Status controlTransfer(Request& request);

    // A series of requests that belong together, such as a read-back of settings. Once a transfer
    // of the series times out (kIOReturnTimeout), the device counts as unresponsive: the rest of
    // the series fail at once with kIOReturnNotResponding, without reaching the bus, until the
    // series ends; the next series tries again. So a device that stays on the bus but no longer
    // answers blocks its caller for one time-out per series, not one per request. Transfers
    // outside a series always try. A begin inside a series starts a new one.
    void beginRequestSeries();
    void endRequestSeries();

    // The driver's version; false, with `version` untouched, for devices without a driver of their
    // own (plain USB and vendor-interface devices). Takes no lock.
    bool getDriverVersion(std::string& version) const;

    bool isConnected() const { return m_bConnected; }
    // The last connect failed because the system refused this process access to the device; until
    // the next connect or disconnect.
    bool isAccessRefused() const { return m_bAccessRefused; }
    eUSBDeviceType getDeviceType() const { return m_eDeviceType; }
    // The service of the current connection; 0 while disconnected.
    uint32_t getService() const { return m_uService; }
    // The information read at the last connect; kept after a disconnect.
    const USBDeviceInfo& getDeviceInfo() const { return m_deviceInfo; }

    // A fixed English text for every status; "unknown" for codes without one.
    static const char* statusAsString(Status status);

protected:
    // For subclasses: takes ownership of `pOSImpl`, an OSImpl of the subclass's own kind.
    USBDevice(eUSBDeviceType type, OSImpl* pOSImpl);

    // Called at the end of a successful connect, with the device mutex held.
    virtual void postConnect();

    static OSImpl* createOSImpl();
    static void destroyOSImpl(OSImpl* pOSImpl);

    OSImpl* m_pOSImpl;
    bool m_bConnected = false;
    bool m_bAccessRefused = false;
    bool m_bInRequestSeries = false;
    bool m_bSeriesTimedOut = false; // a transfer of the current series timed out
    eUSBDeviceType m_eDeviceType;
    uint32_t m_uService = 0;
    USBDeviceInfo m_deviceInfo;
};

} // namespace Orvo::Dax2
