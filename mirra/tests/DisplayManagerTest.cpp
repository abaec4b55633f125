// The display manager: the layout of the display list, and the re-read one second after each
// reconfiguration that changes something.
#include <CoreGraphics/CGDisplayConfiguration.h>
#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <Mirra/DisplayManager.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoPlatform/QuartzDisplays.h>
#include <OrvoTesting/VirtualTime.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Orvo::Mirra;
using orvo_test::advanceBy;
using orvo_test::runUntilIdle;
using orvo_test::ScopedVirtualTime;
using namespace std::chrono_literals;

// Takes edges, not a size: the right screen of the first case, 1920 to 3200, is 1280 wide.
Display displayAt(int left, int top, int right, int bottom)
{
    Display display;
    display.frame = Orvo::Vosk::Rect{left, top, right, bottom};
    return display;
}

// The first display's centre is compared with the horizontal span of the second. For 0 to 1920 the
// centre is 960: a span from -200 to 1720 holds it, one from 961 does not. In the fourth case the
// centre of 1921 rounds down to 960 and the span starts exactly there, so the left edge counts as
// inside.
TEST(DisplayManagerLayout, AScreenOverTheCentreOfTheOneBeforeMakesTheLayoutVertical)
{
    struct Case {
        std::vector<Display> displays;
        bool vertical;
    } cases[] = {
        {{displayAt(0, 0, 1920, 1080), displayAt(1920, 0, 3200, 1024)}, false}, // side by side
        {{displayAt(0, 0, 1920, 1080), displayAt(-200, -1200, 1720, 0)}, true}, // above, over the centre
        {{displayAt(0, 0, 1920, 1080), displayAt(961, -1080, 2881, 0)}, false}, // above, right of the centre
        {{displayAt(0, 0, 1921, 1080), displayAt(960, -1080, 2880, 0)}, true},  // centre 960 (rounded down)
        {{displayAt(0, 0, 1920, 1080)}, false},
    };
    for (const Case& c : cases) {
        // The detection reads this static list, so the test fills it directly and needs no
        // screens.
        DisplayManager::s_collDisplays = c.displays;
        EXPECT_EQ(c.vertical, DisplayManager::detectVerticalLayout()) << c.displays.back().frame.left;
        // The result is returned and also stored, and both have to agree.
        EXPECT_EQ(c.vertical, DisplayManager::s_bVerticalDisplays);
    }
    // The list is static and would otherwise carry the last case into later tests.
    DisplayManager::s_collDisplays.clear();
}

using orvo::platform::display::ScreenModel;
using orvo::platform::headless::HeadlessDisplay;

ScreenModel screen(double x, double y, double width, double height, double scale = 1)
{
    const orvo::platform::display::Rect frame{{x, y}, {width, height}};
    orvo::platform::display::Rect visible = frame;
    // Screen coordinates here grow upwards, so a smaller height with the same origin takes the
    // strip off the top.
    visible.size.height -= 24; // a menu bar at the top
    return ScreenModel{frame, visible, scale};
}

// Screens come in with y growing upwards and are listed with y growing downwards from the top of
// the first screen. In the first case the 1024 high screen gets top 1080 - 1024 = 56. In the
// second, the upper screen reaches y = 2280, so its top is 1080 - 2280 = -1200, and it is listed
// first although it was given second. Its scale of 1.0005 does not count as high resolution, while
// 2.0 does.
TEST(DisplayManagerScreens, TheScreensAreListedTopDownInLayoutOrder)
{
    ASSERT_NE(objc_getClass("NSScreen"), Nil) << "the layer's AppKit has no NSScreen";
    HeadlessDisplay& display = HeadlessDisplay::current();
    struct Case {
        std::vector<ScreenModel> screens;
        bool vertical;
        std::vector<Orvo::Vosk::Rect> frames; // in list order
        std::vector<bool> highResolution;
    } cases[] = {
        {{screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)},
         false,
         {{0, 0, 1920, 1080}, {1920, 56, 3200, 1080}},
         {false, false}},
        {{screen(0, 0, 1920, 1080, 2.0), screen(-200, 1080, 1920, 1200, 1.0005)},
         true,
         {{-200, -1200, 1720, 0}, {0, 0, 1920, 1080}},
         {false, true}},
    };
    for (const Case& c : cases) {
        display.setScreens(c.screens);
        // Called directly, so the list is read again at once, without the one second timer.
        DisplayManager::onDisplayChange();
        EXPECT_EQ(c.vertical, DisplayManager::s_bVerticalDisplays);
        // An assertion that stops the test, because the loop below indexes the list by the
        // expected count.
        ASSERT_EQ(c.frames.size(), DisplayManager::s_collDisplays.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const Display& listed = DisplayManager::s_collDisplays[i];
            EXPECT_EQ(c.frames[i].left, listed.frame.left) << i;
            EXPECT_EQ(c.frames[i].top, listed.frame.top) << i;
            EXPECT_EQ(c.frames[i].right, listed.frame.right) << i;
            EXPECT_EQ(c.frames[i].bottom, listed.frame.bottom) << i;
            // In the downward coordinates the 24 is added: the screen at top -1200 has a work area
            // from -1176.
            EXPECT_EQ(listed.frame.top + 24, listed.workArea.top) << "the work area leaves out the menu bar";
            EXPECT_EQ(c.highResolution[i], listed.highResolution) << i;
        }
    }
    display.setScreens({});
    orvo_test::runUntilIdle();
}

