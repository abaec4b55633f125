// Orvo::Vosk::Point: a position on the integer pixel grid.
#pragma once

namespace Orvo::Vosk {

struct Point {
    int x = 0;
    int y = 0;

    friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const Point& a, const Point& b) { return !(a == b); }
};

} // namespace Orvo::Vosk
