// The interfaces of USB devices and their bulk and interrupt pipes: the interface iterator,
// claiming, pipe properties, synchronous transfers, and asynchronous reads delivered from the run
// loop that holds the async port's source, on the simulated bus.
#include "iokit/IOKitPipeTestSupport.h"

#include <CoreFoundation/CFMachPort.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using iokit_test::Completions;
using iokit_test::Interface;
using iokit_test::IOKitFixture;
using namespace orvo::platform::usb;

// The bus takes endpoint addresses, in which the top bit marks the IN direction and the low bits
// are the endpoint number: 0x82 is endpoint 2 IN, 0x02 is endpoint 2 OUT.
constexpr uint8_t kBulkIn = 0x82, kBulkOut = 0x02, kInterruptIn = 0x83;
// The interface calls take pipe numbers instead, which count the interface's endpoints from 1.
// Endpoint 0x82 is thus pipe 1, and 0x83 is pipe 3.
constexpr UInt8 kBulkInPipe = 1, kBulkOutPipe = 2, kInterruptInPipe = 3;

// Each test starts with the device plugged in and an interface object for interface 1, the one
// with class 0xFF and subclass 1. The interface is not open yet, so tests that transfer data open
// it first.
class IOKitPipe : public IOKitFixture {
protected:
    void SetUp() override
    {
        IOKitFixture::SetUp();
        m_id = m_bus->plug(std::make_shared<iokit_test::VendorDevice>());
        m_service = firstService(iokit_test::usbMatching(iokit_test::kTestVendor, 0x2000));
        ASSERT_NE(IO_OBJECT_NULL, m_service);
        m_device = iokit_test::usbDeviceInterface(m_service);
        ASSERT_NE(nullptr, m_device);
        std::vector<io_service_t> vendor = iokit_test::interfaceServices(m_device, 0xFF, 1);
        // Checked before the first element is used below. A failed assertion leaves SetUp early
        // with the later members still null, which TearDown allows for.
        ASSERT_EQ(1u, vendor.size());
        m_interface = iokit_test::interfaceInterface(vendor[0]);
        IOObjectRelease(vendor[0]); // the interface holds on to its service
        ASSERT_NE(nullptr, m_interface);
    }
    void TearDown() override
    {
        // Null when SetUp stopped early or when a test has released the interface itself.
        // Releasing it also gives back a claim the test left open.
        if (m_interface)
            (*m_interface)->Release(m_interface);
        // The test's own reference to the source, separate from the one the run loop takes when
        // the source is added.
        if (m_source)
            CFRelease(m_source);
        if (m_device)
            (*m_device)->Release(m_device);
        IOObjectRelease(m_service);
        IOKitFixture::TearDown();
    }

    // The async port's source as clients make it, added to `loop` in the common modes.
    CFRunLoopSourceRef addAsyncSource(CFRunLoopRef loop)
    {
        mach_port_t port = MACH_PORT_NULL;
        EXPECT_EQ(kIOReturnSuccess, (*m_interface)->CreateInterfaceAsyncPort(m_interface, &port));
        // The interface is passed as the callout's context. The retain and release callbacks are
        // null, so the mach port does not keep the interface alive.
        CFMachPortContext context{0, m_interface, nullptr, nullptr, nullptr};
        CFMachPortRef machPort = CFMachPortCreateWithPort(kCFAllocatorDefault, port,
                                                          IODispatchCalloutFromMessage, &context, nullptr);
        CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, machPort, 0);
        // The source holds on to the mach port, so the local reference can go.
        CFRelease(machPort);
        CFRunLoopAddSource(loop, source, kCFRunLoopCommonModes);
        // The caller gets the reference from the create call. The tests store it in m_source,
        // which TearDown releases.
        return source;
    }

    DeviceId m_id = 0;
    io_service_t m_service = IO_OBJECT_NULL;
    IOUSBDeviceInterface** m_device = nullptr;
    Interface m_interface = nullptr;
    CFRunLoopSourceRef m_source = nullptr;
};

