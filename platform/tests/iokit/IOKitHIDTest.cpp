// HID device objects over the simulated bus's scripted HID devices: identity from the registry,
// report transfers, input reports on the run loop the device is scheduled on, and a reader thread
// with a run loop of its own that is started and stopped in a tight loop.
#include "iokit/IOKitTestSupport.h"

#include <IOKit/hid/IOHIDLib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

using iokit_test::IOKitFixture;
using namespace orvo::platform::usb;

constexpr uint16_t kHidProduct = 0x3000;

// The caller owns the string and has to release it.
CFStringRef key(const char* name)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
}

// Gives -1 for a null value or one that is not a number, so a missing property fails the
// comparison instead of crashing. None of the expected numbers is -1.
int64_t numberOf(CFTypeRef value)
{
    int64_t number = -1;
    if (value && CFGetTypeID(value) == CFNumberGetTypeID())
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &number);
    return number;
}

// Gives an empty string for a null value or one that is not a string. The text and its terminator
// have to fit in 64 bytes; the longest expected here is "Test Pad".
std::string textOf(CFTypeRef value)
{
    char text[64] = {};
    if (value && CFGetTypeID(value) == CFStringGetTypeID())
        CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof(text), kCFStringEncodingUTF8);
    return text;
}

// Records input reports as the callback sees them.
struct Reports {
    // The bytes are copied, because the report pointer is the buffer registered with the device
    // and the next report overwrites it. The sender is kept only to compare its address and is not
    // retained.
    struct Seen {
        uint32_t reportId;
        std::vector<uint8_t> bytes;
        IOHIDDeviceRef sender;
    };
    std::vector<Seen> seen;

    // Static, so that it fits the C callback type. The Reports object therefore arrives as the
    // context pointer given at registration, and has to live as long as the registration does.
    static void callback(void* context, IOReturn result, void* sender, IOHIDReportType type,
                         uint32_t reportID, uint8_t* report, CFIndex length)
    {
        EXPECT_EQ(kIOReturnSuccess, result);
        EXPECT_EQ(kIOHIDReportTypeInput, type);
        static_cast<Reports*>(context)->seen.push_back(
            {reportID, std::vector<uint8_t>(report, report + length), static_cast<IOHIDDeviceRef>(sender)});
    }
};

// Each test starts with one simulated device that uses unnumbered reports, and with a device
// object that is created but not yet open.
class IOKitHID : public IOKitFixture {
protected:
    void SetUp() override
    {
        IOKitFixture::SetUp();
        plugHid(false);
    }
    void TearDown() override
    {
        // Still null when plugHid stopped at a failed assertion, and CFRelease does not accept
        // null.
        if (m_device)
            CFRelease(m_device);
        IOObjectRelease(m_service);
        IOKitFixture::TearDown();
    }

    // Plugs in a device and points the four members at it. Nothing held from an earlier call is
    // released, so a test that calls this again has to let go of m_device and m_service first.
    // Properties passed in replace the standard set as a whole and are not merged with it.
    void plugHid(bool numbered, std::vector<RegistryProperty> properties = {})
    {
        SimHidConfig config;
        config.properties = properties.empty()
                                ? SimHidDevice::standardProperties(iokit_test::kTestVendor, kHidProduct,
                                                                   0x0102, "Orvo", "Test Pad", "HID0001", 8)
                                : std::move(properties);
        config.numberedReports = numbered;
        m_hid = std::make_shared<SimHidDevice>(config);
        m_id = m_bus->plug(m_hid);
        m_service = firstService(IOServiceMatching(kIOHIDDeviceKey));
        ASSERT_NE(IO_OBJECT_NULL, m_service);
        m_device = IOHIDDeviceCreate(kCFAllocatorDefault, m_service);
        ASSERT_NE(nullptr, m_device);
    }

    std::shared_ptr<SimHidDevice> m_hid;
    DeviceId m_id = 0;
    io_service_t m_service = IO_OBJECT_NULL;
    IOHIDDeviceRef m_device = nullptr;
};

