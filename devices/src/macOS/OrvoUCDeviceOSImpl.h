#pragma once
// The IOKit side of a vendor-interface device: the plain USB device interface, and the bulk and
// interrupt pipes of one of its vendor-specific interfaces, read and written synchronously or
// streamed into callbacks through asynchronous reads on the subscriber's run loop.
#include <Dax2/OrvoUCDevice.h>

#include "macOS/USBDeviceOSImpl.h"

#include <functional>
#include <memory>
#include <mutex>

namespace Orvo::Dax2 {

class OrvoUCDevice::OSImpl : public USBDevice::OSImpl {
public:
    using InputCallback = std::function<void(const uint8_t*, size_t)>;

    // A pair of pipes of one transfer type (bulk or interrupt) on the vendor interface.
    struct VendorPipes {
        VendorPipes() = default;
        // Frees the read buffer under the mutex.
        ~VendorPipes();
        VendorPipes(const VendorPipes&) = delete;
        VendorPipes& operator=(const VendorPipes&) = delete;

        uint32_t inPipe = 0; // pipe references; 0 when none
        uint32_t outPipe = 0;
        uint32_t inPacketSize = 0; // maximum packet sizes
        uint32_t outPacketSize = 0;
        std::unique_ptr<uint8_t[]> readBuffer; // of the running stream
        InputCallback callback;
        std::mutex mutex;
        IOUSBInterfaceInterface** interface = nullptr; // not owned
        // Reads of the running stream started and not yet called back.
        int pendingReads = 0;
        // Reads aborted whose completions (kIOReturnAborted) are still to come; they are dropped.
        int abortedReads = 0;
    };

    OSImpl() = default;
    ~OSImpl() override;

    // Unsubscribes from and closes the vendor pipes, then the plain clean-up.
    void disconnect() override;

    bool openVendorInterface(uint8_t subclass, uint32_t pipes);
    void closeVendorInterface();
    bool readFromPipe(fPipe pipe, void* buffer, size_t size, size_t& read);
    // The caller holds the device mutex.
    bool writeToPipe(fPipe pipe, void* data, size_t size);
    bool subscribeToPipe(fPipe pipe, InputCallback callback);
    void unsubscribeFromPipes();

private:
    // IOKit's completion of an asynchronous read; refcon is the record.
    static void ReadCompletition(void* refcon, IOReturn result, void* arg0);
    static bool startRead(VendorPipes& pipes);
    // Aborts the stream's reads in flight: once AbortPipe has returned their buffer is never
    // touched again, and their completions, which still come, are dropped.
    static void abortReads(VendorPipes& pipes);
    // Removes and releases the async source.
    void destroyAsyncSource();
    // Records the wanted pipes that `interface` has; clears their flags in `wanted`.
    void recordPipes(IOUSBInterfaceInterface** interface, uint32_t& wanted);
    bool createAsyncSource();

    IOUSBInterfaceInterface** m_vendorInterface = nullptr; // opened, one reference owned
    VendorPipes m_bulk;
    VendorPipes m_interrupt;
    mach_port_t m_asyncPort = MACH_PORT_NULL;
    CFRunLoopSourceRef m_asyncSource = nullptr; // owned
};

} // namespace Orvo::Dax2
