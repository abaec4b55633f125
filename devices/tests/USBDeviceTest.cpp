// USBDevice: connect and the descriptor reads, control transfers, the device's lock and status
// texts.
#include "Dax2TestSupport.h"
#include "macOS/USBDeviceOSImpl.h"

#include <Dax2/Logging.h>
#include <Dax2/USBDevice.h>

#include <CoreFoundation/CFPlugInCOM.h>

#include <chrono>
#include <future>
#include <mutex>

namespace {

using namespace dax2_test;
using Orvo::Dax2::USBDevice;
using Orvo::Dax2::USBDeviceOSHandle;

class USBDeviceOnBus : public BusFixture {
protected:
    // Plugs `device` in and answers its service.
    uint32_t plugAndFind(std::shared_ptr<orvo::platform::usb::SimDevice> device)
    {
        m_bus->plug(std::move(device));
        const std::vector<uint32_t> services = presentServices();
        EXPECT_EQ(1u, services.size());
        return services.empty() ? 0 : services.back();
    }
};

TEST_F(USBDeviceOnBus, ConnectReadsIdentityAndStrings)
{
    SimKessaConfig config;
    config.vendorId = kVendor;
    config.releaseNumber = 0x0123;
    config.serialNumber = "SN-42";
    const uint32_t service = plugAndFind(std::make_shared<SimKessa>(config));

    USBDevice device;
    ASSERT_TRUE(device.connect(USBDeviceOSHandle{service}));
    EXPECT_TRUE(device.isConnected());
    EXPECT_EQ(service, device.getService());
    const Orvo::Dax2::USBDeviceInfo& info = device.getDeviceInfo();
    EXPECT_EQ(kVendor, info.vendorId);
    EXPECT_EQ(kProduct, info.productId);
    EXPECT_EQ(0x0123, info.releaseNumber);
    EXPECT_EQ("Orvo", info.manufacturer);
    EXPECT_EQ("Kessa", info.product);
    EXPECT_EQ("SN-42", info.serialNumber);
    // The device descriptor (256 bytes asked), then strings 1 to 3 with language 0 (512 bytes).
    EXPECT_EQ((std::vector<std::string>{"80 06 00 01 00 00 00 01", "80 06 01 03 00 00 00 02",
                                        "80 06 02 03 00 00 00 02", "80 06 03 03 00 00 00 02"}),
              setupTexts());

    device.disconnect();
    EXPECT_FALSE(device.isConnected());
    EXPECT_EQ(0u, device.getService());
    EXPECT_EQ("SN-42", device.getDeviceInfo().serialNumber); // kept after disconnect
}

// How a manufacturer string descriptor (string 1) is read, answered as `bytes`.
struct StringCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string expected;
};

