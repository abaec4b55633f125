// The IOKit registry: handles, matching, and notifications delivered from the run loop.
#include "iokit/IOKitTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using iokit_test::IOKitFixture;
using iokit_test::makeKessa;
using iokit_test::usbMatching;
using iokit_test::Watch;
using orvo::platform::usb::DeviceId;

using IOKitRegistry = IOKitFixture;

TEST_F(IOKitRegistry, HandlesCountReferencesAndAreNeverReused)
{
    // The handle dies only when its count reaches zero, whereas the registry entry id belongs to
    // the plugged-in device: it survives the handle and changes only on a new plug.
    const DeviceId device = m_bus->plug(makeKessa());
    io_service_t service = firstService();
    ASSERT_NE(IO_OBJECT_NULL, service);
    io_name_t className;
    ASSERT_EQ(kIOReturnSuccess, IOObjectGetClass(service, className));
    EXPECT_STREQ("IOUSBDevice", className);
    const uint64_t entryId = iokit_test::entryIdOf(service);

    // This second firstService() call hands out a reference of its own. With the first one and the
    // retain below, the count is 1 + 1 + 1 = 3, which the loop of three releases uses up exactly.
    EXPECT_EQ(service, firstService()) << "the same object keeps its handle while it is referenced";
    EXPECT_EQ(kIOReturnSuccess, IOObjectRetain(service));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kIOReturnSuccess, IOObjectRelease(service));
    EXPECT_EQ(kIOReturnBadArgument, IOObjectGetClass(service, className)) << "released to its end";
    EXPECT_EQ(kIOReturnBadArgument, IOObjectRelease(service));
    EXPECT_EQ(kIOReturnBadArgument, IOObjectRetain(service));

    // Nothing holds a reference any more, so the registry has to make a new handle for the device,
    // which is still plugged in. Clients that need a lasting identity must compare entry ids, not
    // handles.
    io_service_t again = firstService();
    EXPECT_NE(service, again) << "a handle released to its end is not handed out again";
    EXPECT_EQ(entryId, iokit_test::entryIdOf(again)) << "same device, same registry entry";
    IOObjectRelease(again);

    // Both plugs use the same makeKessa() description, so a differing id can only come from the
    // plug itself.
    m_bus->unplug(device);
    m_bus->plug(makeKessa());
    io_service_t replugged = firstService();
    EXPECT_NE(entryId, iokit_test::entryIdOf(replugged)) << "a device plugged in again is a new entry";
    IOObjectRelease(replugged);
}

TEST_F(IOKitRegistry, IteratorHandles)
{
    Watch watch;
    // The local variable hides the fixture's method of the same name, hence the explicit this->.
    this->watch(watch, kIOFirstMatchNotification);
    io_name_t className;
    ASSERT_EQ(kIOReturnSuccess, IOObjectGetClass(watch.iterator, className));
    EXPECT_STREQ("IOUserIterator", className);
    EXPECT_TRUE(IOIteratorIsValid(watch.iterator));
    EXPECT_EQ(IO_OBJECT_NULL, IOIteratorNext(watch.iterator));

    // The fixture's m_iterators still lists this handle, so TearDown releases it once more. That
    // relies on a handle never being given to another object.
    io_iterator_t released = watch.iterator;
    IOObjectRelease(released);
    watch.iterator = IO_OBJECT_NULL;
    EXPECT_FALSE(IOIteratorIsValid(released));
    EXPECT_EQ(IO_OBJECT_NULL, IOIteratorNext(released));
    uint64_t id = 0;
    EXPECT_EQ(kIOReturnBadArgument, IORegistryEntryGetRegistryEntryID(released, &id))
        << "an iterator is no entry";
}

