// USB device services through their plug-in and device interface, on the simulated bus and on a
// back-end that checks what the registry hands it.
#include "iokit/IOKitTestSupport.h"

#include <IOKit/IOCFPlugIn.h>
#include <IOKit/usb/IOUSBLib.h>

#include <vector>

namespace {

using iokit_test::IOKitFixture;
using iokit_test::makeKessa;
using iokit_test::Watch;
using namespace orvo::platform::usb;
using Device = IOUSBDeviceInterface**;

// The device interface of `service` through its plug-in, as clients reach it; null on failure.
Device deviceInterfaceFor(io_service_t service, IOReturn* plugInResult = nullptr,
                          HRESULT* queryResult = nullptr)
{
    // Both results go out through optional pointers, and queryResult is written only once the
    // plug-in exists. After a failed creation it still holds whatever the caller put there.
    IOCFPlugInInterface** plugIn = nullptr;
    // Starts at -1 so that the check for 0 below proves the call wrote a score.
    SInt32 score = -1;
    const IOReturn created = IOCreatePlugInInterfaceForService(service, kIOUSBDeviceUserClientTypeID,
                                                               kIOCFPlugInInterfaceID, &plugIn, &score);
    if (plugInResult)
        *plugInResult = created;
    if (created != kIOReturnSuccess)
        return nullptr;
    EXPECT_EQ(0, score);
    Device device = nullptr;
    // The query gives the device interface a reference of its own. That is why the plug-in can be
    // released straight afterwards while the returned interface stays usable. The caller owns that
    // one reference and must release it.
    const HRESULT queried = (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID),
                                                      reinterpret_cast<LPVOID*>(&device));
    if (queryResult)
        *queryResult = queried;
    (*plugIn)->Release(plugIn);
    return device;
}

// Fills wLenDone with 12345, a count that no test here expects. A later check for 0, 4 or 18
// therefore shows that the call really wrote the field, even when the transfer failed.
IOUSBDevRequest request(UInt8 type, UInt8 code, UInt16 value, UInt16 index, UInt16 length, void* data)
{
    return IOUSBDevRequest{type, code, value, index, length, data, 12345};
}

// Plugs one simulated device and holds one reference to its service for each test. A test that
// gives the service up early must set m_service back to IO_OBJECT_NULL, because TearDown releases
// whatever handle is there.
class IOKitUSBDevice : public IOKitFixture {
protected:
    void SetUp() override
    {
        IOKitFixture::SetUp();
        m_kessa = makeKessa();
        m_id = m_bus->plug(m_kessa);
        m_service = firstService();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // m_service without checking it again.
        ASSERT_NE(IO_OBJECT_NULL, m_service);
    }
    void TearDown() override
    {
        IOObjectRelease(m_service);
        IOKitFixture::TearDown();
    }

    std::shared_ptr<SimKessa> m_kessa;
    DeviceId m_id = 0;
    io_service_t m_service = IO_OBJECT_NULL;
};