TEST_F(IOKitHID, IdentityComesFromTheRegistry)
{
    // A row with a text is compared as a string and its number is ignored. A null text selects the
    // number.
    const struct {
        const char* key;
        int64_t number;
        const char* text;
    } cases[] = {
        {kIOHIDVendorIDKey, iokit_test::kTestVendor, nullptr},
        {kIOHIDProductIDKey, kHidProduct, nullptr},
        {kIOHIDVersionNumberKey, 0x0102, nullptr},
        {kIOHIDMaxInputReportSizeKey, 8, nullptr},
        {kIOHIDManufacturerKey, -1, "Orvo"},
        {kIOHIDProductKey, -1, "Test Pad"},
        {kIOHIDSerialNumberKey, -1, "HID0001"},
    };
    CFMutableDictionaryRef properties = nullptr;
    ASSERT_EQ(kIOReturnSuccess,
              IORegistryEntryCreateCFProperties(m_service, &properties, kCFAllocatorDefault, 0));
    for (const auto& c : cases) {
        CFStringRef name = key(c.key);
        // Both lookups return borrowed references, so only the name is released in the loop. The
        // dictionary itself is a copy the test owns and is released after the last lookup.
        CFTypeRef fromDevice = IOHIDDeviceGetProperty(m_device, name);
        CFTypeRef fromRegistry = CFDictionaryGetValue(properties, name);
        if (c.text) {
            EXPECT_EQ(c.text, textOf(fromDevice)) << c.key;
            EXPECT_EQ(c.text, textOf(fromRegistry)) << c.key;
        } else {
            EXPECT_EQ(c.number, numberOf(fromDevice)) << c.key;
            EXPECT_EQ(c.number, numberOf(fromRegistry)) << c.key;
        }
        CFRelease(name);
    }
    CFRelease(properties);
    // A property the device does not have comes back as null, not as a default value.
    CFStringRef missing = key("LocationID");
    EXPECT_EQ(nullptr, IOHIDDeviceGetProperty(m_device, missing));
    CFRelease(missing);
    EXPECT_EQ(m_service, IOHIDDeviceGetService(m_device));

    // Matching on a HID property; a USB device service makes no HID device.
    CFMutableDictionaryRef matching = IOServiceMatching(kIOHIDDeviceKey);
    // CFNumberCreate reads four bytes from the address for this type. Passing the address of the
    // two-byte constant would read past its end.
    const SInt32 product = kHidProduct;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &product);
    CFStringRef productKey = key(kIOHIDProductIDKey);
    // The dictionary retains the key and the value, so both can be released straight after.
    CFDictionarySetValue(matching, productKey, number);
    CFRelease(productKey);
    CFRelease(number);
    io_service_t matched = firstService(matching);
    EXPECT_EQ(m_service, matched);
    // The lookup returned a reference of its own, released in addition to the one m_service holds.
    IOObjectRelease(matched);
    m_bus->plug(iokit_test::makeKessa());
    io_service_t usb = firstService();
    EXPECT_EQ(nullptr, IOHIDDeviceCreate(kCFAllocatorDefault, usb));
    IOObjectRelease(usb);
}