TEST_F(IOKitPipe, InterfaceIteratorYieldsTheRequestedInterfacesInOrder)
{
    // The expected interface numbers are in iteration order. A class and subclass that fit no
    // interface, such as 0xFF with 7, give an empty iteration and not an error.
    const struct {
        UInt16 interfaceClass, subClass;
        std::vector<int64_t> numbers;
    } cases[] = {
        {kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare, {0, 1, 2}},
        {0xFF, kIOUSBFindInterfaceDontCare, {1, 2}},
        {0xFF, 2, {2}},
        {0xFF, 7, {}},
        {1, kIOUSBFindInterfaceDontCare, {0}},
    };
    for (const auto& c : cases) {
        std::vector<int64_t> numbers;
        for (io_service_t service : iokit_test::interfaceServices(m_device, c.interfaceClass, c.subClass)) {
            numbers.push_back(iokit_test::numberProperty(service, "bInterfaceNumber"));
            io_name_t className = {};
            IOObjectGetClass(service, className);
            EXPECT_STREQ("IOUSBInterface", className);
            // The services in the list are owned by the caller, one reference each.
            IOObjectRelease(service);
        }
        EXPECT_EQ(c.numbers, numbers) << c.interfaceClass << "/" << c.subClass;
    }

    // The same services on every iteration, and a reset starts over.
    IOUSBFindInterfaceRequest all{kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare,
                                  kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare};
    io_iterator_t iterator = IO_OBJECT_NULL;
    ASSERT_EQ(kIOReturnSuccess, (*m_device)->CreateInterfaceIterator(m_device, &all, &iterator));
    io_service_t first = IOIteratorNext(iterator);
    // Registry entry ids are compared and not handles, because the id is what identifies the entry
    // behind a handle.
    const uint64_t firstId = iokit_test::entryIdOf(first);
    IOIteratorReset(iterator);
    io_service_t again = IOIteratorNext(iterator);
    EXPECT_EQ(firstId, iokit_test::entryIdOf(again));
    EXPECT_EQ(2, iokit_test::numberProperty(first, "bInterfaceSubClass"))
        << "interface 0 is audio, subclass 2";
    IOObjectRelease(first);
    IOObjectRelease(again);
    IOObjectRelease(iterator);
    EXPECT_EQ(kIOReturnBadArgument, (*m_device)->CreateInterfaceIterator(m_device, nullptr, &iterator));

    // An interface service takes only the interface plug-in type.
    std::vector<io_service_t> audio = iokit_test::interfaceServices(m_device, 1, kIOUSBFindInterfaceDontCare);
    IOCFPlugInInterface** plugIn = nullptr;
    SInt32 score = 0;
    // Here the plug-in type for devices is asked of an interface service, which has to refuse it.
    // No plug-in is made, so there is none to release.
    EXPECT_EQ(kIOReturnUnsupported,
              IOCreatePlugInInterfaceForService(audio[0], kIOUSBDeviceUserClientTypeID,
                                                kIOCFPlugInInterfaceID, &plugIn, &score));
    IOObjectRelease(audio[0]);
}

TEST_F(IOKitPipe, PipePropertiesFollowTheEndpointDescriptors)
{
    UInt8 count = 0, value = 0;
    // The endpoint count, class and subclass can be read while the interface is closed. The
    // properties of a pipe cannot, as the kIOReturnNotOpen below shows.
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->GetNumEndpoints(m_interface, &count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->GetInterfaceClass(m_interface, &value));
    EXPECT_EQ(0xFF, value);
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->GetInterfaceSubClass(m_interface, &value));
    EXPECT_EQ(1, value);

    UInt8 direction = 0, number = 0, type = 0, interval = 0;
    UInt16 maxPacket = 0;
    EXPECT_EQ(
        kIOReturnNotOpen,
        (*m_interface)->GetPipeProperties(m_interface, 1, &direction, &number, &type, &maxPacket, &interval));
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceOpen(m_interface));
    // The interface has three endpoints, so pipes 1 to 3 exist. 0 and 4 lie just outside the range
    // on either side.
    const struct {
        UInt8 pipe;
        IOReturn result;
        UInt8 direction, number, type;
        UInt16 maxPacket;
        UInt8 interval;
    } cases[] = {
        {kBulkInPipe, kIOReturnSuccess, kUSBIn, 2, kUSBBulk, 64, 0},
        {kBulkOutPipe, kIOReturnSuccess, kUSBOut, 2, kUSBBulk, 64, 0},
        {kInterruptInPipe, kIOReturnSuccess, kUSBIn, 3, kUSBInterrupt, 16, 4},
        {0, kIOUSBUnknownPipeErr, 0, 0, 0, 0, 0},
        {4, kIOUSBUnknownPipeErr, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Cleared before each call so that no value is left over from the row before. For the
        // unknown pipes the zeros have to be still there afterwards.
        direction = number = type = interval = 0;
        maxPacket = 0;
        EXPECT_EQ(c.result, (*m_interface)
                                ->GetPipeProperties(m_interface, c.pipe, &direction, &number, &type,
                                                    &maxPacket, &interval))
            << int(c.pipe);
        EXPECT_EQ(c.direction, direction) << int(c.pipe);
        EXPECT_EQ(c.number, number) << int(c.pipe);
        EXPECT_EQ(c.type, type) << int(c.pipe);
        EXPECT_EQ(c.maxPacket, maxPacket) << int(c.pipe);
        EXPECT_EQ(c.interval, interval) << int(c.pipe);
    }
}

