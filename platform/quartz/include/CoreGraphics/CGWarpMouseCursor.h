#pragma once
// Moving the mouse pointer: CGWarpMouseCursorPosition takes a point in global display coordinates
// (points, origin at the top left of the main display, y downward) and hands it to the display
// layer (OrvoPlatform/QuartzDisplays.h); no mouse event follows. Main thread.
#include <cstdint>

#include <CoreGraphics/CGGeometry.h>

// 0 on success; 1000 (kCGErrorFailure) when no display layer takes it.
int32_t CGWarpMouseCursorPosition(CGPoint newCursorPosition);
