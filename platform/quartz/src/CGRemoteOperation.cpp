/*
 * Sums mouse movement in fractions of a point and hands it out in whole points, both through one
 * record for the process. The association flag is only kept here for isMouseAssociated to report.
 */
#include <CoreGraphics/CGRemoteOperation.h>

#include <cmath>

#include <OrvoPlatform/QuartzMouse.h>

namespace {

struct MouseDelta {
    double x = 0;
    double y = 0;
    bool associated = true;
};

MouseDelta& mouse()
{
    static MouseDelta s_mouse;
    return s_mouse;
}

int32_t takeWhole(double& value)
{
    // The fraction stays for the next read, so slow movement is not lost: 2.75 returns 2 and keeps
    // 0.75.
    const double whole = std::trunc(value);
    value -= whole;
    if (!(whole >= INT32_MIN && whole <= INT32_MAX))
        return 0;
    return static_cast<int32_t>(whole);
}

} // namespace

namespace orvo::platform::quartz {

void addMouseDelta(double deltaX, double deltaY)
{
    // An infinity or NaN would never leave the sum again.
    if (std::isfinite(deltaX))
        mouse().x += deltaX;
    if (std::isfinite(deltaY))
        mouse().y += deltaY;
}

bool isMouseAssociated()
{
    return mouse().associated;
}

} // namespace orvo::platform::quartz

CGError CGAssociateMouseAndMouseCursorPosition(boolean_t connected)
{
    mouse().associated = connected != 0;
    return kCGErrorSuccess;
}

void CGGetLastMouseDelta(int32_t* deltaX, int32_t* deltaY)
{
    const int32_t x = takeWhole(mouse().x);
    const int32_t y = takeWhole(mouse().y);
    if (deltaX)
        *deltaX = x;
    if (deltaY)
        *deltaY = y;
}
