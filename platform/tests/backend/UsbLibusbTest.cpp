// The libusb back-end as far as a machine without USB devices shows it: start, list, stop, the
// registry on top and the error mapping.
#include <OrvoPlatform/LibusbBackend.h>

#include <IOKit/IOKitLib.h>
#include <IOKit/usb/USB.h>
#include <OrvoTesting/ThreadStartFailure.h>

#include <libusb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orvo::platform::usb;

// The table splits results by sign. Zero and positive values, which libusb uses for byte counts,
// become success. A negative code without a mapping of its own, such as -1234, falls back to
// kIOReturnError, so an unknown failure never passes for success.
TEST(UsbLibusb, MapsLibusbErrorsToIOReturn)
{
    const struct {
        int libusb;
        IOReturn expected;
    } cases[] = {
        {LIBUSB_SUCCESS, kIOReturnSuccess},
        {18, kIOReturnSuccess}, // a byte count
        {LIBUSB_ERROR_PIPE, static_cast<IOReturn>(0xE000404Fu)},
        {LIBUSB_ERROR_NO_DEVICE, static_cast<IOReturn>(0xE00002C0u)},
        {LIBUSB_ERROR_ACCESS, static_cast<IOReturn>(0xE00002C1u)},
        {LIBUSB_ERROR_TIMEOUT, static_cast<IOReturn>(0xE00002D6u)},
        {LIBUSB_ERROR_IO, kIOReturnIOError},
        {LIBUSB_ERROR_INVALID_PARAM, kIOReturnBadArgument},
        {LIBUSB_ERROR_NOT_FOUND, kIOReturnNotFound},
        {LIBUSB_ERROR_BUSY, kIOReturnBusy},
        {LIBUSB_ERROR_OVERFLOW, kIOReturnOverrun},
        {LIBUSB_ERROR_INTERRUPTED, kIOReturnAborted},
        {LIBUSB_ERROR_NO_MEM, kIOReturnNoMemory},
        {LIBUSB_ERROR_NOT_SUPPORTED, kIOReturnUnsupported},
        {LIBUSB_ERROR_OTHER, kIOReturnError},
        {-1234, kIOReturnError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ioReturnFromLibusb(c.libusb)) << c.libusb;
}

// An empty result means waiting without a limit. Without hot-plug the bound is 2000 ms less the
// time since the last listing, and it stops at zero however late the listing is: both 2 s and 7 s
// give 0.
TEST(UsbLibusb, EventThreadSleepsUntilAnEventOrTheNextListing)
{
    using namespace std::chrono;
    // The 1'500'100 us row fixes the rounding: 499.9 ms remain and 500 is expected. Rounded down,
    // the wait would end just before the listing is due and the thread would have to wait again.
    const struct {
        bool hotplug;
        steady_clock::duration sinceListing;
        std::optional<milliseconds> expected;
    } cases[] = {
        {true, seconds(0), std::nullopt}, // idle with hot-plug: no wake-up of its own
        {true, hours(5), std::nullopt},
        {false, seconds(0), milliseconds(2000)}, // polling: until the next listing
        {false, microseconds(1'500'100), milliseconds(500)},
        {false, seconds(2), milliseconds(0)},
        {false, seconds(7), milliseconds(0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, eventWaitBound(c.hotplug, c.sinceListing))
            << c.hotplug << " " << duration_cast<microseconds>(c.sinceListing).count();
}

class RecordedEvents final : public DeviceEvents {
public:
    // The back-end has an event thread, so a report may come in while the test reads. Both vectors
    // are therefore guarded by the one mutex, which the test also takes for reading.
    void deviceArrived(const DeviceDescription& device) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        arrived.push_back(device.id);
    }
    void deviceRemoved(DeviceId id) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        removed.push_back(id);
    }

    std::mutex mutex;
    std::vector<DeviceId> arrived;
    std::vector<DeviceId> removed;
};

TEST(UsbLibusb, StartsListsAndStops)
{
    LibusbBackend backend;
    RecordedEvents events;
    const IOReturn started = backend.start(events);
    if (started != kIOReturnSuccess) {
        // No USB at all on this machine: stop is still safe.
        backend.stop();
        GTEST_SKIP() << "libusb cannot start here (0x" << std::hex << static_cast<unsigned>(started) << ")";
    }
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        // Neighbours are compared, so a machine with no device or just one passes too. Strictly
        // rising ids also rule out a repeated one.
        for (size_t i = 1; i < events.arrived.size(); ++i)
            EXPECT_LT(events.arrived[i - 1], events.arrived[i]) << "fresh ids for the devices present";
    }
    // Starts at a value other than zero, so that the check below proves the failed call resets the
    // count.
    uint32_t done = 5;
    SetupPacket setup;
    EXPECT_EQ(kIOReturnNoDevice, backend.controlTransfer(999'999, setup, nullptr, 1000, done));
    EXPECT_EQ(0u, done);
    // Neither closing an unknown id nor the second stop returns anything to check; the test only
    // needs them to come back.
    backend.close(999'999);
    backend.stop();
    backend.stop();
}

// Without an event thread the back-end does not start, and reports no device; once threads start
// again it starts as one that never met the failure does on this machine.
TEST(UsbLibusb, AStartWithoutAnEventThreadFailsWithNothingReported)
{
    // Holds whatever a plain start gives on this machine, success or an error, so the last
    // comparison works with and without USB.
    IOReturn fresh = kIOReturnError;
    {
        LibusbBackend backend;
        RecordedEvents events;
        fresh = backend.start(events);
        backend.stop();
    }
    LibusbBackend backend;
    RecordedEvents events;
    {
        // Thread starts fail only within this block, so the second start below runs under normal
        // conditions.
        orvo_test::ScopedThreadStartFailure noThreads;
        EXPECT_EQ(kIOReturnNoResources, backend.start(events));
    }
    // Read without the mutex, as no event thread was started that could report.
    EXPECT_TRUE(events.arrived.empty());
    backend.stop();
    EXPECT_EQ(fresh, backend.start(events)) << "as a back-end that never met the failure";
    backend.stop();
}

TEST(UsbLibusb, RunsUnderTheRegistry)
{
    // The registry takes over the back-end and returns the result of its start. The back-end stays
    // installed even when that start failed, which the next checks rely on.
    const IOReturn started = installBackend(std::make_unique<LibusbBackend>());
    ASSERT_NE(nullptr, installedBackend());
    EXPECT_STREQ("libusb", installedBackend()->name());
    IONotificationPortRef port = IONotificationPortCreate(kIOMasterPortDefault);
    io_iterator_t iterator = IO_OBJECT_NULL;
    // Registering must succeed whether or not the back-end started; without devices the iterator
    // is just empty.
    EXPECT_EQ(kIOReturnSuccess, IOServiceAddMatchingNotification(
                                    port, kIOFirstMatchNotification, IOServiceMatching(kIOUSBDeviceClassName),
                                    [](void*, io_iterator_t) {}, nullptr, &iterator));
    int present = 0;
    // Each object taken from the iterator carries a reference of its own, so it is released inside
    // the loop.
    while (io_object_t service = IOIteratorNext(iterator)) {
        io_name_t className;
        EXPECT_EQ(kIOReturnSuccess, IOObjectGetClass(service, className));
        EXPECT_STREQ("IOUSBDevice", className);
        IOObjectRelease(service);
        ++present;
    }
    if (started != kIOReturnSuccess) {
        EXPECT_EQ(0, present) << "a back-end that cannot start has no devices";
    }
    IOObjectRelease(iterator);
    IONotificationPortDestroy(port);
    EXPECT_EQ(kIOReturnSuccess, installBackend(nullptr)) << "stops and joins the event thread";
    EXPECT_EQ(nullptr, installedBackend());
}

} // namespace
