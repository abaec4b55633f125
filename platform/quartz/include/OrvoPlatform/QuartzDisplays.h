#pragma once
// The display layer's side of Quartz's display services: it reports reconfigurations (the
// headless back-end lets tests inject them) and takes pointer warps. Main thread, except
// postDisplayReconfiguration, which may be called from any thread.
#include <functional>

#include <CoreGraphics/CGDisplayConfiguration.h>
#include <CoreGraphics/CGWarpMouseCursor.h>

namespace orvo::platform::quartz {

// Queues one call of every registered reconfiguration callback with (display, flags), made from
// the main run loop in its common modes, in the order posted.
void postDisplayReconfiguration(CGDirectDisplayID display, CGDisplayChangeSummaryFlags flags);

// Where CGWarpMouseCursorPosition sends its point (global display coordinates); empty: nowhere.
void setPointerWarper(std::function<void(double x, double y)> warper);

} // namespace orvo::platform::quartz