TEST_F(USBDeviceOnBus, StringDescriptorAnswers)
{
    const StringCase cases[] = {
        {"plain", {8, 3, 'K', 0, 'e', 0, 's', 0}, "Kes"},
        {"odd length drops the last byte", {7, 3, 'A', 0, 'B', 0, 'C'}, "AB"},
        {"length 2 is empty", {2, 3}, ""},
        {"length 3 is empty", {3, 3, 'A'}, ""},
        {"length below 2 fails", {1, 3, 'A', 0}, ""},
        {"other descriptor type fails", {6, 4, 'A', 0, 'B', 0}, ""},
        {"empty answer fails", {}, ""},
        {"one byte fails", {8}, ""},
        {"length beyond the bytes that arrived", {40, 3, 'A', 0, 'B', 0}, "AB"},
        {"non-ASCII", {4, 3, 0xE9, 0x00}, "\xC3\xA9"},
        {"surrogate pair", {6, 3, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {"lone low surrogate is skipped", {8, 3, 'A', 0, 0x00, 0xDC, 'B', 0}, "AB"},
        {"lone high surrogate at the end is skipped", {6, 3, 'A', 0, 0x00, 0xD8}, "A"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripted = std::make_shared<ScriptedDevice>(
            kVendor, kProduct, [&c](const SetupPacket& setup, uint8_t* data, uint32_t& done) {
                if (setup.wValue == 0x0100)
                    return answer(deviceDescriptor(kVendor, kProduct, 1, 0, 0), setup, data, done);
                if (setup.wValue == 0x0301)
                    return answer(c.bytes, setup, data, done);
                return kIOUSBPipeStalled;
            });
        const DeviceId id = m_bus->plug(scripted);
        const std::vector<uint32_t> services = presentServices();
        ASSERT_FALSE(services.empty());
        m_bus->clearTransferLog();

        USBDevice device;
        ASSERT_TRUE(device.connect(USBDeviceOSHandle{services.back()}));
        EXPECT_EQ(c.expected, device.getDeviceInfo().manufacturer);
        // Strings of index 0 are not asked for.
        EXPECT_EQ(2u, m_bus->transferLog().size());
        device.disconnect();
        m_bus->unplug(id);
        runUntilIdle();
    }
}

TEST_F(USBDeviceOnBus, StringReadsUseOnlyTheBytesThatArrived)
{
    const DeviceId id = m_bus->plug(makeKessa());
    const uint32_t service = presentServices().back();
    // The device writes its whole answer; the host is told that fewer bytes arrived.
    m_bus->injectFault(id, SimFault::shortRead(255)); // the device descriptor, whole
    m_bus->injectFault(id, SimFault::shortRead(6));   // "Orvo": its length byte, type and "Or"
    m_bus->injectFault(id, SimFault::shortRead(1));   // "Kessa": its length byte only
    USBDevice device;
    ASSERT_TRUE(device.connect(USBDeviceOSHandle{service}));
    EXPECT_EQ("Or", device.getDeviceInfo().manufacturer);
    EXPECT_EQ("", device.getDeviceInfo().product);
    EXPECT_EQ("SIM00001", device.getDeviceInfo().serialNumber);
    device.disconnect();
}

TEST_F(USBDeviceOnBus, FailedDeviceDescriptorReadKeepsTheConnection)
{
    const std::pair<const char*, std::function<void(DeviceId)>> failures[] = {
        {"stall", [this](DeviceId id) { m_bus->injectFault(id, SimFault::stall()); }},
        {"short answer", [this](DeviceId id) { m_bus->injectFault(id, SimFault::shortRead(17)); }},
        {"empty answer", [this](DeviceId id) { m_bus->injectFault(id, SimFault::shortRead(0)); }},
    };
    for (const auto& [name, inject] : failures) {
        SCOPED_TRACE(name);
        const DeviceId id = m_bus->plug(makeKessa());
        const uint32_t service = presentServices().back();

        USBDevice device;
        // A first connect reads the strings, which must not carry over into the next one.
        ASSERT_TRUE(device.connect(USBDeviceOSHandle{service}));
        ASSERT_EQ("SIM00001", device.getDeviceInfo().serialNumber);
        device.disconnect();

        inject(id);
        m_bus->clearTransferLog();
        EXPECT_TRUE(device.connect(USBDeviceOSHandle{service}));
        EXPECT_TRUE(device.isConnected());
        const Orvo::Dax2::USBDeviceInfo& info = device.getDeviceInfo();
        EXPECT_EQ(kProduct, info.productId); // the identity comes from the device interface
        EXPECT_EQ("", info.manufacturer);    // no strings from a device whose descriptor failed
        EXPECT_EQ("", info.serialNumber);
        EXPECT_EQ(1u, m_bus->transferLog().size());
        device.disconnect();
        m_bus->unplug(id);
        runUntilIdle();
    }
}

std::vector<std::string> g_printedLines;

// A device that leaves in the middle of the descriptor read is told once, in a line for whoever runs
// the program, through the library's line writer.
TEST_F(USBDeviceOnBus, DeviceThatLeavesDuringTheDescriptorReadIsToldOnce)
{
    namespace Logging = Orvo::Dax2::Logging;
    g_printedLines.clear();
    const Logging::LineWriter previous =
        Logging::setLineWriter([](const char* line) { g_printedLines.emplace_back(line); });
    const DeviceId id = m_bus->plug(makeKessa());
    const uint32_t service = presentServices().back();
    m_bus->injectFault(id, SimFault::unplugDuringTransfer());

    USBDevice device;
    device.connect(USBDeviceOSHandle{service});
    device.disconnect();
    runUntilIdle();
    EXPECT_FALSE(device.connect(USBDeviceOSHandle{service})) << "the device is gone";
    Logging::setLineWriter(previous);

    const std::vector<std::string> expected = {
        "getDeviceDescriptor() failed with status 0xe00002c0 (no such device)\n"};
    EXPECT_EQ(expected, g_printedLines);
}

TEST_F(USBDeviceOnBus, DeviceTheSystemRefusesDoesNotConnect)
{
    const DeviceId id = m_bus->plug(makeKessa());
    const uint32_t service = presentServices().back();
    USBDevice device;
    ASSERT_TRUE(device.connect(USBDeviceOSHandle{service}));
    device.disconnect();

    m_bus->injectFault(id, SimFault::failOpen(kIOReturnNotPrivileged));
    EXPECT_FALSE(device.connect(USBDeviceOSHandle{service}));
    EXPECT_FALSE(device.isConnected());
    EXPECT_TRUE(device.isAccessRefused());
    EXPECT_EQ(0u, device.getService());
    EXPECT_EQ("SIM00001", device.getDeviceInfo().serialNumber) << "the last connect's information stays";
    uint8_t byte = 0;
    USBDevice::Request request{0xC0, 0x01, 0, 0x0105, 1, &byte, 0};
    EXPECT_EQ(USBDevice::kStatusNotConnected, device.controlTransfer(request));
    device.disconnect();
    EXPECT_FALSE(device.isAccessRefused());

    // Any other failure to open keeps the connection, as a failed descriptor read does.
    m_bus->injectFault(id, SimFault::failOpen(kIOReturnBusy));
    EXPECT_TRUE(device.connect(USBDeviceOSHandle{service}));
    EXPECT_FALSE(device.isAccessRefused());
    device.disconnect();
}

TEST_F(USBDeviceOnBus, DeviceDescriptorOfLength17FailsTheRead)
{
    const uint32_t service = plugAndFind(std::make_shared<ScriptedDevice>(
        kVendor, kProduct, [](const SetupPacket& setup, uint8_t* data, uint32_t& done) {
            if (setup.wValue == 0x0100)
                return answer(deviceDescriptor(kVendor, kProduct, 1, 2, 3, 17), setup, data, done);
            return answer({4, 3, 'X', 0}, setup, data, done);
        }));
    USBDevice device;
    EXPECT_TRUE(device.connect(USBDeviceOSHandle{service}));
    EXPECT_EQ("", device.getDeviceInfo().manufacturer);
    EXPECT_EQ(1u, m_bus->transferLog().size());
    device.disconnect();
}

TEST_F(USBDeviceOnBus, ConnectFailsWithoutADeviceInterface)
{
    const std::pair<const char*, SimFault> faults[] = {
        {"plug-in refused", SimFault::failPlugIn(kIOReturnNotPrivileged)},
        {"query refused", SimFault::failQuery(E_NOINTERFACE)},
    };
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        const DeviceId id = m_bus->plug(makeKessa());
        const uint32_t service = presentServices().back();
        m_bus->injectFault(id, fault);
        m_bus->clearTransferLog();

        USBDevice device;
        EXPECT_FALSE(device.connect(USBDeviceOSHandle{service}));
        EXPECT_FALSE(device.isConnected());
        EXPECT_EQ(0u, device.getService());
        EXPECT_TRUE(m_bus->transferLog().empty());
        uint8_t byte = 0;
        USBDevice::Request request{0xC0, 0x01, 0, 0x0105, 1, &byte, 77};
        EXPECT_EQ(USBDevice::kStatusNotConnected, device.controlTransfer(request));
        // The next attempt finds the device again.
        EXPECT_TRUE(device.connect(USBDeviceOSHandle{service}));
        device.disconnect();
        m_bus->unplug(id);
        runUntilIdle();
    }
}

TEST_F(USBDeviceOnBus, ControlTransfers)
{
    const DeviceId id = m_bus->plug(makeKessa());
    const uint32_t service = presentServices().back();
    USBDevice device;
    uint8_t byte = 0x5A;
    USBDevice::Request request{0xC0, 0xB3, 0, 2, 1, &byte, 77};

    // Never connected: nothing reaches the bus and the request is untouched.
    EXPECT_EQ(USBDevice::kStatusNotConnected, device.controlTransfer(request));
    EXPECT_EQ(77u, request.wLenDone);
    EXPECT_EQ(0x5A, byte);

    ASSERT_TRUE(device.connect(USBDeviceOSHandle{service}));
    m_bus->clearTransferLog();
    EXPECT_EQ(USBDevice::kStatusSuccess, device.controlTransfer(request));
    EXPECT_EQ(1u, request.wLenDone);
    EXPECT_EQ(2, byte);

    // A failed transfer answers its status and leaves the count as it was.
    request.wLenDone = 77;
    m_bus->injectFault(id, SimFault::stall());
    EXPECT_EQ(static_cast<USBDevice::Status>(kIOUSBPipeStalled), device.controlTransfer(request));
    EXPECT_EQ(77u, request.wLenDone);
    EXPECT_EQ(2u, m_bus->transferLog().size());

    device.disconnect();
    EXPECT_EQ(USBDevice::kStatusNotConnected, device.controlTransfer(request));
    EXPECT_EQ(77u, request.wLenDone);
    EXPECT_EQ(2u, m_bus->transferLog().size());
}

TEST_F(USBDeviceOnBus, TimeOutEndsTheRestOfItsRequestSeries)
{
    const DeviceId id = m_bus->plug(makeKessa());
    USBDevice device;
    ASSERT_TRUE(device.connect(USBDeviceOSHandle{presentServices().back()}));
    uint8_t byte = 0;
    USBDevice::Request request{0xC0, 0xB3, 0, 2, 1, &byte, 0};
    const auto timeout = static_cast<USBDevice::Status>(kIOReturnTimeout);
    const auto notResponding = static_cast<USBDevice::Status>(kIOReturnNotResponding);
    auto reached = [&] {
        const size_t count = m_bus->transferLog().size();
        m_bus->clearTransferLog();
        return count;
    };
    reached();

    // Outside a series every request tries.
    m_bus->injectFault(id, SimFault::failTransfer(kIOReturnTimeout));
    m_bus->injectFault(id, SimFault::failTransfer(kIOReturnTimeout));
    EXPECT_EQ(timeout, device.controlTransfer(request));
    EXPECT_EQ(timeout, device.controlTransfer(request));
    EXPECT_EQ(2u, reached());

    // Inside one, the first time-out ends the series; another failure does not.
    device.beginRequestSeries();
    m_bus->injectFault(id, SimFault::stall());
    m_bus->injectFault(id, SimFault::failTransfer(kIOReturnTimeout));
    EXPECT_EQ(static_cast<USBDevice::Status>(kIOUSBPipeStalled), device.controlTransfer(request));
    EXPECT_EQ(timeout, device.controlTransfer(request));
    EXPECT_EQ(notResponding, device.controlTransfer(request));
    EXPECT_EQ(notResponding, device.controlTransfer(request));
    EXPECT_EQ(2u, reached());
    EXPECT_TRUE(device.isConnected());

    // The next series, and any request after the series, tries again.
    device.beginRequestSeries();
    EXPECT_EQ(USBDevice::kStatusSuccess, device.controlTransfer(request));
    m_bus->injectFault(id, SimFault::failTransfer(kIOReturnTimeout));
    EXPECT_EQ(timeout, device.controlTransfer(request));
    device.endRequestSeries();
    EXPECT_EQ(USBDevice::kStatusSuccess, device.controlTransfer(request));
    EXPECT_EQ(3u, reached());
    device.disconnect();
}

TEST_F(USBDeviceOnBus, NoDriverVersion)
{
    USBDevice device;
    std::string version = "untouched";
    EXPECT_FALSE(device.getDriverVersion(version));
    EXPECT_EQ("untouched", version);
}

// A plain USB device whose lock a test holds as a transfer in progress on another thread would.
class LockableDevice : public USBDevice {
public:
    boost::recursive_mutex& lock() { return m_pOSImpl->mutex(); }
};

// Whether another thread waits on `mutex`, held by this one: glibc marks the lock word of a
// contended mutex 2 before the waiter sleeps on it.
bool hasWaiter(boost::recursive_mutex& mutex)
{
    return __atomic_load_n(&mutex.native_handle()->__data.__lock, __ATOMIC_ACQUIRE) == 2;
}

// A vendor read of one byte from `device`.
std::function<void()> vendorRead(USBDevice& device)
{
    return [&device] {
        uint8_t byte = 0;
        USBDevice::Request request{0xC0, 1, 0, 0, 1, &byte};
        EXPECT_EQ(USBDevice::kStatusSuccess, device.controlTransfer(request));
        EXPECT_EQ(0x5A, byte);
    };
}

// Transfers, request series, disconnect and connect wait while another thread holds the device,
// so that none changes the series' state or releases the device interface under a running request.
TEST_F(USBDeviceOnBus, EachOperationWaitsWhileAnotherThreadHoldsTheDevice)
{
    const uint32_t service = plugAndFind(makeVendorDevice(0x5A));
    LockableDevice device;
    ASSERT_TRUE(device.connect(USBDeviceOSHandle{service}));
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"control transfer", vendorRead(device)},
        {"request series",
         [&] {
             device.beginRequestSeries();
             device.endRequestSeries();
         }},
        {"disconnect", [&] { device.disconnect(); }},
        {"connect", [&] { EXPECT_TRUE(device.connect(USBDeviceOSHandle{service})); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        std::unique_lock<boost::recursive_mutex> held(device.lock());
        std::future<void> done = std::async(std::launch::async, operation);
        // Held until the operation waits on the device's lock, or finishes without it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!hasWaiter(device.lock()) &&
               done.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout &&
               std::chrono::steady_clock::now() < giveUp) {
        }
        const bool waited = hasWaiter(device.lock());
        EXPECT_NE(std::future_status::ready, done.wait_for(std::chrono::seconds(0)))
            << "finished while the device was held";
        EXPECT_TRUE(waited) << "never waited on the device's lock";
        held.unlock();
        done.get();
    }
    EXPECT_TRUE(device.isConnected());
    device.disconnect();
}

// The lock is the device's own: a transfer to another device goes on while one is held.
TEST_F(USBDeviceOnBus, AHeldDeviceDoesNotHoldUpAnother)
{
    m_bus->plug(makeVendorDevice(0x5A));
    m_bus->plug(makeVendorDevice(0x5A));
    const std::vector<uint32_t> services = presentServices();
    ASSERT_EQ(2u, services.size());
    LockableDevice held, other;
    ASSERT_TRUE(held.connect(USBDeviceOSHandle{services[0]}));
    ASSERT_TRUE(other.connect(USBDeviceOSHandle{services[1]}));
    std::unique_lock<boost::recursive_mutex> lock(held.lock());
    std::future<void> done = std::async(std::launch::async, vendorRead(other));
    EXPECT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(30)));
    lock.unlock();
    done.get();
    held.disconnect();
    other.disconnect();
}

TEST(USBDeviceStatus, Texts)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {0x00000000, "success"},
        {0x0BADBABE, "device not connected"},
        {0xE0000001, "kIOReturnInvalid: should never be seen"},
        {0xE00002C0, "no such device"},
        {0xE00002D6, "I/O Timeout"},
        {0xE000400E, "Transaction not sent"},
        {0xE000400F, "Transaction not sent"},
        {0xE000404F, "Pipe has stalled"},
        {0xE0004061, "Pipe ref not recognized"},
        {0xFFFFFFFF, "(Minus One: -1)"},
        // Gaps in the table and other values.
        {0xE00002CB, "unknown"},
        {0xE00002DC, "unknown"},
        {0x00000001, "unknown"},
        {0xE0004000, "unknown"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_STREQ(text, USBDevice::statusAsString(status)) << std::hex << status;
}

} // namespace
