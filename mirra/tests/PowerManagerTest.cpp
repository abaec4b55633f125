// The power manager: the system's power messages become sleep and wake calls, from the default
// run-loop mode only.
#include <CoreFoundation/CFRunLoop.h>
#include <IOKit/pwr_mgt/IOPMLib.h>
#include <Mirra/PowerManager.h>
#include <OrvoPlatform/SystemPower.h>
#include <OrvoTesting/VirtualTime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvo_test::runUntilIdle;
namespace iokit = orvo::platform::iokit;

// Posts system power messages through the platform's IOKit layer and checks which callbacks a
// manager runs. A post only queues the message and returns how many registrations it reached; the
// callbacks run later, when the run loop turns in the default mode. So the tests post first, call
// runUntilIdle, and then read the list of calls.
TEST(PowerManager, SleepAndWakeMessagesCallTheCallbacks)
{
    std::vector<std::string> calls;
    Orvo::Mirra::PowerManager manager([&] { calls.push_back("sleep"); }, [&] { calls.push_back("wake"); });
    iokit::clearPowerChangeReplies();

    EXPECT_EQ(1, iokit::postSystemPowerMessage(kIOMessageSystemWillSleep, 1));
    CFRunLoopRunInMode(_kCFRunLoopModalPanelMode, 0, true);
    EXPECT_TRUE(calls.empty()) << "the power port is in the default mode only";
    // Messages 2 and 3 add no call: the expected list holds just the sleep of message 1 and the
    // wake of message 4.
    iokit::postSystemPowerMessage(kIOMessageCanSystemSleep, 2);
    iokit::postSystemPowerMessage(kIOMessageSystemWillNotSleep, 3);
    iokit::postSystemPowerMessage(kIOMessageSystemHasPoweredOn, 4);
    runUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"sleep", "wake"}), calls);
    EXPECT_TRUE(iokit::powerChangeReplies().empty())
        << "no veto while sleeping is allowed, no acknowledgement";
}

// Both managers are alive at the first post, yet it reaches one registration. The inner block ends
// both lifetimes, so the last post must find none.
TEST(PowerManager, ASecondManagerReplacesTheFirstsRegistration)
{
    std::vector<std::string> calls;
    {
        Orvo::Mirra::PowerManager first([&] { calls.push_back("first"); }, nullptr);
        Orvo::Mirra::PowerManager second([&] { calls.push_back("second"); }, nullptr);
        EXPECT_EQ(1, iokit::postSystemPowerMessage(kIOMessageSystemWillSleep, 1));
        runUntilIdle();
        EXPECT_EQ(std::vector<std::string>{"second"}, calls);
    }
    EXPECT_EQ(0, iokit::postSystemPowerMessage(kIOMessageSystemWillSleep, 2)) << "no registration is left";
}

} // namespace
