// Quartz's display services: reconfiguration callbacks from the main loop, and pointer warps to the
// display back-end.
#include <CoreFoundation/CFRunLoop.h>
#include <CoreGraphics/CGDisplayConfiguration.h>
#include <CoreGraphics/CGWarpMouseCursor.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoPlatform/QuartzDisplays.h>
#include <OrvoTesting/VirtualTime.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using orvo::platform::headless::HeadlessDisplay;
using orvo_test::runUntilIdle;
using Change = std::pair<CGDirectDisplayID, CGDisplayChangeSummaryFlags>;

// Filled by `heard`; its address also serves as the userInfo that the callback expects to get
// back.
std::vector<Change> g_changes;

void heard(CGDirectDisplayID display, CGDisplayChangeSummaryFlags flags, void* userInfo)
{
    EXPECT_EQ(&g_changes, userInfo);
    g_changes.emplace_back(display, flags);
}

TEST(QuartzDisplays, ReconfigurationsReachTheCallbacksInEveryCommonMode)
{
    g_changes.clear();
    ASSERT_EQ(0, CGDisplayRegisterReconfigurationCallback(&heard, &g_changes));
    // Registering the same function and userInfo again reports success but adds nothing, or the
    // change below would be recorded twice.
    ASSERT_EQ(0, CGDisplayRegisterReconfigurationCallback(&heard, &g_changes)); // once
    orvo::platform::quartz::postDisplayReconfiguration(2, kCGDisplayMovedFlag);
    // The posted change is delivered by a run of the loop; a zero timeout handles what is waiting
    // and returns.
    CFRunLoopRunInMode(_kCFRunLoopModalPanelMode, 0, false);
    EXPECT_EQ((std::vector<Change>{{2, kCGDisplayMovedFlag}}), g_changes) << "also inside a modal run";

    // One call yields two reports, first the beginning of the configuration and then the flags for
    // what changed.
    HeadlessDisplay::current().setScreens({});
    runUntilIdle();
    const CGDirectDisplayID main = HeadlessDisplay::kMainDisplayID;
    EXPECT_EQ((std::vector<Change>{{2, kCGDisplayMovedFlag},
                                   {main, kCGDisplayBeginConfigurationFlag},
                                   {main, kCGDisplaySetModeFlag | kCGDisplayDesktopShapeChangedFlag}}),
              g_changes)
        << "new screens are reported as a reconfiguration of the main display";

    // One removal is enough despite the two registrations, so the list stays at three entries
    // after the next post.
    CGDisplayRemoveReconfigurationCallback(&heard, &g_changes);
    orvo::platform::quartz::postDisplayReconfiguration(2, kCGDisplaySetModeFlag);
    runUntilIdle();
    EXPECT_EQ(3u, g_changes.size());
}

TEST(QuartzDisplays, AWarpMovesTheBackEndsPointer)
{
    HeadlessDisplay& display = HeadlessDisplay::current();
    ASSERT_EQ(0, CGWarpMouseCursorPosition(CGPointMake(100, 50)));
    EXPECT_EQ(100, display.pointerLocation().x);
    // The back-end counts y upward, so 50 below the top of a display 1080 high is 1030.
    EXPECT_EQ(1080 - 50, display.pointerLocation().y) << "global display coordinates run downward";
}

} // namespace
