#pragma once
// OrvoUCDevice: a vendor-interface device, a USB device that takes its settings as one-byte vendor
// control requests on the default pipe:
//   read   bmRequestType 0xC0, bRequest, wValue 0,     wIndex, wLength 1, one byte from the device;
//   write  bmRequestType 0x40, bRequest, wValue value, wIndex, wLength 0, no data stage.
// The requests are synchronous and hold the device mutex for their length. Nothing calls back.
//
// The pipe operations reach the bulk and interrupt pipes of a vendor-specific interface. That road
// is not built on this platform yet: they answer false and do nothing.
#include <Dax2/USBDevice.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Orvo::Dax2 {

class OrvoUCDevice : public USBDevice {
public:
    // Pipe flags, combinable in openVendorInterface's `pipes`.
    enum fPipe : uint32_t {
        fPipeBulkIn = 1,
        fPipeBulkOut = 2,
        fPipeInterruptIn = 4,
        fPipeInterruptOut = 8,
    };

    class OSImpl;

    // An unconnected device of type VendorInterface.
    OrvoUCDevice();
    ~OrvoUCDevice() override;

    virtual bool openVendorInterface(uint8_t subclass, uint32_t pipes);
    virtual void closeVendorInterface();
    virtual bool readFromPipe(fPipe pipe, void* buffer, size_t size, size_t& read);
    virtual bool writeToPipe(fPipe pipe, void* data, size_t size);
    virtual bool subscribeToPipe(fPipe pipe, std::function<void(const uint8_t*, size_t)> callback);
    virtual void unsubscribeFromPipes();

    // Vendor read `request` at `index` into `value`. True exactly when the transfer succeeded, even
    // if no byte arrived; `value` changes only when the byte arrived.
    bool simpleVendorReadRequest(uint8_t request, uint16_t index, uint8_t& value);
    // Vendor write `request` at `index` with `value` as wValue. True exactly when it succeeded.
    bool simpleVendorWriteRequest(uint8_t request, uint16_t index, uint8_t value);

protected:
    static OSImpl* createOSImpl();

private:
    explicit OrvoUCDevice(OSImpl* pOSImpl);

    OSImpl* m_pOrvoUCImpl; // the same object the base owns as its OSImpl
};

} // namespace Orvo::Dax2