TEST_F(IOKitHID, ReportTransfers)
{
    uint8_t report[4] = {};
    // The length goes in as the capacity of the buffer and comes out as the bytes received, 0
    // after a failure. That is why it is set again before the calls that follow.
    CFIndex length = sizeof(report);
    EXPECT_EQ(kIOReturnNotOpen, IOHIDDeviceGetReport(m_device, kIOHIDReportTypeFeature, 3, report, &length));
    EXPECT_EQ(0, length);
    ASSERT_EQ(kIOReturnSuccess, IOHIDDeviceOpen(m_device, kIOHIDOptionsTypeNone));
    EXPECT_EQ(1, m_hid->openCount());

    // The first byte is the report's id and counts towards the length: {3, 0x11, 0x22} comes back
    // as 3 bytes with 0x22 at index 2.
    m_hid->setReport(HidReportType::Feature, 3, {3, 0x11, 0x22});
    length = sizeof(report);
    EXPECT_EQ(kIOReturnSuccess, IOHIDDeviceGetReport(m_device, kIOHIDReportTypeFeature, 3, report, &length));
    EXPECT_EQ(3, length);
    EXPECT_EQ(0x22, report[2]);
    length = 2;
    EXPECT_EQ(kIOReturnSuccess, IOHIDDeviceGetReport(m_device, kIOHIDReportTypeFeature, 3, report, &length));
    EXPECT_EQ(2, length) << "cut to the caller's buffer";
    length = sizeof(report);
    // Only the feature report 3 was set. The same id asked for as an input report is unknown to
    // the device, which stalls.
    EXPECT_EQ(kIOUSBPipeStalled, IOHIDDeviceGetReport(m_device, kIOHIDReportTypeInput, 3, report, &length));
    EXPECT_EQ(0, length);

    const uint8_t output[] = {0, 7, 8};
    // Starts at the second byte with length 2, so the device receives {7, 8} without the leading
    // 0.
    EXPECT_EQ(kIOReturnSuccess, IOHIDDeviceSetReport(m_device, kIOHIDReportTypeOutput, 0, output + 1, 2));
    m_bus->injectFault(m_id, SimFault::failReport(kIOReturnNotResponding));
    EXPECT_EQ(kIOReturnNotResponding, IOHIDDeviceSetReport(m_device, kIOHIDReportTypeFeature, 0, output, 3));
    // A null buffer with a length, and below it a null length pointer, are refused as bad
    // arguments.
    EXPECT_EQ(kIOReturnBadArgument, IOHIDDeviceSetReport(m_device, kIOHIDReportTypeOutput, 0, nullptr, 2));
    EXPECT_EQ(kIOReturnBadArgument,
              IOHIDDeviceGetReport(m_device, kIOHIDReportTypeInput, 0, report, nullptr));
    // Of the three set calls only the first is recorded; neither the one that met the fault nor
    // the one with the null buffer adds an entry.
    const std::vector<SimHidDevice::SentReport> sent = m_hid->sentReports();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(HidReportType::Output, sent[0].type);
    EXPECT_EQ((std::vector<uint8_t>{7, 8}), sent[0].bytes);

    EXPECT_EQ(kIOReturnSuccess, IOHIDDeviceClose(m_device, kIOHIDOptionsTypeNone));
    // A second close is reported as an error, and the open count stays at 0.
    EXPECT_EQ(kIOReturnNotOpen, IOHIDDeviceClose(m_device, kIOHIDOptionsTypeNone));
    EXPECT_EQ(0, m_hid->openCount());
    m_bus->injectFault(m_id, SimFault::failOpen(kIOReturnExclusiveAccess));
    EXPECT_EQ(kIOReturnExclusiveAccess, IOHIDDeviceOpen(m_device, kIOHIDOptionsTypeNone));
    m_bus->unplug(m_id);
    // Once the device is unplugged, opening reports that it is gone, although the device object
    // still exists.
    EXPECT_EQ(kIOReturnNoDevice, IOHIDDeviceOpen(m_device, kIOHIDOptionsTypeNone));
}

