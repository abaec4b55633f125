// The display list's layout; reading the screens and watching them is the platform's part.
#include "Mirra/DisplayManager.h"

#include <cmath>

namespace Orvo::Mirra {

std::vector<Display> DisplayManager::s_collDisplays;
Vosk::Rect DisplayManager::s_rectDisplayBounds;
bool DisplayManager::s_bVerticalDisplays = false;
bool DisplayManager::s_bInited = false;
std::set<void*> DisplayManager::s_setPendingTimers;

namespace {
// The horizontal centre, the half rounded toward minus infinity.
int centreOf(const Vosk::Rect& frame)
{
    const int width = frame.right - frame.left;
    return frame.left + static_cast<int>(std::floor(width / 2.0));
}
} // namespace

bool DisplayManager::detectVerticalLayout()
{
    s_bVerticalDisplays = false;
    bool havePrevious = false;
    int previousCentre = 0;
    for (const Display& display : s_collDisplays) {
        if (havePrevious && display.frame.left <= previousCentre && previousCentre <= display.frame.right) {
            s_bVerticalDisplays = true;
            break;
        }
        previousCentre = centreOf(display.frame);
        havePrevious = true;
    }
    return s_bVerticalDisplays;
}

} // namespace Orvo::Mirra