TEST_F(IOKitUSBDevice, ReadsIdentityAndSendsRequests)
{
    Device device = deviceInterfaceFor(m_service);
    ASSERT_NE(nullptr, device);
    IOObjectRelease(m_service); // the interface holds on to the service itself
    // Cleared so that TearDown does not release the same handle a second time.
    m_service = IO_OBJECT_NULL;

    UInt16 vendor = 0, product = 0, release = 0;
    EXPECT_EQ(kIOReturnSuccess, (*device)->GetDeviceVendor(device, &vendor));
    EXPECT_EQ(kIOReturnSuccess, (*device)->GetDeviceProduct(device, &product));
    EXPECT_EQ(kIOReturnSuccess, (*device)->GetDeviceReleaseNumber(device, &release));
    EXPECT_EQ(iokit_test::kTestVendor, vendor);
    EXPECT_EQ(0x1021, product);
    EXPECT_EQ(0x0100, release);
    EXPECT_EQ(kIOReturnBadArgument, (*device)->GetDeviceVendor(device, nullptr));

    std::vector<uint8_t> descriptor(256);
    // A standard GET_DESCRIPTOR for the device descriptor, which is 18 bytes long. Asking for 256
    // makes the device answer short, which counts as success, with the real length in wLenDone.
    IOUSBDevRequest get = request(0x80, 0x06, 0x0100, 0, 256, descriptor.data());
    EXPECT_EQ(kIOReturnSuccess, (*device)->DeviceRequest(device, &get));
    EXPECT_EQ(18u, get.wLenDone);
    // Bytes 10 and 11 of a device descriptor hold the product id, low byte first, so 0x1021 puts
    // 0x21 here.
    EXPECT_EQ(0x21, descriptor[10]);

    // A vendor request towards the device with no data stage. A null data pointer is accepted
    // because wLength is 0, and wLenDone must drop from 12345 to 0.
    IOUSBDevRequest write = request(0x40, 0x01, 1, 0x0105, 0, nullptr);
    EXPECT_EQ(kIOReturnSuccess, (*device)->DeviceRequest(device, &write));
    EXPECT_EQ(0u, write.wLenDone);
    EXPECT_TRUE(m_kessa->settings(1)[1].directThru);
    uint8_t byte = 0xEE;
    // The same request code and index with the direction bit set, reading back the value just
    // written. The byte starts as 0xEE, so the 1 expected below can only have come from the
    // device.
    IOUSBDevRequestTO read{0xC0, 0x01, 0, 0x0105, 1, &byte, 0, 0, 0};
    EXPECT_EQ(kIOReturnSuccess, (*device)->DeviceRequestTO(device, &read));
    EXPECT_EQ(1u, read.wLenDone);
    EXPECT_EQ(1, byte);

    // Three transfers are logged: the descriptor read, the write and the read back. Entries 1 and
    // 2 are thus the two vendor requests.
    const std::vector<SimTransfer> log = m_bus->transferLog();
    ASSERT_EQ(3u, log.size());
    // Setup packets carry their 16-bit fields low byte first: value 1 becomes 01 00, index 0x0105
    // becomes 05 01 and length 0 becomes 00 00.
    EXPECT_EQ((std::array<uint8_t, 8>{0x40, 0x01, 0x01, 0x00, 0x05, 0x01, 0x00, 0x00}), log[1].setup);
    EXPECT_EQ((std::array<uint8_t, 8>{0xC0, 0x01, 0x00, 0x00, 0x05, 0x01, 0x01, 0x00}), log[2].setup);
    // Release answers the references left. Zero shows that the helper's released plug-in left no
    // extra one behind.
    EXPECT_EQ(0u, (*device)->Release(device));
}

TEST_F(IOKitUSBDevice, PlugInRefusesOtherTypesAndInterfaces)
{
    IOCFPlugInInterface** plugIn = nullptr;
    SInt32 score = 0;
    // A valid UUID that is not a plug-in type is unsupported, while the handle 1000 past the real
    // one, which names no service, is a bad argument. Neither failure may leave anything in
    // plugIn.
    EXPECT_EQ(kIOReturnUnsupported,
              IOCreatePlugInInterfaceForService(m_service, kIOCFPlugInInterfaceID, kIOCFPlugInInterfaceID,
                                                &plugIn, &score));
    EXPECT_EQ(kIOReturnBadArgument,
              IOCreatePlugInInterfaceForService(m_service + 1000, kIOUSBDeviceUserClientTypeID,
                                                kIOCFPlugInInterfaceID, &plugIn, &score));
    EXPECT_EQ(nullptr, plugIn);
    ASSERT_EQ(kIOReturnSuccess, IOCreatePlugInInterfaceForService(m_service, kIOUSBDeviceUserClientTypeID,
                                                                  kIOCFPlugInInterfaceID, &plugIn, nullptr));

    // Points at something real first, so that the null check after the refused query proves that
    // QueryInterface cleared it.
    LPVOID answer = &score;
    EXPECT_EQ(E_NOINTERFACE,
              (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOUSBDeviceUserClientTypeID), &answer));
    EXPECT_EQ(nullptr, answer);
    EXPECT_EQ(S_OK, (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(IUnknownUUID), &answer));
    EXPECT_EQ(static_cast<void*>(plugIn), answer) << "IUnknown is the plug-in itself, with a reference";
    // The IUnknown query added a second reference, so this release leaves one, and
    // IODestroyPlugInInterface below gives up that last one.
    EXPECT_EQ(1u, (*plugIn)->Release(plugIn));
    EXPECT_EQ(kIOReturnSuccess, IODestroyPlugInInterface(plugIn));
}

