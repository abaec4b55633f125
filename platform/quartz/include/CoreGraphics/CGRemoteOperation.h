#pragma once
// The relative mouse mode: decoupling the cursor from the mouse, and the movement since the last
// read. The display layer (AppKit) reports every mouse movement it delivers
// (OrvoPlatform/QuartzMouse.h). Main thread.
#include <CoreGraphics/CGDirectDisplay.h>

using boolean_t = int;

// While false, the cursor stays where it is while the mouse moves; movements still accumulate.
CGError CGAssociateMouseAndMouseCursorPosition(boolean_t connected);
// The movement (points, x right, y down) accumulated since the last call, then resets it.
void CGGetLastMouseDelta(int32_t* deltaX, int32_t* deltaY);