TEST_F(IOKitRegistry, MatchesClassAndNumericKeys)
{
    // The two devices differ only in their product id, so the matches below can be told apart by
    // it.
    m_bus->plug(makeKessa({iokit_test::kTestVendor, 2, "SIM00001", 0x1021}));
    m_bus->plug(makeKessa({iokit_test::kTestVendor, 2, "SIM00001", 0x1022}));

    // 0x1021 is 4129 in decimal, so the string names the first device's product id and only its
    // type is wrong. The value must be a CFNumber to match.
    CFMutableDictionaryRef wrongType = usbMatching();
    CFDictionarySetValue(wrongType, CFSTR("idProduct"), CFSTR("4129"));
    // Each dictionary is used for exactly one registration, because registering consumes the
    // reference. A case that reused one would need a retain of its own.
    struct Case {
        const char* what;
        CFDictionaryRef matching;
        std::vector<int64_t> productIds;
    } cases[] = {
        {"class only, in the order of arrival", usbMatching(), {0x1021, 0x1022}},
        {"vendor and product", usbMatching(iokit_test::kTestVendor, 0x1021), {0x1021}},
        {"vendor", usbMatching(iokit_test::kTestVendor), {0x1021, 0x1022}},
        {"another vendor", usbMatching(0x1234, 0x1021), {}},
        {"another class", IOServiceMatching("IOHIDDevice"), {}},
        {"a product id as a string", wrongType, {}},
    };
    // Devices already present are found by the drain inside watch(), without running the loop.
    // Each Watch dies at the end of its pass while its registration lives until TearDown, so the
    // run loop must not run in this test: a callback would write to a dead Watch.
    for (const Case& c : cases) {
        Watch watch;
        this->watch(watch, kIOFirstMatchNotification, c.matching);
        EXPECT_EQ(c.productIds, watch.productIds) << c.what;
    }
}

TEST_F(IOKitRegistry, ServiceProperties)
{
    m_bus->plug(makeKessa());
    io_service_t service = firstService();
    // numberProperty() returns -1 for a missing property, so an absent key cannot pass for one of
    // these values.
    EXPECT_EQ(iokit_test::kTestVendor, iokit_test::numberProperty(service, "idVendor"));
    EXPECT_EQ(0x1021, iokit_test::numberProperty(service, "idProduct"));
    EXPECT_EQ(0x0100, iokit_test::numberProperty(service, "bcdDevice"));
    EXPECT_EQ(nullptr,
              IORegistryEntryCreateCFProperty(service, CFSTR("USB Serial Number"), kCFAllocatorDefault, 0));
    IOObjectRelease(service);
}

TEST_F(IOKitRegistry, ArrivalAndRemovalComeFromTheRunLoopInTheDefaultModeOnly)
{
    // The bus is still empty, so the drains in watch() only arm the two notifications and the
    // counts start from zero.
    Watch arrivals;
    Watch removals;
    watch(arrivals, kIOFirstMatchNotification);
    watch(removals, kIOTerminatedNotification);

    const DeviceId device = m_bus->plug(makeKessa());
    EXPECT_EQ(0, arrivals.callbacks) << "not from inside the back-end's report";
    runOtherMode();
    EXPECT_EQ(0, arrivals.callbacks) << "not while the run loop runs in another mode";
    runDefaultMode();
    ASSERT_EQ(1, arrivals.callbacks);
    ASSERT_EQ(1u, arrivals.entryIds.size());

    m_bus->unplug(device);
    runOtherMode();
    EXPECT_EQ(0, removals.callbacks);
    runDefaultMode();
    EXPECT_EQ(1, removals.callbacks);
    // The terminated service still answers for its entry id after the unplug, which lets a client
    // pair a removal with the earlier arrival.
    EXPECT_EQ(arrivals.entryIds, removals.entryIds);
    EXPECT_EQ(1, arrivals.callbacks);
}

