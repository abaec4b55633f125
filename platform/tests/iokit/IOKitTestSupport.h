#pragma once
// Shared set-up of the IOKit tests: the simulated bus installed as the USB back-end, a notification
// port in the current run loop's default mode, and notifications that record what they are told.
#include <IOKit/IOKitLib.h>
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/SimKessa.h>
#include <OrvoTesting/SimKessaFixture.h>

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace iokit_test {

constexpr uint16_t kTestVendor = orvo_test::kSimVendor;

using orvo_test::makeKessa;

inline uint64_t entryIdOf(io_registry_entry_t entry)
{
    uint64_t id = 0;
    EXPECT_EQ(kIOReturnSuccess, IORegistryEntryGetRegistryEntryID(entry, &id));
    return id;
}

inline int64_t numberProperty(io_registry_entry_t entry, const char* key)
{
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    CFTypeRef value = IORegistryEntryCreateCFProperty(entry, name, kCFAllocatorDefault, 0);
    CFRelease(name);
    int64_t number = -1;
    if (value) {
        EXPECT_EQ(CFNumberGetTypeID(), CFGetTypeID(value));
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &number);
        CFRelease(value);
    }
    return number;
}

// A matching dictionary for USB devices with the given ids (0: not in the dictionary).
inline CFMutableDictionaryRef usbMatching(uint16_t vendorId = 0, uint16_t productId = 0)
{
    CFMutableDictionaryRef matching = IOServiceMatching("IOUSBDevice");
    const std::pair<const char*, SInt32> ids[] = {{"idVendor", vendorId}, {"idProduct", productId}};
    for (const auto& [key, id] : ids) {
        if (id == 0)
            continue;
        CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
        CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &id);
        CFDictionarySetValue(matching, name, number);
        CFRelease(number);
        CFRelease(name);
    }
    return matching;
}

// One matching notification that drains its iterator on each callback and records the entry ids
// and product ids of the services it yields.
struct Watch {
    io_iterator_t iterator = IO_OBJECT_NULL;
    int callbacks = 0;
    std::vector<uint64_t> entryIds;
    std::vector<int64_t> productIds;

    static void callback(void* refCon, io_iterator_t iterator)
    {
        auto* watch = static_cast<Watch*>(refCon);
        EXPECT_EQ(watch->iterator, iterator);
        ++watch->callbacks;
        watch->drain();
    }
    void drain()
    {
        while (io_object_t service = IOIteratorNext(iterator)) {
            entryIds.push_back(entryIdOf(service));
            productIds.push_back(numberProperty(service, "idProduct"));
            IOObjectRelease(service);
        }
    }
};

class IOKitFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto bus = std::make_unique<orvo::platform::usb::SimBus>();
        m_bus = bus.get();
        ASSERT_EQ(kIOReturnSuccess, orvo::platform::usb::installBackend(std::move(bus)));
        m_port = IONotificationPortCreate(kIOMasterPortDefault);
        ASSERT_NE(nullptr, m_port);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(m_port),
                           kCFRunLoopDefaultMode);
    }
    void TearDown() override
    {
        for (io_iterator_t iterator : m_iterators)
            IOObjectRelease(iterator);
        IONotificationPortDestroy(m_port);
        orvo::platform::usb::installBackend(nullptr);
    }

    // Registers `watch` and drains its iterator once, as clients do to arm it.
    void watch(Watch& watch, const char* type, CFDictionaryRef matching = usbMatching())
    {
        ASSERT_EQ(kIOReturnSuccess, IOServiceAddMatchingNotification(m_port, type, matching, &Watch::callback,
                                                                     &watch, &watch.iterator));
        watch.drain();
        m_iterators.push_back(watch.iterator);
    }

    static void runDefaultMode() { _CFRunLoopRunUntilIdle(kCFRunLoopDefaultMode); }
    static void runOtherMode() { _CFRunLoopRunUntilIdle(CFSTR("OrvoIOKitTestMode")); }

    // The first service of a new first-match notification for `matching`, with the caller's
    // reference (IO_OBJECT_NULL when none matches).
    io_service_t firstService(CFDictionaryRef matching = usbMatching())
    {
        io_iterator_t iterator = IO_OBJECT_NULL;
        EXPECT_EQ(kIOReturnSuccess,
                  IOServiceAddMatchingNotification(m_port, kIOFirstMatchNotification, matching,
                                                   &Watch::callback, nullptr, &iterator));
        io_service_t service = IOIteratorNext(iterator);
        IOObjectRelease(iterator);
        return service;
    }

    orvo::platform::usb::SimBus* m_bus = nullptr;
    IONotificationPortRef m_port = nullptr;
    // The watches live in the test bodies; only their iterators outlive them until TearDown.
    std::vector<io_iterator_t> m_iterators;
};

} // namespace iokit_test
