// User clients of a scripted vendor-driver service on the simulated bus: opening and closing,
// method calls with scalars and structures, mapped memory, and the property search through the
// registry's parents.
#include "iokit/IOKitTestSupport.h"

#include <OrvoPlatform/SimDriverService.h>

#include <cstring>
#include <string>

namespace {

using iokit_test::IOKitFixture;
using namespace orvo::platform::usb;

constexpr char kBaseClass[] = "TestVendorDriver";
// The fixture lists this class before the base class. The service reports the first as its own
// class, and matching finds it by either name.
constexpr char kModelClass[] = "TestVendorDriverModel";

// Returns a newly created string, which the caller must release with CFRelease.
CFStringRef key(const char* name)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
}

// Builds a two-level registry, a nub with the driver's service under it, and holds one reference
// to the driver's service. The version is set only on the nub and the product id only on the
// driver, so the property searches can tell which entry answered.
class IOKitUserClient : public IOKitFixture {
protected:
    void SetUp() override
    {
        IOKitFixture::SetUp();
        // A nub with the driver's version, and the model's service under it.
        m_nubId = m_bus->plug(std::make_shared<SimDriverService>(
            SimDriverConfig{{"TestVendorDriverNub"}, {{"driverVersion", std::string("2.5.1")}}}));
        m_driver = std::make_shared<SimDriverService>(
            SimDriverConfig{{kModelClass, kBaseClass}, {{"idProduct", int64_t{0x4000}}}});
        m_driver->setMethod(3, [](const UserClientCall& call, UserClientReply& reply) {
            // Echoes the structure back, reversed, and answers the scalar count.
            reply.structOutput.assign(call.structInput.rbegin(), call.structInput.rend());
            // The reply depends on the number of scalars and not on their values: {7, 8} answers
            // 2.
            reply.scalarOutput = {call.scalarInput.size()};
            return kIOReturnSuccess;
        });
        m_driver->setMemory(1, 64 * 1024);
        // The nub's id makes it the parent, so the nub has to be plugged first.
        m_id = m_bus->plug(m_driver, m_nubId);
        m_service = firstService(IOServiceMatching(kBaseClass));
        ASSERT_NE(IO_OBJECT_NULL, m_service);
    }
    void TearDown() override
    {
        IOObjectRelease(m_service);
        IOKitFixture::TearDown();
    }

    // Opens a connection that the test must close with IOServiceClose. A failed open is reported
    // but does not stop the test, which then gets whatever handle the call left.
    io_connect_t open()
    {
        io_connect_t connection = IO_OBJECT_NULL;
        EXPECT_EQ(kIOReturnSuccess, IOServiceOpen(m_service, mach_task_self(), 0, &connection));
        return connection;
    }

    DeviceId m_nubId = 0;
    DeviceId m_id = 0;
    std::shared_ptr<SimDriverService> m_driver;
    io_service_t m_service = IO_OBJECT_NULL;
};

TEST_F(IOKitUserClient, DriverServicesMatchByTheirBaseClass)
{
    io_name_t className = {};
    ASSERT_EQ(kIOReturnSuccess, IOObjectGetClass(m_service, className));
    EXPECT_STREQ(kModelClass, className);
    io_service_t byModel = firstService(IOServiceMatching(kModelClass));
    // Both lookups answer the same handle number, yet each carries its own reference, so this one
    // is released separately from the fixture's.
    EXPECT_EQ(m_service, byModel);
    IOObjectRelease(byModel);
    EXPECT_EQ(0x4000, iokit_test::numberProperty(m_service, "idProduct"));
}