TEST_F(IOKitPipe, OpenClaimsTheInterfaceForOneInterfaceObject)
{
    std::vector<io_service_t> vendor = iokit_test::interfaceServices(m_device, 0xFF, 1);
    // A second interface object for the service m_interface was made from, so the two compete for
    // one claim.
    Interface second = iokit_test::interfaceInterface(vendor[0]);
    IOObjectRelease(vendor[0]);
    ASSERT_NE(nullptr, second);

    // Closing before any open is an error.
    EXPECT_EQ(kIOReturnNotOpen, (*m_interface)->USBInterfaceClose(m_interface));
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceOpen(m_interface));
    EXPECT_TRUE(m_bus->isClaimed(m_id, 1));
    EXPECT_EQ(kIOReturnExclusiveAccess, (*second)->USBInterfaceOpen(second));
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceClose(m_interface));
    EXPECT_FALSE(m_bus->isClaimed(m_id, 1));

    // The fault uses itself up on one claim: the first open fails with its code, and the same call
    // then succeeds.
    m_bus->injectFault(m_id, SimFault::failClaim(kIOReturnNotPrivileged));
    EXPECT_EQ(kIOReturnNotPrivileged, (*second)->USBInterfaceOpen(second));
    EXPECT_EQ(kIOReturnSuccess, (*second)->USBInterfaceOpen(second));
    (*second)->Release(second); // releasing an open interface gives the claim back
    EXPECT_FALSE(m_bus->isClaimed(m_id, 1));
    // The first object can claim the interface again, which shows that nothing of the second one's
    // claim is left.
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceOpen(m_interface));
}

TEST_F(IOKitPipe, SynchronousTransfers)
{
    std::array<uint8_t, 64> buffer{};
    // Passes the capacity in and the bytes read out, so it is set again before each read.
    UInt32 size = buffer.size();
    EXPECT_EQ(kIOReturnNotOpen, (*m_interface)->ReadPipe(m_interface, kBulkInPipe, buffer.data(), &size));
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceOpen(m_interface));

    // The bytes are sent before the read, so the synchronous call finds them waiting and does not
    // run into its timeout.
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kBulkIn, {1, 2, 3}));
    size = buffer.size();
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->ReadPipe(m_interface, kBulkInPipe, buffer.data(), &size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ((std::array<uint8_t, 3>{1, 2, 3}), (std::array<uint8_t, 3>{buffer[0], buffer[1], buffer[2]}));

    uint8_t out[] = {9, 8, 7, 6};
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->WritePipe(m_interface, kBulkOutPipe, out, sizeof(out)));
    // One write arrives as one entry with its bytes in order.
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{{9, 8, 7, 6}}), m_bus->receivedByDevice(m_id, kBulkOut));

    // Failures: each leaves *size at 0.
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kInterruptIn, std::vector<uint8_t>(17, 0)));
    m_bus->injectFault(m_id, SimFault::stallPipe());
    // The order of the rows matters. The first bulk read uses up the injected stall, so the second
    // finds a working pipe with nothing in it and times out.
    const struct {
        UInt8 pipe;
        void* buffer;
        UInt32 size;
        IOReturn expected;
    } reads[] = {
        {kBulkInPipe, buffer.data(), 64, kIOUSBPipeStalled},     // the injected stall
        {kBulkInPipe, buffer.data(), 64, kIOReturnTimeout},      // nothing sent
        {kInterruptInPipe, buffer.data(), 16, kIOReturnOverrun}, // 17 bytes for 16
        {kBulkOutPipe, buffer.data(), 64, kIOReturnBadArgument}, // an OUT pipe
        {9, buffer.data(), 64, kIOUSBUnknownPipeErr},
        {kBulkInPipe, nullptr, 64, kIOReturnBadArgument},
    };
    for (const auto& r : reads) {
        // Copied out of the table because ReadPipe writes its result through the pointer.
        size = r.size;
        EXPECT_EQ(r.expected, (*m_interface)->ReadPipe(m_interface, r.pipe, r.buffer, &size)) << int(r.pipe);
        EXPECT_EQ(0u, size);
    }
    EXPECT_EQ(kIOReturnBadArgument,
              (*m_interface)->ReadPipe(m_interface, kBulkInPipe, buffer.data(), nullptr));
    // Pipe 1 only goes from the device to the host, so a write to it is refused.
    EXPECT_EQ(kIOReturnBadArgument, (*m_interface)->WritePipe(m_interface, kBulkInPipe, out, sizeof(out)));

    m_bus->unplug(m_id);
    size = buffer.size();
    // The interface was open when the device went. Reading and opening again both report that it
    // is gone, and not a timeout or an access error.
    EXPECT_EQ(kIOReturnNoDevice, (*m_interface)->ReadPipe(m_interface, kBulkInPipe, buffer.data(), &size));
    EXPECT_EQ(kIOReturnNoDevice, (*m_interface)->USBInterfaceOpen(m_interface));
}

