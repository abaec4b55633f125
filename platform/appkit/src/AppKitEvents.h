#pragma once
// The application's local event monitors, applied by the dispatch before NSApplication's sendEvent:.
#include <AppKit/NSEvent.h>

namespace orvo::platform::appkit {

// The event to dispatch after every matching monitor saw it, in the order they were added; nil
// when one consumed it.
NSEvent* applyLocalMonitors(NSEvent* event);

} // namespace orvo::platform::appkit
