// Bresenham lines between integer points.
#include <Mirra/Picture.h>

#include <cstdint>

namespace Orvo::Mirra {

using Vosk::Point;
using Vosk::Rect;

namespace {

// The stepping shared by the clipped and unclipped lines. x-major (|dx| > |dy|): |dx| pixels from
// (x1, y1), the minor axis stepping when the error is >= 0. Otherwise (diagonals too) |dy| pixels.
// The end point is never plotted. `plot` answers false to stop. The error terms are 64-bit so
// that no pair of int coordinates overflows them.
template <class Plot> void stepLine(int x1, int y1, int x2, int y2, Plot plot)
{
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int x = x1, y = y1;
    if (adx > ady) {
        int64_t e = 2 * ady - adx;
        for (int64_t i = 0; i < adx; ++i) {
            if (!plot(x, y))
                return;
            if (e >= 0) {
                y += sy;
                e -= 2 * adx;
            }
            e += 2 * ady;
            x += sx;
        }
        return;
    }
    if (ady == 0)
        return;
    int64_t e = 2 * adx - ady;
    if (!plot(x, y))
        return;
    for (y = y1 + sy; y != y2; y += sy) {
        const bool minorStep = e >= 0;
        if (minorStep)
            x += sx;
        if (!plot(x, y))
            return;
        e += 2 * adx;
        if (minorStep)
            e -= 2 * ady;
    }
}

// Where lines are kept: the clip while clipping is on, else the picture in origin coordinates.
Rect lineBounds(const Picture& p)
{
    if (p.isClipping())
        return p.getClipRect();
    const Point o = p.getOrigin();
    return Rect{-o.x, -o.y, p.getWidth() - o.x, p.getHeight() - o.y};
}

} // namespace

void Picture::drawLineUC(int x1, int y1, int x2, int y2, uint32_t colour)
{
    stepLine(x1, y1, x2, y2, [&](int x, int y) {
        setPixelUC(x, y, colour);
        return true;
    });
}

void PICTURE_DETAIL::drawLineBresenham(Picture& picture, int x1, int y1, int x2, int y2, uint32_t colour, int,
                                       int, int xEnd, int yEnd, bool xEndCut, bool yEndCut)
{
    const Rect bounds = lineBounds(picture);
    const bool xForward = x2 >= x1, yForward = y2 >= y1;
    stepLine(x1, y1, x2, y2, [&](int x, int y) {
        if (xEndCut && (xForward ? x > xEnd : x < xEnd))
            return false;
        if (yEndCut && (yForward ? y > yEnd : y < yEnd))
            return false;
        if (bounds.contains(Point{x, y}))
            picture.setPixelUC(x, y, colour);
        return true;
    });
}

void Picture::drawLine(int x1, int y1, int x2, int y2, uint32_t colour)
{
    const Rect b = lineBounds(*this);
    if ((x1 < b.left && x2 < b.left) || (x1 >= b.right && x2 >= b.right) || (y1 < b.top && y2 < b.top) ||
        (y1 >= b.bottom && y2 >= b.bottom))
        return;
    if (b.contains(Point{x1, y1}) && b.contains(Point{x2, y2})) {
        drawLineUC(x1, y1, x2, y2, colour);
        return;
    }
    // The last coordinate worth stepping to on each axis, where the line leaves the bounds.
    const bool xCut = x2 >= x1 ? x2 > b.right - 1 : x2 < b.left;
    const bool yCut = y2 >= y1 ? y2 > b.bottom - 1 : y2 < b.top;
    const int xEnd = x2 >= x1 ? b.right - 1 : b.left;
    const int yEnd = y2 >= y1 ? b.bottom - 1 : b.top;
    PICTURE_DETAIL::drawLineBresenham(*this, x1, y1, x2, y2, colour, 0, 0, xEnd, yEnd, xCut, yCut);
}

} // namespace Orvo::Mirra