TEST_F(IOKitHID, InputReportsArriveOnTheScheduledRunLoop)
{
    Reports reports;
    uint8_t buffer[8] = {};
    ASSERT_EQ(kIOReturnSuccess, IOHIDDeviceOpen(m_device, kIOHIDOptionsTypeNone));
    // The device writes into this buffer and calls back with this context, both locals of the
    // test. They have to outlive the scheduling, so the test ends by unscheduling.
    IOHIDDeviceRegisterInputReportCallback(m_device, buffer, sizeof(buffer), &Reports::callback, &reports);
    // A callback is registered but there is no run loop to deliver on. The report is not kept for
    // later either: scheduling below does not bring it back.
    m_bus->sendInputReport(m_id, {1, 2});
    runDefaultMode();
    EXPECT_TRUE(reports.seen.empty()) << "dropped while not scheduled";

    IOHIDDeviceScheduleWithRunLoop(m_device, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
    m_bus->sendInputReport(m_id, {1, 2, 3, 4, 5, 6, 7, 8});
    m_bus->sendInputReport(m_id, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}); // longer than the buffer
    EXPECT_TRUE(reports.seen.empty()) << "only the run loop calls back";
    runOtherMode();
    EXPECT_TRUE(reports.seen.empty()) << "not in a mode it was not scheduled in";
    runDefaultMode();
    ASSERT_EQ(2u, reports.seen.size());
    EXPECT_EQ(0u, reports.seen[0].reportId);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), reports.seen[0].bytes);
    EXPECT_EQ(m_device, reports.seen[0].sender);
    // Ten bytes were sent for an 8-byte buffer, and the callback gets the 8 that fit.
    EXPECT_EQ(8u, reports.seen[1].bytes.size());

    // The first report comes while the device is open but unscheduled, the second while it is
    // scheduled but closed. Neither may be queued, so the count stays at 2 even after the run loop
    // has run.
    IOHIDDeviceUnscheduleFromRunLoop(m_device, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
    m_bus->sendInputReport(m_id, {1});
    IOHIDDeviceScheduleWithRunLoop(m_device, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
    IOHIDDeviceClose(m_device, kIOHIDOptionsTypeNone);
    m_bus->sendInputReport(m_id, {2});
    runDefaultMode();
    EXPECT_EQ(2u, reports.seen.size()) << "dropped while unscheduled and while closed";
    IOHIDDeviceUnscheduleFromRunLoop(m_device, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
}

TEST_F(IOKitHID, NumberedReportsCarryTheirIdInTheFirstByte)
{
    // Lets go of the unnumbered device from SetUp before plugHid overwrites the members. m_device
    // is cleared so that TearDown does not release it twice should plugHid fail part way.
    CFRelease(m_device);
    m_device = nullptr;
    IOObjectRelease(m_service);
    m_bus->unplug(m_id);
    plugHid(true);
    Reports reports;
    uint8_t buffer[9] = {};
    ASSERT_EQ(kIOReturnSuccess, IOHIDDeviceOpen(m_device, kIOHIDOptionsTypeNone));
    IOHIDDeviceScheduleWithRunLoop(m_device, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
    IOHIDDeviceRegisterInputReportCallback(m_device, buffer, sizeof(buffer), &Reports::callback, &reports);
    m_bus->sendInputReport(m_id, {5, 0xAA, 0xBB});
    runDefaultMode();
    ASSERT_EQ(1u, reports.seen.size());
    // The id is given twice, as the callback's argument and as byte 0 of the report. The bytes are
    // passed on with the id still in place.
    EXPECT_EQ(5u, reports.seen[0].reportId);
    EXPECT_EQ((std::vector<uint8_t>{5, 0xAA, 0xBB}), reports.seen[0].bytes);
    IOHIDDeviceUnscheduleFromRunLoop(m_device, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
}

// A reader thread as the device library runs one: it schedules the device on its own run loop,
// reports that it runs, then runs the loop until it is stopped. Stopping unschedules the device,
// ends the callbacks, stops the loop and joins the thread. The loop is retained while it is kept:
// once unscheduled, the run may end (its mode is empty) and the thread with it, which releases the
// thread's loop before the stop reaches it.
class Reader {
public:
    // Free goes straight on to run its loop. HeldBeforeRun waits after scheduling until stop()
    // lets it go, which makes the stop reach the loop before its run begins.
    enum class Start { Free, HeldBeforeRun };

    // The thread starts in the body, when all the members it uses are initialized. The constructor
    // returns only after run() has set m_running, so m_loop is valid and the device scheduled by
    // the time stop() can be called.
    Reader(IOHIDDeviceRef device, Start start) : m_device(device), m_held(start == Start::HeldBeforeRun)
    {
        m_thread = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_running; });
    }

    // Has to be called exactly once before the Reader is destroyed: destroying a thread that is
    // still joinable ends the program, and a second join throws.
    void stop()
    {
        IOHIDDeviceUnscheduleFromRunLoop(m_device, m_loop, kCFRunLoopDefaultMode);
        IOHIDDeviceRegisterInputReportCallback(m_device, nullptr, 0, nullptr, nullptr);
        CFRunLoopStop(m_loop);
        {
            // The flag changes under the mutex so that the reader cannot test it, miss the
            // notification and then wait for good.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held = false; // a held reader reaches its run only now, after the stop
        }
        m_changed.notify_all();
        m_thread.join();
        // Balances the retain in run(). It comes after the join, when the thread has finished with
        // the loop.
        CFRelease(m_loop);
    }

    // Atomic because the reader thread counts up while the test's thread polls it.
    std::atomic<int> reports{0};

private:
    static void onReport(void* context, IOReturn, void*, IOHIDReportType, uint32_t, uint8_t*, CFIndex)
    {
        ++static_cast<Reader*>(context)->reports;
    }

    void run()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Only the thread itself can ask for its current run loop, so it is fetched here and
            // shared through m_loop. CFRetain returns a const void pointer, hence the two casts.
            m_loop = static_cast<CFRunLoopRef>(const_cast<void*>(CFRetain(CFRunLoopGetCurrent())));
            IOHIDDeviceScheduleWithRunLoop(m_device, m_loop, kCFRunLoopDefaultMode);
            IOHIDDeviceRegisterInputReportCallback(m_device, m_buffer, sizeof(m_buffer), &Reader::onReport,
                                                   this);
            m_running = true;
            m_changed.notify_all();
            // Waiting releases the mutex, which lets the constructor see m_running even when the
            // reader is held. With Start::Free the condition is already true and the wait returns
            // at once.
            m_changed.wait(lock, [this] { return !m_held; });
        }
        // Runs outside the locked block, because stop() needs the mutex while the loop may still
        // be running.
        CFRunLoopRun();
    }

    // Not retained: the caller keeps the device alive until stop() has returned.
    IOHIDDeviceRef m_device;
    bool m_held;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_running = false;
    CFRunLoopRef m_loop = nullptr;
    // Registered with the device together with this object's address, so the Reader has to stay
    // where it is until stop() clears the registration.
    uint8_t m_buffer[8] = {};
    std::thread m_thread;
};