// Counts the displays-changed events.
class CountingApp : public Application {
public:
    bool onEvent(unsigned id, EventData* data) override
    {
        if (id == kEventDisplaysChanged)
            ++changes;
        // Counting does not consume the event; the base class still handles it.
        return Application::onEvent(id, data);
    }
    int changes = 0;
};

class CountingModule : public AppModule {
public:
    bool init() override { return attachApplication(new CountingApp); }
    void deInit(bool) override { destroyApplication(); }
    // Valid only while the application exists, so the test does not call it after
    // destroyApplication().
    CountingApp& app() { return *static_cast<CountingApp*>(getApplication()); }
};

TEST(DisplayManager, AChangingReconfigurationGivesOneEventASecondLater)
{
    // Created before the module, so that the timers the display manager starts run on virtual
    // time.
    ScopedVirtualTime time;
    CountingModule module;
    ASSERT_TRUE(module.create()) << "the application's init starts the display manager";
    EXPECT_TRUE(DisplayManager::s_bInited);
    EXPECT_FALSE(DisplayManager::s_collDisplays.empty());

    orvo::platform::quartz::postDisplayReconfiguration(1, kCGDisplayBeginConfigurationFlag);
    orvo::platform::quartz::postDisplayReconfiguration(1, kCGDisplayMovedFlag);
    runUntilIdle();
    EXPECT_TRUE(DisplayManager::s_setPendingTimers.empty()) << "begin and moved change nothing";

    orvo::platform::quartz::postDisplayReconfiguration(1, kCGDisplaySetModeFlag);
    // The moved flag does not cancel the mode change beside it. Each of the two callbacks gets its
    // own timer; they are not merged.
    orvo::platform::quartz::postDisplayReconfiguration(2, kCGDisplaySetModeFlag | kCGDisplayMovedFlag);
    runUntilIdle();
    EXPECT_EQ(2u, DisplayManager::s_setPendingTimers.size());
    // One millisecond short of the delay, so an early timer would show here.
    advanceBy(999ms);
    EXPECT_EQ(0, module.app().changes);
    advanceBy(1ms);
    EXPECT_EQ(2, module.app().changes) << "one per qualifying callback, a second after it";
    EXPECT_TRUE(DisplayManager::s_setPendingTimers.empty());

    // Leaves a timer pending on purpose, so that the shutdown below has something to cancel.
    orvo::platform::quartz::postDisplayReconfiguration(1, kCGDisplayAddFlag);
    runUntilIdle();
    module.destroyApplication(); // the application's deInit stops the display manager
    EXPECT_FALSE(DisplayManager::s_bInited);
    EXPECT_TRUE(DisplayManager::s_setPendingTimers.empty());
    // Goes well past the second after which the cancelled timer would have fired.
    advanceBy(2s);
    orvo::platform::quartz::postDisplayReconfiguration(1, kCGDisplayAddFlag);
    runUntilIdle();
    EXPECT_TRUE(DisplayManager::s_setPendingTimers.empty()) << "no longer watching";
}

} // namespace