TEST_F(IOKitPipe, AsyncReadsCallBackFromTheRunLoopOnly)
{
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceOpen(m_interface));
    Completions completions;
    // Much larger than the 64 bytes asked for, so that a write past the request would show in
    // buffer[64] without leaving the array.
    std::array<uint8_t, 512> buffer{};
    // Without an async port there is no way to deliver a completion, so the read is refused at the
    // start.
    EXPECT_EQ(kIOUSBNoAsyncPortErr, (*m_interface)
                                        ->ReadPipeAsync(m_interface, kBulkInPipe, buffer.data(), 64,
                                                        &Completions::callback, &completions));
    EXPECT_EQ(MACH_PORT_NULL, (*m_interface)->GetInterfaceAsyncPort(m_interface));
    m_source = addAsyncSource(CFRunLoopGetCurrent());
    EXPECT_NE(MACH_PORT_NULL, (*m_interface)->GetInterfaceAsyncPort(m_interface));
    // With the port in place, a missing callback and a pipe of the wrong direction are refused in
    // the same way. No refused call leaves a completion behind: the list is still empty further
    // down.
    EXPECT_EQ(kIOReturnNoCompletion,
              (*m_interface)->ReadPipeAsync(m_interface, kBulkInPipe, buffer.data(), 64, nullptr, nullptr));
    EXPECT_EQ(kIOReturnBadArgument, (*m_interface)
                                        ->ReadPipeAsync(m_interface, kBulkOutPipe, buffer.data(), 64,
                                                        &Completions::callback, &completions));

    // Data already waiting completes the read, but only the run loop calls back.
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kBulkIn, {0xA1, 0xA2}));
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)
                                    ->ReadPipeAsync(m_interface, kBulkInPipe, buffer.data(), 64,
                                                    &Completions::callback, &completions));
    EXPECT_TRUE(completions.seen.empty()) << "never from inside the call that started it";
    runDefaultMode();
    ASSERT_EQ(1u, completions.seen.size());
    EXPECT_EQ(kIOReturnSuccess, completions.seen[0].result);
    EXPECT_EQ(2u, completions.seen[0].count);
    EXPECT_EQ(0xA2, buffer[1]);

    // A read that waits for the device, completed in another common mode.
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)
                                    ->ReadPipeAsync(m_interface, kBulkInPipe, buffer.data(), 64,
                                                    &Completions::callback, &completions));
    // The read has started and nothing has been sent, so it is counted as pending, and running the
    // loop delivers nothing.
    EXPECT_EQ(1u, m_bus->pendingReads(m_id, kBulkIn));
    runDefaultMode();
    EXPECT_EQ(1u, completions.seen.size());
    // Exactly the 64 bytes asked for, so the last one lands in buffer[63].
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kBulkIn, std::vector<uint8_t>(64, 0x5A)));
    // addAsyncSource added the source to the common modes, which is why a completion can arrive
    // here. In the default mode alone it would have to wait for a run in that mode.
    _CFRunLoopRunUntilIdle(CFSTR("NSModalPanelRunLoopMode"));
    ASSERT_EQ(2u, completions.seen.size());
    EXPECT_EQ(64u, completions.seen[1].count);
    EXPECT_EQ(0x5A, buffer[63]);
    EXPECT_EQ(0, buffer[64]) << "nothing beyond the bytes read";

    // A write completes with the count sent.
    uint8_t out[] = {1, 2, 3};
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)
                                    ->WritePipeAsync(m_interface, kBulkOutPipe, out, sizeof(out),
                                                     &Completions::callback, &completions));
    runDefaultMode();
    ASSERT_EQ(3u, completions.seen.size());
    EXPECT_EQ(3u, completions.seen[2].count);
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{{1, 2, 3}}), m_bus->receivedByDevice(m_id, kBulkOut));

    // A refused start calls nothing back.
    m_bus->injectFault(m_id, SimFault::stallPipe());
    // The stall is reported by the return value alone. A callback on top would report one failure
    // twice, so the count stays at 3.
    EXPECT_EQ(kIOUSBPipeStalled, (*m_interface)
                                     ->ReadPipeAsync(m_interface, kBulkInPipe, buffer.data(), 64,
                                                     &Completions::callback, &completions));
    runDefaultMode();
    EXPECT_EQ(3u, completions.seen.size());
}

