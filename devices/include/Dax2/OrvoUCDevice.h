#pragma once
// OrvoUCDevice: a vendor-interface device, a USB device that takes its settings as one-byte vendor
// control requests on the default pipe:
//   read   bmRequestType 0xC0, bRequest, wValue 0,     wIndex, wLength 1, one byte from the device;
//   write  bmRequestType 0x40, bRequest, wValue value, wIndex, wLength 0, no data stage.
// The requests are synchronous and hold the device mutex for their length.
//
// The pipe operations reach the bulk and interrupt pipes of a vendor-specific interface: reads and
// writes are synchronous (writes hold the device mutex); a subscription streams an input pipe into
// its callback through asynchronous reads, calling back on the thread that subscribed, from its run
// loop in the common modes, with bytes that stay valid until the callback returns. Subscribe,
// unsubscribe and close on that thread; unsubscribe (and disconnect) end the reads in flight before
// they return. Streams need their pipe on the interface where the last pipe was found.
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

    // Opens the vendor-specific interface (class 0xFF) of `subclass` that has every pipe named in
    // `pipes`; false when `pipes` is 0, the device is not connected, or no interface has them all
    // (the pipes found stay recorded).
    virtual bool openVendorInterface(uint8_t subclass, uint32_t pipes);
    // Closes the interface and forgets its pipes; subscriptions' callbacks stay until unsubscribe.
    virtual void closeVendorInterface();
    // One read from fPipeBulkIn or fPipeInterruptIn; `read` receives the byte count.
    virtual bool readFromPipe(fPipe pipe, void* buffer, size_t size, size_t& read);
    // One write to fPipeBulkOut or fPipeInterruptOut.
    virtual bool writeToPipe(fPipe pipe, void* data, size_t size);
    // Streams fPipeBulkIn or fPipeInterruptIn into `callback`, one call per packet read, replacing
    // an earlier subscription of the pipe. A failed read ends the stream.
    virtual bool subscribeToPipe(fPipe pipe, std::function<void(const uint8_t*, size_t)> callback);
    // Ends both streams and forgets their callbacks.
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