TEST_F(IOKitUSBDevice, InjectedFailuresReachTheCaller)
{
    IOReturn created = kIOReturnSuccess;
    HRESULT queried = S_OK;
    // An injected fault is spent by one use: the next attempt creates its plug-in again and fails
    // only at the query, and the one after that succeeds without a new injection.
    m_bus->injectFault(m_id, SimFault::failPlugIn(kIOReturnNoResources));
    EXPECT_EQ(nullptr, deviceInterfaceFor(m_service, &created));
    EXPECT_EQ(kIOReturnNoResources, created);
    m_bus->injectFault(m_id, SimFault::failQuery(E_NOINTERFACE));
    EXPECT_EQ(nullptr, deviceInterfaceFor(m_service, &created, &queried));
    EXPECT_EQ(kIOReturnSuccess, created);
    EXPECT_EQ(E_NOINTERFACE, queried);

    Device device = deviceInterfaceFor(m_service);
    ASSERT_NE(nullptr, device);
    std::vector<uint8_t> descriptor(256);
    IOUSBDevRequest get = request(0x80, 0x06, 0x0100, 0, 256, descriptor.data());
    // One request is reused for all the cases, so wLenDone has to be rewritten every time: the
    // stall takes it from 12345 to 0, and the empty short read takes it from 17 back to 0. A short
    // read is a success, even with no bytes at all.
    struct Case {
        SimFault fault;
        IOReturn status;
        UInt32 done;
    } cases[] = {
        {SimFault::stall(), kIOUSBPipeStalled, 0},
        {SimFault::failTransfer(kIOReturnNotPrivileged), kIOReturnNotPrivileged, 0},
        {SimFault::failTransfer(kIOReturnTimeout), kIOReturnTimeout, 0},
        {SimFault::shortRead(17), kIOReturnSuccess, 17},
        {SimFault::shortRead(0), kIOReturnSuccess, 0},
    };
    for (const Case& c : cases) {
        m_bus->injectFault(m_id, c.fault);
        EXPECT_EQ(c.status, (*device)->DeviceRequest(device, &get))
            << int(c.fault.kind) << " " << c.fault.status;
        EXPECT_EQ(c.done, get.wLenDone) << int(c.fault.kind) << " " << c.fault.status;
    }
    (*device)->Release(device);
}

TEST_F(IOKitUSBDevice, DeviceRemovedDuringATransfer)
{
    Watch removals;
    watch(removals, kIOTerminatedNotification);
    Device device = deviceInterfaceFor(m_service);
    ASSERT_NE(nullptr, device);

    // The device goes away while the next transfer is running, and that transfer itself must end
    // with kIOReturnNoDevice.
    m_bus->injectFault(m_id, SimFault::unplugDuringTransfer());
    uint8_t byte = 0;
    IOUSBDevRequest read = request(0xC0, 0xB3, 0, 2, 1, &byte);
    EXPECT_EQ(kIOReturnNoDevice, (*device)->DeviceRequest(device, &read));
    EXPECT_EQ(0u, read.wLenDone);
    EXPECT_EQ(0, removals.callbacks) << "the removal arrives after the transfer, from the run loop";
    // Fails before the run loop has delivered the removal, so the interface does not depend on the
    // notification to know that its device is gone.
    EXPECT_EQ(kIOReturnNoDevice, (*device)->DeviceRequest(device, &read));
    runDefaultMode();
    EXPECT_EQ(1, removals.callbacks);
    // The entry id can still be read through the handle held here, and it matches the one reported
    // with the removal.
    EXPECT_EQ(std::vector<uint64_t>{iokit_test::entryIdOf(m_service)}, removals.entryIds);

    EXPECT_EQ(kIOReturnNoDevice, (*device)->DeviceRequest(device, &read));
    EXPECT_EQ(kIOReturnNoDevice, (*device)->USBDeviceOpen(device));
    UInt16 product = 0;
    EXPECT_EQ(kIOReturnSuccess, (*device)->GetDeviceProduct(device, &product))
        << "identity outlives the device";
    EXPECT_EQ(0x1021, product);
    IOReturn created = kIOReturnSuccess;
    EXPECT_EQ(nullptr, deviceInterfaceFor(m_service, &created));
    EXPECT_EQ(kIOReturnNoDevice, created);
    (*device)->Release(device);
}