TEST_F(IOKitHID, ReaderThreadStartsAndStopsInATightLoop)
{
    // Every third round stops the reader before it runs its loop: the run must end at once.
    for (int round = 0; round < 300; ++round) {
        // Each round has a device object of its own on the shared service. The one from SetUp is
        // not opened here, so the open count has to be back at 0 in the end.
        IOHIDDeviceRef device = IOHIDDeviceCreate(kCFAllocatorDefault, m_service);
        ASSERT_NE(nullptr, device);
        ASSERT_EQ(kIOReturnSuccess, IOHIDDeviceOpen(device, kIOHIDOptionsTypeNone));
        // The 300 rounds split evenly: remainder 0 stops right after the start, 1 waits for a
        // report first, and 2 stops a held reader.
        Reader reader(device, round % 3 == 2 ? Reader::Start::HeldBeforeRun : Reader::Start::Free);
        if (round % 3 == 1) {
            m_bus->sendInputReport(m_id, {1, 2, 3});
            // Ends only because the reader in this round is free to run its loop. A held reader
            // would get no callback, and this would spin forever.
            while (reader.reports.load() == 0)
                std::this_thread::yield();
        }
        // The reader is stopped before the device is closed and released, so its thread no longer
        // uses the device by then.
        reader.stop();
        EXPECT_EQ(kIOReturnSuccess, IOHIDDeviceClose(device, kIOHIDOptionsTypeNone));
        CFRelease(device);
    }
    EXPECT_EQ(0, m_hid->openCount());
}

} // namespace
