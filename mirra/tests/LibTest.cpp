// The framework's start and stop, and the cursors it sets up.
#include <AppKit/NSCursor.h>
#include <Mirra/CursorManager.h>
#include <Mirra/InputState.h>
#include <Mirra/Lib.h>
#include <Mirra/Menu.h>
#include <OrvoPlatform/HeadlessDisplay.h>

#include <gtest/gtest.h>

#include "Cocoa/Keys.h"

namespace {

using namespace Orvo::Mirra;
using orvo::platform::headless::HeadlessDisplay;

// Both tests work on process-wide state, so each pairs Lib::init() with Lib::deInit(). The first
// follows the flags, the standard cursor table and the registration count through start, stop,
// restart and a repeated stop. The second passes cursors and a position to CursorManager and reads
// the outcome back from the headless display.
TEST(MirraLib, StartAndStopTheFrameworksServices)
{
    // The count is static and need not be zero here, so the later checks compare with this
    // baseline.
    const int64_t registrations = CursorManager::s_nRegistrationCount;
    ASSERT_TRUE(Lib::init());
    EXPECT_TRUE(Lib::s_bInitialized);
    EXPECT_TRUE(HMenu::s_bInit);
    EXPECT_TRUE(InputState::s_bInit);
    EXPECT_EQ(NSCursor::arrowCursor(), CursorManager::s_hStdCursors[kCursorArrow]);
    EXPECT_EQ(NSCursor::arrowCursor(), CursorManager::s_hStdCursors[kCursorWait]);
    EXPECT_EQ(NSCursor::IBeamCursor(), CursorManager::s_hStdCursors[kCursorIBeam]);
    EXPECT_EQ(NSCursor::crosshairCursor(), CursorManager::s_hStdCursors[kCursorSizeAll]);
    id invisible = CursorManager::s_hStdCursors[kCursorInvisible];
    // Fatal on failure, because the next checks call methods through this pointer.
    ASSERT_NE(nil, invisible);
    EXPECT_EQ(0, static_cast<NSCursor*>(invisible)->hotSpot().x);
    EXPECT_NE(nil, static_cast<NSCursor*>(invisible)->image()) << "made from a cleared picture";
    EXPECT_TRUE(DETAIL::Keys::isInitialised()) << "the key-code tables are built first";
    EXPECT_EQ(registrations + 1, CursorManager::s_nRegistrationCount);
    EXPECT_EQ(-1, CursorManager::s_nCurrentRegistrationPos) << "the standard registration is closed";

    Lib::deInit();
    EXPECT_FALSE(Lib::s_bInitialized);
    EXPECT_FALSE(HMenu::s_bInit);
    EXPECT_EQ(nil, CursorManager::s_hStdCursors[kCursorInvisible]);
    EXPECT_FALSE(DETAIL::Keys::isInitialised());
    EXPECT_EQ(registrations, CursorManager::s_nRegistrationCount) << "the registration is undone";
    ASSERT_TRUE(Lib::init());
    EXPECT_NE(nil, CursorManager::s_hStdCursors[kCursorInvisible]) << "made again";
    Lib::deInit();
    Lib::deInit(); // whether or not init ran
    // A second stop that undid the registration again would leave the count below the baseline.
    EXPECT_EQ(registrations, CursorManager::s_nRegistrationCount);
}

TEST(MirraLib, TheSystemCursorAndThePointer)
{
    ASSERT_TRUE(Lib::init());
    CursorManager::setSystemCursor(CursorManager::s_hStdCursors[kCursorIBeam]);
    EXPECT_EQ("IBeamCursor", HeadlessDisplay::current().cursor().name);
    CursorManager::setSystemCursor(nullptr);
    EXPECT_EQ("arrowCursor", HeadlessDisplay::current().cursor().name);
    // The arrow is already showing, so another cursor goes first; otherwise the reset could do
    // nothing and still pass.
    CursorManager::setSystemCursor(CursorManager::s_hStdCursors[kCursorHand]);
    CursorManager::resetSystemCursor();
    EXPECT_EQ("arrowCursor", HeadlessDisplay::current().cursor().name);

    CursorManager::setCursorPos({200, 100});
    EXPECT_EQ(200, HeadlessDisplay::current().pointerLocation().x);
    // The display counts y from the bottom: 100 below the top of 1080 is 980.
    EXPECT_EQ(1080 - 100, HeadlessDisplay::current().pointerLocation().y) << "top-down screen coordinates";
    Lib::deInit();
}

} // namespace