TEST_F(IOKitPipe, AbortedReadsCallBackWithoutTouchingTheirBuffers)
{
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceOpen(m_interface));
    m_source = addAsyncSource(CFRunLoopGetCurrent());
    Completions completions;
    std::array<uint8_t, 64> waiting{}, arrived{}, other{};
    // A marker that is not among the bytes sent below. Any write into either buffer would change
    // its first byte.
    waiting.fill(0xEE);
    arrived.fill(0xEE);
    // One read waits for the device; one has its bytes but has not been called back; one is on
    // another pipe.
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)
                                    ->ReadPipeAsync(m_interface, kBulkInPipe, arrived.data(), 64,
                                                    &Completions::callback, &completions));
    // Only the first read has been started at this point, so these bytes go to it. The read on the
    // same pipe is started afterwards and finds nothing.
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kBulkIn, {1, 2, 3}));
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)
                                    ->ReadPipeAsync(m_interface, kBulkInPipe, waiting.data(), 64,
                                                    &Completions::callback, &completions));
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)
                                    ->ReadPipeAsync(m_interface, kInterruptInPipe, other.data(), 16,
                                                    &Completions::callback, &completions));

    // Ends both reads on the bulk pipe, the one that has its bytes and the one that waits, and
    // leaves the interrupt pipe alone.
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->AbortPipe(m_interface, kBulkInPipe));
    EXPECT_EQ(0u, m_bus->pendingReads(m_id, kBulkIn));
    EXPECT_EQ(1u, m_bus->pendingReads(m_id, kInterruptIn));
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kBulkIn, {4, 5, 6})); // no read waits for it any more
    runDefaultMode();
    ASSERT_EQ(2u, completions.seen.size()) << "each aborted read calls back once";
    for (const auto& completion : completions.seen) {
        EXPECT_EQ(kIOReturnAborted, completion.result);
        // The count is 0 even for the read whose 3 bytes had arrived: aborting discards them
        // instead of delivering part of a result.
        EXPECT_EQ(0u, completion.count);
    }
    EXPECT_EQ(0xEE, arrived[0]) << "the bytes of an aborted read never reach its buffer";
    EXPECT_EQ(0xEE, waiting[0]);

    // Closing aborts the rest.
    EXPECT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceClose(m_interface));
    runDefaultMode();
    ASSERT_EQ(3u, completions.seen.size());
    EXPECT_EQ(kIOReturnAborted, completions.seen[2].result);
    EXPECT_EQ(kIOReturnNotOpen, (*m_interface)->AbortPipe(m_interface, kBulkInPipe));
}

TEST_F(IOKitPipe, ReleasedInterfaceDropsItsWaitingCompletions)
{
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceOpen(m_interface));
    m_source = addAsyncSource(CFRunLoopGetCurrent());
    Completions completions;
    // On the heap so that it can be freed before the run loop runs. A completion that still copied
    // its bytes would then write into freed memory.
    auto buffer = std::make_unique<std::array<uint8_t, 64>>();
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)
                                    ->ReadPipeAsync(m_interface, kBulkInPipe, buffer->data(), 64,
                                                    &Completions::callback, &completions));
    // The read now has its data and a completion waits for the run loop, which is the state the
    // release has to deal with.
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kBulkIn, {1}));
    (*m_interface)->Release(m_interface);
    // Cleared so that TearDown does not release the interface a second time.
    m_interface = nullptr;
    buffer.reset();
    // The source can still be asked because m_source holds a reference. The reference keeps the
    // object, not its validity.
    EXPECT_FALSE(CFRunLoopSourceIsValid(m_source)) << "the port's source ends with its interface";
    runDefaultMode();
    EXPECT_TRUE(completions.seen.empty());
    // The interface was not closed first; releasing it was enough to give up the claim.
    EXPECT_FALSE(m_bus->isClaimed(m_id, 1));
}