TEST_F(IOKitUserClient, CallsReachTheDriverAndAnswerWithinTheCallersBuffers)
{
    io_connect_t connection = open();
    ASSERT_NE(IO_OBJECT_NULL, connection);
    EXPECT_EQ(1, m_driver->openClients());

    const uint64_t scalars[] = {7, 8};
    const uint8_t in[] = {1, 2, 3};
    uint64_t scalarOut[2] = {};
    // On the way in this is the room in scalarOut, on the way out the number of values written: 2
    // becomes 1. outSize works the same way, from 8 to 3.
    uint32_t scalarCount = 2;
    uint8_t out[8] = {};
    size_t outSize = sizeof(out);
    ASSERT_EQ(kIOReturnSuccess, IOConnectCallMethod(connection, 3, scalars, 2, in, sizeof(in), scalarOut,
                                                    &scalarCount, out, &outSize));
    EXPECT_EQ(1u, scalarCount);
    EXPECT_EQ(2u, scalarOut[0]);
    EXPECT_EQ(3u, outSize);
    // The input 1, 2, 3 comes back reversed, so its last byte is first.
    EXPECT_EQ(3, out[0]);

    // The structure-only call of the same method, with a buffer too small for the answer.
    outSize = 2;
    // The filler shows whether anything was copied. The reply has three bytes and the buffer room
    // for two, so the call must fail whole instead of cutting the answer short.
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(kIOReturnNoSpace, IOConnectCallStructMethod(connection, 3, in, sizeof(in), out, &outSize));
    EXPECT_EQ(0u, outSize);
    EXPECT_EQ(0xEE, out[0]) << "nothing is copied";
    scalarCount = 1;
    // With no structure passed in, the echoed structure is empty and needs no output buffer. One
    // scalar goes in, so the answer is 1.
    EXPECT_EQ(kIOReturnSuccess,
              IOConnectCallScalarMethod(connection, 3, scalars, 1, scalarOut, &scalarCount));
    EXPECT_EQ(1u, scalarOut[0]);

    const struct {
        uint32_t selector;
        const uint8_t* in;
        size_t inSize;
        IOReturn expected;
    } failures[] = {
        {18, in, sizeof(in), kIOReturnUnsupported}, // no such method
        {3, nullptr, 3, kIOReturnBadArgument},
    };
    for (const auto& f : failures) {
        // The calls overwrite the size, so it is restored to the full buffer before each one.
        outSize = sizeof(out);
        EXPECT_EQ(f.expected,
                  IOConnectCallStructMethod(connection, f.selector, f.in, f.inSize, out, &outSize))
            << f.selector;
    }
    m_bus->injectFault(m_id, SimFault::failCall(kIOReturnNotReady));
    outSize = sizeof(out);
    EXPECT_EQ(kIOReturnNotReady, IOConnectCallStructMethod(connection, 3, in, sizeof(in), out, &outSize));
    // The first three entries are the full call, the call with the short buffer, whose method ran
    // before its answer was refused, and the scalar call. 18 is recorded although no method
    // answers it. The null input and the injected failure are stopped earlier and leave no entry.
    EXPECT_EQ((std::vector<uint32_t>{3, 3, 3, 18}), m_driver->calls()) << "the failed ones never reached it";

    m_bus->unplug(m_id);
    outSize = sizeof(out);
    EXPECT_EQ(kIOReturnNoDevice, IOConnectCallStructMethod(connection, 3, in, sizeof(in), out, &outSize));
    // Removing the service does not end the connection: the client still has to close it, and the
    // close still succeeds.
    EXPECT_EQ(kIOReturnSuccess, IOServiceClose(connection));
    EXPECT_EQ(0, m_driver->openClients());
    EXPECT_EQ(kIOReturnBadArgument, IOServiceClose(connection)) << "the handle ends with the close";
}

TEST_F(IOKitUserClient, OpenFailures)
{
    io_connect_t connection = IO_OBJECT_NULL;
    // A task port other than the caller's own is refused.
    EXPECT_EQ(kIOReturnBadArgument, IOServiceOpen(m_service, mach_task_self() + 1, 0, &connection));
    EXPECT_EQ(kIOReturnBadArgument, IOServiceOpen(m_service, mach_task_self(), 0, nullptr));
    m_bus->injectFault(m_id, SimFault::failOpen(kIOReturnNotPrivileged));
    EXPECT_EQ(kIOReturnNotPrivileged, IOServiceOpen(m_service, mach_task_self(), 0, &connection));
    // The failed opens so far must not have left a handle behind.
    EXPECT_EQ(IO_OBJECT_NULL, connection);

    m_bus->plug(iokit_test::makeKessa());
    io_service_t usb = firstService();
    // A plain USB device service offers no user client to open, unlike the driver's service.
    EXPECT_EQ(kIOReturnUnsupported, IOServiceOpen(usb, mach_task_self(), 0, &connection));
    IOObjectRelease(usb);
    m_bus->unplug(m_id);
    EXPECT_EQ(kIOReturnNoDevice, IOServiceOpen(m_service, mach_task_self(), 0, &connection));
    EXPECT_EQ(0, m_driver->openClients());
}