TEST_F(IOKitRegistry, APlugOnAnotherThreadWakesTheWaitingRunLoop)
{
    // The flag is atomic because the run loop's thread sets it while the plugging thread polls it.
    struct Stopper {
        Watch watch;
        std::atomic<bool> arrived{false};
    } stopper;
    // A lambda without captures converts to the plain C callback type, so its state has to travel
    // through refCon. It drains the iterator itself because it takes the place of Watch::callback.
    auto stopOnArrival = [](void* refCon, io_iterator_t) {
        auto* self = static_cast<Stopper*>(refCon);
        self->watch.drain();
        self->arrived = true;
        CFRunLoopStop(CFRunLoopGetCurrent());
    };
    ASSERT_EQ(kIOReturnSuccess,
              IOServiceAddMatchingNotification(m_port, kIOFirstMatchNotification, usbMatching(),
                                               stopOnArrival, &stopper, &stopper.watch.iterator));
    stopper.watch.drain();
    // This registration bypasses the fixture's watch(), so the iterator is added by hand for
    // TearDown to release.
    m_iterators.push_back(stopper.watch.iterator);

    // Taken before the thread starts, since CFRunLoopGetCurrent() called in there would give that
    // thread's own loop.
    CFRunLoopRef mainLoop = CFRunLoopGetCurrent();
    std::thread plugger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the loop go to sleep
        m_bus->plug(makeKessa());
        // Should the wake-up be lost, end the run after a while so that the test fails instead of hanging.
        for (int i = 0; i < 500 && !stopper.arrived; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The polling above lasts about 500 * 10 ms = 5 s at most, after which arrived is still
        // false and the expectation below fails.
        if (!stopper.arrived)
            CFRunLoopStop(mainLoop);
    });
    CFRunLoopRun();
    // The thread uses stopper and mainLoop by reference, so it must end before they go out of
    // scope.
    plugger.join();
    EXPECT_TRUE(stopper.arrived);
    EXPECT_EQ(1u, stopper.watch.entryIds.size());
}

TEST_F(IOKitRegistry, ANotificationWaitsUntilItsIteratorIsDrained)
{
    // The callback counts but leaves the iterator alone, unlike Watch::callback, so the
    // notification stays unarmed after its first delivery.
    struct Lazy {
        io_iterator_t iterator = IO_OBJECT_NULL;
        int callbacks = 0;
    } lazy;
    auto countOnly = [](void* refCon, io_iterator_t) { ++static_cast<Lazy*>(refCon)->callbacks; };
    ASSERT_EQ(kIOReturnSuccess,
              IOServiceAddMatchingNotification(m_port, kIOFirstMatchNotification, usbMatching(), countOnly,
                                               &lazy, &lazy.iterator));
    EXPECT_EQ(IO_OBJECT_NULL, IOIteratorNext(lazy.iterator)); // arms it

    m_bus->plug(makeKessa({iokit_test::kTestVendor, 2, "SIM00001", 0x1021}));
    runDefaultMode();
    m_bus->plug(makeKessa({iokit_test::kTestVendor, 2, "SIM00001", 0x1022}));
    runDefaultMode();
    EXPECT_EQ(1, lazy.callbacks) << "not drained: no further callback";

    // The final null from IOIteratorNext() ends the loop and also arms the notification again.
    // That is why the plug of 0x1023 brings the second callback.
    int yielded = 0;
    while (io_object_t service = IOIteratorNext(lazy.iterator)) {
        ++yielded;
        IOObjectRelease(service);
    }
    EXPECT_EQ(2, yielded) << "later arrivals wait in the iterator";
    m_bus->plug(makeKessa({iokit_test::kTestVendor, 2, "SIM00001", 0x1023}));
    runDefaultMode();
    EXPECT_EQ(2, lazy.callbacks);
    // This iterator was never added to m_iterators, so the test releases it itself.
    IOObjectRelease(lazy.iterator);
}

TEST_F(IOKitRegistry, ReleasingTheIteratorOrDestroyingThePortEndsTheNotification)
{
    Watch released;
    watch(released, kIOFirstMatchNotification);
    IOObjectRelease(released.iterator);
    // The only iterator listed has just been released, so the list is emptied to keep TearDown
    // from releasing it again.
    m_iterators.clear();

    // A second port with its own source in the same mode, so that destroying it leaves the
    // fixture's port working.
    IONotificationPortRef other = IONotificationPortCreate(kIOMasterPortDefault);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(other),
                       kCFRunLoopDefaultMode);
    Watch orphan;
    ASSERT_EQ(kIOReturnSuccess,
              IOServiceAddMatchingNotification(other, kIOFirstMatchNotification, usbMatching(),
                                               &Watch::callback, &orphan, &orphan.iterator));
    orphan.drain();
    IONotificationPortDestroy(other);

    // The plug comes after both endings. Before them, a callback could be legitimate and the zero
    // counts would prove nothing.
    m_bus->plug(makeKessa());
    runDefaultMode();
    EXPECT_EQ(0, released.callbacks);
    EXPECT_EQ(0, orphan.callbacks);
    EXPECT_TRUE(IOIteratorIsValid(orphan.iterator)) << "the iterator stays until it is released";
    IOObjectRelease(orphan.iterator);
}

