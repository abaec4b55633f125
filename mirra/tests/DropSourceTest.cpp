// Drag-start detection: a pending press becomes a drag once the pointer has gone far enough.
#include <gtest/gtest.h>

#include <Mirra/DropSource.h>

#include "OrvoTesting/VirtualTime.h"

using namespace Orvo::Mirra;
using Orvo::Vosk::Point;

namespace {

struct AnySource : DropSource {
    bool allow = true;
    bool canDragStart(const Point&) const override { return allow; }
};

int buttonEvent(DropSource& s, Point p, eMouseButton b, eMouseButtonState a)
{
    MouseButtonEventData e;
    e.point = p;
    e.button = b;
    e.action = a;
    return s.handleDropSourceMouseEvent(kEventMouseButton, &e);
}

int moveEvent(DropSource& s, unsigned id, Point p)
{
    MouseEventData e;
    e.point = p;
    return s.handleDropSourceMouseEvent(id, &e);
}

} // namespace

TEST(DropSource, DistanceThreshold)
{
    struct Row {
        Point to;
        int expected;
    };
    // Squared distance below 8 keeps the press pending; 8 and more starts the drag.
    for (const Row& row : {Row{{1, 1}, 1}, Row{{2, 1}, 1}, Row{{2, 2}, 2}, Row{{3, 0}, 2}, Row{{-3, 0}, 2}}) {
        SCOPED_TRACE(testing::Message() << row.to.x << "," << row.to.y);
        AnySource s;
        ASSERT_EQ(buttonEvent(s, Point{10, 10}, kMouseButtonLeft, kMouseButtonPress), 1);
        EXPECT_EQ(moveEvent(s, kEventMouseDragged, Point{10 + row.to.x, 10 + row.to.y}), row.expected);
    }
}

TEST(DropSource, WhatEndsOrPreventsAPendingPress)
{
    AnySource s;
    EXPECT_EQ(buttonEvent(s, Point{}, kMouseButtonLeft, kMouseButtonPress), 1);
    EXPECT_EQ(moveEvent(s, kEventMouseExited, Point{}), 0);
    EXPECT_EQ(moveEvent(s, kEventMouseMoved, Point{50, 50}), 0);

    EXPECT_EQ(buttonEvent(s, Point{}, kMouseButtonLeft, kMouseButtonPress), 1);
    EXPECT_EQ(buttonEvent(s, Point{}, kMouseButtonLeft, kMouseButtonRelease), 0);
    EXPECT_EQ(moveEvent(s, kEventMouseDragged, Point{50, 50}), 0);

    EXPECT_EQ(buttonEvent(s, Point{}, kMouseButtonRight, kMouseButtonPress), 0);
    EXPECT_EQ(buttonEvent(s, Point{}, kMouseButtonLeft, kMouseButtonDoubleClick), 0);
    s.allow = false;
    EXPECT_EQ(buttonEvent(s, Point{}, kMouseButtonLeft, kMouseButtonPress), 0);

    // The drag start ends the press: the next move is not for the source.
    s.allow = true;
    buttonEvent(s, Point{}, kMouseButtonLeft, kMouseButtonPress);
    EXPECT_EQ(moveEvent(s, kEventMouseMoved, Point{5, 5}), 2);
    EXPECT_EQ(moveEvent(s, kEventMouseMoved, Point{9, 9}), 0);
    EXPECT_EQ(s.handleDropSourceMouseEvent(kEventKeyDown, nullptr), 0);
}

TEST(DropSource, TimeoutHoldsTheDragBack)
{
    AnySource s;
    s.setDragStartTimeout(60 * 60 * 1000);
    buttonEvent(s, Point{}, kMouseButtonLeft, kMouseButtonPress);
    EXPECT_EQ(moveEvent(s, kEventMouseDragged, Point{40, 40}), 1);
    EXPECT_TRUE(s.isDragPending());
}

TEST(DropSource, TimeoutPassesOnTheVirtualClock)
{
    orvo_test::ScopedVirtualTime time;
    AnySource s;
    s.setDragStartTimeout(300);
    buttonEvent(s, Point{}, kMouseButtonLeft, kMouseButtonPress);
    time.clock().advanceBy(299'000'000);
    EXPECT_EQ(moveEvent(s, kEventMouseDragged, Point{90, 90}), 1) << "however far the pointer moved";
    time.clock().advanceBy(1'000'000);
    EXPECT_EQ(moveEvent(s, kEventMouseDragged, Point{90, 90}), 2);
}