TEST_F(IOKitUSBDevice, OpenIsExclusive)
{
    // Two interfaces made from one service compete for the same exclusive open.
    Device first = deviceInterfaceFor(m_service);
    Device second = deviceInterfaceFor(m_service);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(kIOReturnSuccess, (*first)->USBDeviceOpen(first));
    EXPECT_EQ(kIOReturnExclusiveAccess, (*second)->USBDeviceOpen(second));
    // Closing through the interface that does not hold the open is refused and leaves the other's
    // open in place, as the successful close on the next line shows.
    EXPECT_EQ(kIOReturnNotOpen, (*second)->USBDeviceClose(second));
    EXPECT_EQ(kIOReturnSuccess, (*first)->USBDeviceClose(first));
    EXPECT_EQ(kIOReturnSuccess, (*second)->USBDeviceOpen(second));
    (*second)->Release(second); // releasing an open interface ends its open
    // Succeeds only because releasing the second interface gave up the open it still held.
    EXPECT_EQ(kIOReturnSuccess, (*first)->USBDeviceOpen(first));
    (*first)->Release(first);
}

// A back-end with one device that answers every transfer with more bytes than were asked for and
// records what it is handed.
class CheckingBackend final : public UsbBackend {
public:
    const char* name() const override { return "checking"; }
    // Announces its one device before returning, so the service can be looked up as soon as the
    // back-end is installed.
    IOReturn start(DeviceEvents& events) override
    {
        DeviceDescription device;
        device.id = 77;
        device.vendorId = 1;
        device.productId = 2;
        events.deviceArrived(device);
        return kIOReturnSuccess;
    }
    void stop() override {}
    IOReturn controlTransfer(DeviceId, const SetupPacket& setup, void*, uint32_t timeoutMs,
                             uint32_t& bytesDone) override
    {
        timeouts.push_back(timeoutMs);
        // Claims ten bytes more than were asked for, 14 for a request of 4, without touching the
        // buffer. The registry has to cut the count down itself.
        bytesDone = setup.wLength + 10u;
        return kIOReturnSuccess;
    }
    void close(DeviceId device) override { closed.push_back(device); }

    std::vector<uint32_t> timeouts;
    std::vector<DeviceId> closed;
};

using IOKitUSBBackend = IOKitFixture;

TEST_F(IOKitUSBBackend, RegistryBoundsTransfersAndClosesReleasedDevices)
{
    auto owned = std::make_unique<CheckingBackend>();
    // Ownership moves into installBackend below, so this plain pointer is kept to read the records
    // afterwards. It is valid only while the back-end stays installed.
    CheckingBackend* backend = owned.get();
    orvo::platform::usb::installBackend(std::move(owned));
    io_service_t service = firstService();
    Device first = deviceInterfaceFor(service);
    Device second = deviceInterfaceFor(service);
    ASSERT_TRUE(first && second);

    uint8_t buffer[4] = {};
    IOUSBDevRequest plain = request(0xC0, 1, 0, 0, 4, buffer);
    EXPECT_EQ(kIOReturnSuccess, (*first)->DeviceRequest(first, &plain));
    EXPECT_EQ(4u, plain.wLenDone) << "never more than wLength";
    for (UInt32 timeout : {250u, 5000u, 0u}) {
        IOUSBDevRequestTO bounded{0xC0, 1, 0, 0, 4, buffer, 0, timeout, timeout};
        EXPECT_EQ(kIOReturnSuccess, (*first)->DeviceRequestTO(first, &bounded));
        EXPECT_EQ(4u, bounded.wLenDone);
    }
    // One entry for each transfer in order: the plain request gets 1000 ms, 250 passes unchanged,
    // 5000 is cut to 1000, and 0 also becomes 1000 instead of waiting without limit.
    EXPECT_EQ((std::vector<uint32_t>{1000, 250, 1000, 1000}), backend->timeouts);

    IOUSBDevRequest missingData = request(0xC0, 1, 0, 0, 4, nullptr);
    EXPECT_EQ(kIOReturnBadArgument, (*first)->DeviceRequest(first, &missingData));
    EXPECT_EQ(kIOReturnBadArgument, (*first)->DeviceRequest(first, nullptr));
    EXPECT_EQ(4u, backend->timeouts.size()) << "refused requests do not reach the back-end";

    (*first)->Release(first);
    // The second interface still uses the device, so the first release must not close it.
    EXPECT_TRUE(backend->closed.empty());
    (*second)->Release(second);
    EXPECT_EQ(std::vector<DeviceId>{77}, backend->closed) << "closed with its last device interface";
    IOObjectRelease(service);
}

} // namespace