TEST_F(IOKitRegistry, AddMatchingNotificationConsumesTheDictionary)
{
    CFMutableDictionaryRef matching = usbMatching();
    CFMutableDictionaryRef noClass = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Each registration takes one reference, even when it fails. matching holds 1 + 2 = 3 and goes
    // through two failing calls, noClass holds 1 + 1 = 2 and goes through one, so both must end at
    // 1.
    CFRetain(matching);
    CFRetain(matching);
    CFRetain(noClass);
    io_iterator_t iterator = IO_OBJECT_NULL;
    EXPECT_EQ(kIOReturnUnsupported, IOServiceAddMatchingNotification(m_port, "IOServiceBogus", matching,
                                                                     &Watch::callback, nullptr, &iterator));
    EXPECT_EQ(kIOReturnBadArgument,
              IOServiceAddMatchingNotification(nullptr, kIOFirstMatchNotification, matching, &Watch::callback,
                                               nullptr, &iterator));
    EXPECT_EQ(kIOReturnBadArgument,
              IOServiceAddMatchingNotification(m_port, kIOFirstMatchNotification, noClass, &Watch::callback,
                                               nullptr, &iterator));
    EXPECT_EQ(IO_OBJECT_NULL, iterator);
    EXPECT_EQ(1, CFGetRetainCount(matching));
    EXPECT_EQ(1, CFGetRetainCount(noClass));
    // The successful call takes the last reference to matching, so only noClass is released below.
    // The refcon is null, which Watch::callback would dereference, so no device may arrive while
    // this registration lives.
    EXPECT_EQ(kIOReturnSuccess, IOServiceAddMatchingNotification(m_port, kIOMatchedNotification, matching,
                                                                 &Watch::callback, nullptr, &iterator));
    EXPECT_NE(IO_OBJECT_NULL, iterator);
    IOObjectRelease(iterator);
    CFRelease(noClass);

    // Starts at a value other than the expected one, so the comparison shows that the call wrote
    // its result.
    mach_port_t master = 1;
    EXPECT_EQ(kIOReturnSuccess, IOMasterPort(MACH_PORT_NULL, &master));
    EXPECT_EQ(kIOMasterPortDefault, master);
    EXPECT_EQ(nullptr, IONotificationPortCreate(0x4711));
    EXPECT_EQ(nullptr, IOServiceMatching(nullptr));
}

TEST_F(IOKitRegistry, ReplacingTheBackEndTerminatesItsDevices)
{
    Watch arrivals;
    Watch removals;
    watch(arrivals, kIOFirstMatchNotification);
    watch(removals, kIOTerminatedNotification);
    m_bus->plug(makeKessa());
    runDefaultMode();

    auto next = std::make_unique<orvo::platform::usb::SimBus>();
    // Plugged before the bus is installed, so its arrival has to come from the installation
    // picking up devices already present.
    next->plug(makeKessa({iokit_test::kTestVendor, 2, "SIM00001", 0x1022}));
    // The raw pointer is taken before the move hands over ownership. m_bus must follow the
    // installed bus, because the fixture's helpers and tests plug through it.
    m_bus = next.get();
    ASSERT_EQ(kIOReturnSuccess, orvo::platform::usb::installBackend(std::move(next)));
    EXPECT_EQ(m_bus, orvo::platform::usb::installedBackend());
    runDefaultMode();
    // The old bus's device is reported as removed although nobody unplugged it, and its product id
    // can still be read at that point.
    EXPECT_EQ(std::vector<int64_t>{0x1021}, removals.productIds);
    EXPECT_EQ((std::vector<int64_t>{0x1021, 0x1022}), arrivals.productIds);
}

} // namespace
