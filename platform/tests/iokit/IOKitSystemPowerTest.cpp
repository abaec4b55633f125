// System power registrations: messages reach the callback from the port's source, in the modes
// the source was added to, and the answers are recorded.
#include <CoreFoundation/CFRunLoop.h>
#include <IOKit/pwr_mgt/IOPMLib.h>
#include <OrvoPlatform/SystemPower.h>
#include <OrvoTesting/VirtualTime.h>

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

using orvo_test::runUntilIdle;
namespace iokit = orvo::platform::iokit;

// Registers for power messages for as long as it lives and collects them in order of delivery. Its
// own address is the refcon, so it must stay where it was built. The source goes to the main run
// loop, so that is the loop a test has to run.
struct Registration {
    Registration()
    {
        root = IORegisterForSystemPower(this, &port, &Registration::heard, &notifier);
        CFRunLoopAddSource(CFRunLoopGetMain(), IONotificationPortGetRunLoopSource(port),
                           kCFRunLoopDefaultMode);
    }
    ~Registration()
    {
        // A test may have deregistered already, which resets notifier to null, so this avoids
        // doing it twice. The port goes last because the registration delivers through it.
        if (notifier)
            IODeregisterForSystemPower(&notifier);
        IONotificationPortDestroy(port);
    }
    static void heard(void* refcon, io_service_t, natural_t type, void* argument)
    {
        // The argument carries the notification id in the pointer itself and is never
        // dereferenced.
        static_cast<Registration*>(refcon)->messages.emplace_back(type, reinterpret_cast<intptr_t>(argument));
    }

    IONotificationPortRef port = nullptr;
    io_object_t notifier = IO_OBJECT_NULL;
    io_connect_t root = IO_OBJECT_NULL;
    std::vector<std::pair<natural_t, intptr_t>> messages;
};

TEST(IOKitSystemPower, MessagesComeFromThePortsSourceInItsModesOnly)
{
    Registration registration;
    ASSERT_NE(IO_OBJECT_NULL, registration.root);
    ASSERT_NE(IO_OBJECT_NULL, registration.notifier);

    // Posted from another thread and joined first, so the message is already waiting when the loop
    // runs. The result is 1 with one registration and 0 once it is gone.
    std::thread([] { EXPECT_EQ(1, iokit::postSystemPowerMessage(kIOMessageSystemWillSleep, 7)); }).join();
    CFRunLoopRunInMode(_kCFRunLoopModalPanelMode, 0, true);
    EXPECT_TRUE(registration.messages.empty()) << "the source is in the default mode only";

    iokit::postSystemPowerMessage(kIOMessageSystemHasPoweredOn, 8);
    runUntilIdle();
    using Message = std::pair<natural_t, intptr_t>;
    // Message 7 was held back, not lost, by the run in the other mode, and it still comes before
    // 8. The literal numbers also pin the values of the message constants.
    EXPECT_EQ((std::vector<Message>{{0xE0000280u, 7}, {0xE0000300u, 8}}), registration.messages);

    ASSERT_EQ(kIOReturnSuccess, IODeregisterForSystemPower(&registration.notifier));
    EXPECT_EQ(IO_OBJECT_NULL, registration.notifier);
    EXPECT_EQ(0, iokit::postSystemPowerMessage(kIOMessageSystemWillSleep, 9));
    runUntilIdle();
    EXPECT_EQ(2u, registration.messages.size());
    EXPECT_EQ(kIOReturnBadArgument, IOCancelPowerChange(registration.root, 9)) << "the connection ended too";
}

TEST(IOKitSystemPower, AnswersAreRecorded)
{
    // The recorded replies outlive a single test, so they are cleared before and after.
    iokit::clearPowerChangeReplies();
    Registration registration;
    EXPECT_EQ(kIOReturnSuccess, IOCancelPowerChange(registration.root, 3));
    EXPECT_EQ(kIOReturnSuccess, IOAllowPowerChange(registration.root, 4));
    EXPECT_EQ(kIOReturnBadArgument, IOAllowPowerChange(IO_OBJECT_NULL, 5));
    const auto& replies = iokit::powerChangeReplies();
    // Three answers were given but two are recorded, because the one on the null connection is
    // refused. Cancelling is stored as allowed == false, with its id.
    ASSERT_EQ(2u, replies.size());
    EXPECT_FALSE(replies[0].allowed);
    EXPECT_EQ(3, replies[0].notificationID);
    EXPECT_TRUE(replies[1].allowed);
    iokit::clearPowerChangeReplies();
}

} // namespace