TEST_F(IOKitPipe, UnplugEndsPendingReadsWithNoDevice)
{
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceOpen(m_interface));
    CFRunLoopSourceRef source = nullptr;
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)->CreateInterfaceAsyncEventSource(m_interface, &source));
    EXPECT_EQ(source, (*m_interface)->GetInterfaceAsyncEventSource(m_interface));
    CFRunLoopSourceRef again = nullptr;
    // Asking again returns the source that already exists, so a client that creates it twice does
    // not end up with two.
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)->CreateInterfaceAsyncEventSource(m_interface, &again));
    EXPECT_EQ(source, again);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);

    Completions completions;
    std::array<uint8_t, 16> buffer{};
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)
                                    ->ReadPipeAsync(m_interface, kInterruptInPipe, buffer.data(), 16,
                                                    &Completions::callback, &completions));
    // The waiting read is ended by the unplug, but its completion still has to come through the
    // run loop, once and with kIOReturnNoDevice.
    m_bus->unplug(m_id);
    runDefaultMode();
    ASSERT_EQ(1u, completions.seen.size());
    EXPECT_EQ(kIOReturnNoDevice, completions.seen[0].result);
    // A read started after the unplug fails at once through the return value.
    EXPECT_EQ(kIOReturnNoDevice, (*m_interface)
                                     ->ReadPipeAsync(m_interface, kInterruptInPipe, buffer.data(), 16,
                                                     &Completions::callback, &completions));
    // The run loop belongs to the test's thread and outlives this test, so the source is taken out
    // of it again.
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
}

// A thread that runs its own run loop with the async source in it, until told to stop.
TEST_F(IOKitPipe, CompletionsComeOnTheThreadWhoseRunLoopHoldsTheSource)
{
    ASSERT_EQ(kIOReturnSuccess, (*m_interface)->USBInterfaceOpen(m_interface));
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex and also used as the ready flag: null until the reader has set up its
    // loop.
    CFRunLoopRef loop = nullptr;
    std::atomic<bool> called{false};
    // The thread id is a plain field. The callback writes it before it stores the atomic flag, so
    // a thread that has seen the flag set also sees the id.
    struct Context {
        std::atomic<bool>* called;
        std::thread::id thread;
    } context{&called, {}};
    std::thread reader([&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            loop = CFRunLoopGetCurrent();
            // Added before the loop runs, because CFRunLoopRun returns at once when its mode has
            // no source or timer. It also happens under the lock, so the test's thread sees the
            // loop only with the source in place.
            m_source = addAsyncSource(loop);
        }
        changed.notify_all();
        CFRunLoopRun();
        CFRunLoopRemoveSource(CFRunLoopGetCurrent(), m_source, kCFRunLoopCommonModes);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return loop != nullptr; });
    }
    std::array<uint8_t, 64> buffer{};
    // Captures nothing, so that it converts to the plain function pointer the interface takes. Its
    // state arrives through refcon instead.
    auto callback = [](void* refcon, IOReturn, void*) {
        auto* seen = static_cast<Context*>(refcon);
        seen->thread = std::this_thread::get_id();
        seen->called->store(true);
    };
    // Started on the test's thread while the source sits in the reader's loop. The callback has to
    // follow the source and not the caller.
    ASSERT_EQ(kIOReturnSuccess,
              (*m_interface)->ReadPipeAsync(m_interface, kBulkInPipe, buffer.data(), 64, callback, &context));
    ASSERT_TRUE(m_bus->sendFromDevice(m_id, kBulkIn, {42}));
    while (!called.load())
        std::this_thread::yield();
    // Taken before the join, after which get_id returns an empty id.
    const std::thread::id readerId = reader.get_id();
    // The callback came from inside the run, so the loop is known to be running and the stop ends
    // that run. The loop is not retained here; it stays valid because its thread is still alive.
    CFRunLoopStop(loop);
    // Joined before the locals that the reader captured by reference go out of scope.
    reader.join();
    EXPECT_EQ(readerId, context.thread);
    EXPECT_EQ(42, buffer[0]);
}

} // namespace
