#pragma once
// WindowState: a window's saved place, size and kind, filled by WindowBase's implementation
// (getState) and applied again by it (restoreState). Coordinates are screen coordinates with the
// origin at the top-left corner of the first screen, y growing downward.
#include <Vosk/Point.h>

namespace Orvo::Mirra {

struct WindowState {
    enum eShowState : int { kHidden = 0, kShown = 1, kMinimized = 2 };
    enum eKind : int { kOrdinary = 3, kFloating = 4, kPanel = 5 };

    int showState = kHidden;
    Vosk::Point position; // the frame's top-left corner
    Vosk::Point size;     // width and height of the content area
    int kind = kOrdinary;
};

} // namespace Orvo::Mirra
