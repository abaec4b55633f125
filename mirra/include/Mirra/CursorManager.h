#pragma once
// CursorManager: the table of standard mouse cursors that windows and the widget library choose
// from by number, the system cursor and the pointer position. The framework start (Lib::init)
// starts it, its stop ends it; the table is valid in between. Main thread only.
#include <cstdint>
#include <vector>

#include <Vosk/Point.h>

#include <objc/objc.h>

namespace Orvo::Mirra {

// The standard cursors, by their index into CursorManager::s_hStdCursors.
enum eStdCursor : int {
    kCursorArrow = 0,
    kCursorCross = 1,
    kCursorHand = 2,
    kCursorIBeam = 3,
    kCursorNo = 4,
    kCursorSizeAll = 5,
    kCursorSizeNESW = 6,
    kCursorSizeNS = 7,
    kCursorSizeNWSE = 8,
    kCursorSizeWE = 9,
    kCursorUpArrow = 10,
    kCursorWait = 11,
    kCursorInvisible = 12,
    kCursorPointingHand = 13,
    kCursorClosedHand = 14,
    kCursorDragCopy = 15,
    kCursorDragLink = 16,
    kNumStdCursors = 17,
};

// A cursor the program made from a picture and registered; none in this program.
class Cursor {
public:
    virtual ~Cursor() = default;
};

class CursorManager {
public:
    // Starts the manager once: registers the standard cursors in the standard registration.
    static void init();
    // Stops it: frees the invisible cursor and the cursors of the standard registration.
    static void deInit();

    // Fills the table (the invisible cursor is made and owned here); frees what it made.
    static void registerDefaultCursors();
    static void destroyDefaultCursors();

    // Opens a registration of picture cursors: its handle (start position << 32 | number), or -1
    // when one is open already. Closing it: the handle must be the latest registration's.
    static int64_t beginRegistration();
    static void endRegistration(int64_t handle);

    // Shows `cursor` (an NSCursor); null shows the arrow.
    static void setSystemCursor(void* cursor);
    static void resetSystemCursor();
    // Moves the pointer to the global display point p (origin at the top left of the main screen).
    static void setCursorPos(const Vosk::Point& p);

    static id s_hStdCursors[kNumStdCursors];
    static std::vector<Cursor*> s_collCursors;
    static int64_t s_nRegistrationCount;
    static int64_t s_nCurrentRegistrationPos;
    static int64_t s_hStdRegistration;
    static bool s_bInit;
};

} // namespace Orvo::Mirra
