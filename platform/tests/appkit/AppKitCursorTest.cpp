// NSCursor: the shared standard cursors, image cursors, and the cursor the display shows.
#include <AppKit/NSCursor.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

namespace {

using orvo::platform::headless::HeadlessDisplay;

TEST(AppKitCursor, SetShowsTheCursorThroughTheDisplay)
{
    EXPECT_EQ(NSCursor::arrowCursor(), NSCursor::arrowCursor()) << "shared";
    EXPECT_NE(NSCursor::arrowCursor(), NSCursor::IBeamCursor());

    NSCursor::IBeamCursor()->set();
    EXPECT_EQ("IBeamCursor", HeadlessDisplay::current().cursor().name);
    EXPECT_EQ(NSCursor::IBeamCursor(), NSCursor::currentCursor());

    // The image may be nil here, since only the hot spot matters: of (3, 4), x is checked at the
    // display and y on the cursor itself.
    NSCursor* custom = NSCursor::alloc()->initWithImage(nil, NSMakePoint(3, 4));
    custom->set();
    EXPECT_EQ("image", HeadlessDisplay::current().cursor().name);
    EXPECT_EQ(3, HeadlessDisplay::current().cursor().hotSpot.x);
    EXPECT_EQ(4, custom->hotSpot().y);
    // Another cursor becomes current before the custom one is released, so the test does not give
    // up its reference to a cursor still in use.
    NSCursor::arrowCursor()->set();
    objc_release(custom);
    EXPECT_EQ("arrowCursor", HeadlessDisplay::current().cursor().name);
}

} // namespace
