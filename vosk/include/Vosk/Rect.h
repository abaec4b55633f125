// Orvo::Vosk::Rect: a half-open rectangle on the integer pixel grid.
//
// It covers the pixels (x, y) with left <= x < right and top <= y < bottom, so it is empty when
// left >= right or top >= bottom. y grows downward. Empty results of the operations below are
// (0, 0, 0, 0).
#pragma once

#include "Vosk/Point.h"

#include <algorithm>

namespace Orvo::Vosk {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return left >= right || top >= bottom; }

    bool contains(const Point& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    // Edge test: true when r's edges lie on or inside this rectangle's edges. An empty r is
    // compared by its edges like any other.
    bool contains(const Rect& r) const
    {
        return left <= r.left && top <= r.top && right >= r.right && bottom >= r.bottom;
    }

    // True when both rectangles are non-empty and share at least one pixel.
    bool overlaps(const Rect& r) const
    {
        return !isEmpty() && !r.isEmpty() && left < r.right && r.left < right && top < r.bottom &&
               r.top < bottom;
    }

    // The common pixels; (0, 0, 0, 0) when there are none.
    Rect intersected(const Rect& r) const
    {
        if (!overlaps(r))
            return Rect();
        return Rect{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                    std::min(bottom, r.bottom)};
    }

    // The smallest rectangle holding both; an empty operand is ignored.
    Rect united(const Rect& r) const
    {
        if (r.isEmpty())
            return isEmpty() ? Rect() : *this;
        if (isEmpty())
            return r;
        return Rect{std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
                    std::max(bottom, r.bottom)};
    }

    void moveBy(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }

    Rect movedBy(int dx, int dy) const
    {
        Rect r = *this;
        r.moveBy(dx, dy);
        return r;
    }

    friend bool operator==(const Rect& a, const Rect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

} // namespace Orvo::Vosk
