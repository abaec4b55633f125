// Pointer warps, handed to the display layer.
#include <CoreGraphics/CGWarpMouseCursor.h>
#include <OrvoPlatform/QuartzDisplays.h>

#include <utility>

namespace {

// A function-local static exists from its first use, so it can be set even during static
// initialization.
std::function<void(double, double)>& warper()
{
    static std::function<void(double, double)> s_warper;
    return s_warper;
}

} // namespace

int32_t CGWarpMouseCursorPosition(CGPoint newCursorPosition)
{
    // Calling an empty std::function would throw.
    if (!warper())
        return 1000; // kCGErrorFailure
    warper()(newCursorPosition.x, newCursorPosition.y);
    return 0;
}

namespace orvo::platform::quartz {

// Replaces the previous function; after an empty one, warps report failure.
void setPointerWarper(std::function<void(double x, double y)> function)
{
    warper() = std::move(function);
}

} // namespace orvo::platform::quartz