TEST_F(IOKitUserClient, MappedMemoryIsTheDriversUntilUnmapped)
{
    io_connect_t connection = open();
    mach_vm_address_t address = 0;
    mach_vm_size_t size = 0;
    ASSERT_EQ(kIOReturnSuccess,
              IOConnectMapMemory(connection, 1, mach_task_self(), &address, &size, kIOMapAnywhere));
    EXPECT_EQ(64u * 1024u, size);
    // The mapped address is used directly as a pointer. A write through it shows up in the
    // driver's own block at the same offset, so the two share memory and no copy is made.
    auto* bytes = reinterpret_cast<uint8_t*>(address);
    bytes[100] = 0x42;
    EXPECT_EQ(0x42, (*m_driver->memory(1))[100]);

    m_bus->unplug(m_id);
    m_driver->setMemory(1, 16); // the driver lets go of the block; the mapping keeps it
    // size is still 65536 from the mapping, so this writes offset 65535, far past the driver's new
    // 16-byte block. It is valid only because the mapping keeps the old block alive.
    bytes[size - 1] = 1;        // still mapped after the service has gone
    EXPECT_EQ(kIOReturnSuccess, IOConnectUnmapMemory(connection, 1, mach_task_self(), address));
    // The first unmap ended the mapping, so the same address is no longer known.
    EXPECT_EQ(kIOReturnBadArgument, IOConnectUnmapMemory(connection, 1, mach_task_self(), address));
    EXPECT_EQ(kIOReturnNoDevice,
              IOConnectMapMemory(connection, 1, mach_task_self(), &address, &size, kIOMapAnywhere));
    IOServiceClose(connection);
}

TEST_F(IOKitUserClient, MapFailures)
{
    io_connect_t connection = open();
    mach_vm_address_t address = 0;
    mach_vm_size_t size = 0;
    // Only mappings placed by the system are supported, so leaving out kIOMapAnywhere fails even
    // though memory 1 exists. Memory 2 was never set on the driver and is a bad argument instead.
    EXPECT_EQ(kIOReturnUnsupported, IOConnectMapMemory(connection, 1, mach_task_self(), &address, &size, 0));
    EXPECT_EQ(kIOReturnBadArgument,
              IOConnectMapMemory(connection, 2, mach_task_self(), &address, &size, kIOMapAnywhere));
    EXPECT_EQ(kIOReturnBadArgument,
              IOConnectMapMemory(connection, 1, mach_task_self(), nullptr, &size, kIOMapAnywhere));
    m_bus->injectFault(m_id, SimFault::failMap(kIOReturnNoMemory));
    EXPECT_EQ(kIOReturnNoMemory,
              IOConnectMapMemory(connection, 1, mach_task_self(), &address, &size, kIOMapAnywhere));
    IOServiceClose(connection);
}

TEST_F(IOKitUserClient, PropertySearchGoesThroughParentsOrChildren)
{
    CFStringRef version = key("driverVersion");
    const struct {
        IOOptionBits options;
        const char* plane;
        bool found;
    } cases[] = {
        {kIORegistryIterateRecursively | kIORegistryIterateParents, kIOServicePlane, true},
        {kIORegistryIterateParents, kIOServicePlane, false},     // not recursive: the entry only
        {kIORegistryIterateRecursively, kIOServicePlane, false}, // children: the model has none
        {kIORegistryIterateRecursively | kIORegistryIterateParents, "IODeviceTree", false},
    };
    for (const auto& c : cases) {
        CFTypeRef value =
            IORegistryEntrySearchCFProperty(m_service, c.plane, version, kCFAllocatorDefault, c.options);
        EXPECT_EQ(c.found, value != nullptr) << c.options << " " << c.plane;
        if (value) {
            char text[16] = {};
            CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof(text), kCFStringEncodingUTF8);
            EXPECT_STREQ("2.5.1", text);
            // The search hands back a reference that the caller must release.
            CFRelease(value);
        }
    }
    CFRelease(version);

    io_service_t nub = firstService(IOServiceMatching("TestVendorDriverNub"));
    CFStringRef product = key("idProduct");
    // The opposite direction: without the parents bit the search goes down from the nub and finds
    // the product id on the driver below.
    CFTypeRef below = IORegistryEntrySearchCFProperty(nub, kIOServicePlane, product, kCFAllocatorDefault,
                                                      kIORegistryIterateRecursively);
    ASSERT_NE(nullptr, below) << "found on the child";
    CFRelease(below);
    CFRelease(product);
    IOObjectRelease(nub);
}

} // namespace
