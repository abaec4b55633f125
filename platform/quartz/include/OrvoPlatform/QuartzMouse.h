#pragma once
// The layer's feed of CGGetLastMouseDelta: AppKit reports the movement of every mouse event it
// delivers. Main thread.
namespace orvo::platform::quartz {

void addMouseDelta(double deltaX, double deltaY);
// Whether the mouse is associated with the cursor (CGAssociateMouseAndMouseCursorPosition).
bool isMouseAssociated();

} // namespace orvo::platform::quartz
