#pragma once
// The canvas's anti-aliased line at backing scales other than 1, stroked with Anti-Grain Geometry.
#include <Vosk/Point.h>
#include <Vosk/Rect.h>

namespace Orvo::Mirra {
class Picture;
}

namespace Orvo::Vela {

// A line from `from` to `to` (origin coordinates of the picture), `width` pixels wide with butt
// caps and round joins, each covered pixel blended with the picture's straight-alpha over at the
// colour's alpha times the coverage, only inside `area` (origin coordinates, within the pixels).
void drawAggLine(Mirra::Picture& picture, const Vosk::Rect& area, const Vosk::Point& from,
                 const Vosk::Point& to, unsigned colour, float width);

} // namespace Orvo::Vela
