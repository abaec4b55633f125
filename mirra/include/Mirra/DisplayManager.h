#pragma once
// DisplayManager: the screens with their frames and work areas, the union of their frames and
// whether they are stacked vertically. The application's init starts it and its deInit stops it.
// One second after each display reconfiguration that changes something (mode, arrangement,
// mirroring, screens added, removed, enabled or disabled, the desktop's shape) it reads the
// screens again and sends the application kEventDisplaysChanged, from a one-shot timer in the main
// run loop's common modes; each such reconfiguration callback gets a timer (and an event) of its
// own. Timers still pending when it stops never fire. Main thread only.
//
// Rectangles are in screen coordinates: the origin at the top left of the main screen, y growing
// downward.
#include <set>
#include <vector>

#include <Vosk/Rect.h>

namespace Orvo::Mirra {

struct Display {
    Vosk::Rect frame;
    Vosk::Rect workArea; // the visible frame: without the menu bar and the desktop's panels
    bool highResolution = false;
    bool present = true;

    // Orders displays by top edge when the layout is vertical, else by left edge.
    struct tSorter {
        bool vertical = false;
        bool operator()(const Display& a, const Display& b) const
        {
            return vertical ? a.frame.top < b.frame.top : a.frame.left < b.frame.left;
        }
    };
};

class DisplayManager {
public:
    // Only the first time after start or after deInit: watches the reconfigurations and reads the
    // screens. Whether any display is listed.
    static bool init();
    static void deInit();
    // Reads the screens: the list, the bounds and the layout. Without any screen, one display with
    // all-zero rectangles.
    static void onDisplayChange();
    // Whether a display's horizontal centre lies within the next one's horizontal extent.
    static bool detectVerticalLayout();

    static std::vector<Display> s_collDisplays;
    static Vosk::Rect s_rectDisplayBounds;
    static bool s_bVerticalDisplays;
    static bool s_bInited;
    static std::set<void*> s_setPendingTimers; // CFRunLoopTimerRefs
};

} // namespace Orvo::Mirra
