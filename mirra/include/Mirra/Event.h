#pragma once
// The framework's events: the table of event ids, the records they carry, the modifier bits of
// input records and the mouse button codes. Every window, widget and menu of the system speaks in
// these numbers; they never change.
//
// An event is an unsigned id plus a pointer to the record of that id. Records are plain structures
// built on the sender's stack and valid only for the length of the call; a handler writes into a
// record only where the table says so (answers travel back that way). Ids marked "no data" carry a
// scratch record that holds nothing: their handlers do not read it. Main thread only.
#include <string>

#include <Vosk/Point.h>

namespace Orvo::Vosk {
class FileName;
} // namespace Orvo::Vosk

namespace Orvo::Mirra {

class DeviceContext;
class HMenu;

namespace DETAIL {
class EventTimerSubscription;
} // namespace DETAIL

// One master-timer subscription (its address); null when none.
using HEventTimer = DETAIL::EventTimerSubscription*;

// clang-format off
enum eEventId : unsigned {
    //                                        record                      raised by
    kEventTimer                  = 2,       // TimerEventData             the master timer
    kEventMouseButton            = 1000,    // MouseButtonEventData       the content view
    kEventMouseDragged           = 1001,    // MouseEventData             (moved with a button down)
    kEventMouseMoved             = 1002,    // MouseEventData
    kEventMouseWheel             = 1003,    // MouseWheelEventData        (one event per non-zero axis)
    kEventMouseEntered           = 1004,    // MouseEventData
    kEventMouseExited            = 1005,    // MouseEventData
    kEventMouseRelativeMove      = 1006,    // MouseRelativeMoveEventData (relative mode only)
    kEventKeyDown                = 1100,    // KeyEventData
    kEventKeyUp                  = 1101,    // KeyEventData               (key and scan code only)
    kEventTextEntered            = 1102,    // TextEventData
    kEventModifierKeysChanged    = 1103,    // ModifierKeysEventData
    kEventMarkedTextChanged      = 1104,    // MarkedTextEventData
    kEventKeyCommand             = 1105,    // KeyCommandEventData        (editing command)
    kEventCommand                = 1200,    // CommandEventData           menus, shortcuts, the quit path
    kEventCommandUpdate          = 1201,    // CommandUpdateEventData     (menu item about to be validated)
    kEventMenuWillOpen           = 1202,    // CommandUpdateEventData     with command id -1
    kEventDragOver               = 1300,    // DragDropRequestEventData   drag and drop
    kEventDrop                   = 1301,    // DragDropReceiveEventData
    kEventDragLeft               = 1303,    // DragDropLeavedEventData
    kEventDragFinished           = 1304,    // DragFinishedEventData      (how a drag of ours ended)
    kEventWindowCreated          = 1000000, // no data                    the window implementation
    kEventWindowClosed           = 1000001, // no data
    kEventWindowPaint            = 1000002, // PaintEventData             the content view
    kEventWindowSizeChanged      = 1000003, // SizeChangedEventData       (one int, always 0)
    kEventWindowMoved            = 1000004, // no data
    kEventWindowBecameMain       = 1000005, // no data
    kEventWindowResignedMain     = 1000006, // no data
    kEventWindowLostKey          = 1000007, // no data                    (second of two)
    kEventWindowBecameKey        = 1000008, // no data
    kEventWindowResigningKey     = 1000009, // no data                    (first of two)
    kEventWindowWillResize       = 1000010, // WillResizeEventData        fill the limits; true: clamp to them
    kEventWindowIdealSize        = 1000011, // SizeEventData              fill the content size, answer true
    kEventWindowShouldClose      = 1000012, // QueryEventData             clear the answer to keep it open
    kEventWindowWillShow         = 1000013, // no data                    (only while not yet visible)
    kEventWindowScaleChanged     = 1000015, // ScaleEventData             (new backing scale factor)
    kEventAppBecameActive        = 10000,   // no data                    the application's Cocoa delegate
    kEventAppResignedActive      = 10001,   // no data
    kEventAppQueryQuit           = 10002,   // QueryEventData             clear the answer to refuse
    kEventAppOpenFile            = 10003,   // OpenFileEventData          (a file to open while running)
    kEventDisplaysChanged        = 10005,   // no data                    display configuration changed
};
// clang-format on

// The commands that the application offers to its main window first.
constexpr unsigned kEventCommandRangeFirst = 1200;
constexpr unsigned kEventCommandRangeLast = 1299;
// The drag-and-drop events that the main window passes on to the application.
constexpr unsigned kEventDragDropRangeFirst = 1300;
constexpr unsigned kEventDragDropRangeLast = 1399;

// Modifier bits of every mouse, wheel, key and drag record and of accelerators.
enum eModifierKey : unsigned {
    kModifierCapsLock = 0x02000000,
    kModifierShift = 0x10000000,
    kModifierCommand = 0x20000000,
    kModifierControl = 0x40000000,
    kModifierOption = 0x80000000,
};

enum eMouseButton : unsigned {
    kMouseButtonLeft = 1,
    kMouseButtonRight = 2,
    kMouseButtonMiddle = 4,
};

enum eMouseButtonState : unsigned {
    kMouseButtonPress = 1,
    kMouseButtonRelease = 2,
    kMouseButtonDoubleClick = 3,
};

// The empty base of all records; also the scratch record of the ids without data. The asynchronous
// event target sizes its record by every record type (AsyncEventTarget.cpp): a new record belongs
// in its list.
struct EventData {};

struct TimerEventData : EventData {
    HEventTimer timer = nullptr;
    int periodMs = 0;
};

struct MouseEventData : EventData {
    Vosk::Point point;      // content-view coordinates
    unsigned modifiers = 0; // eModifierKey bits
};

struct MouseButtonEventData : MouseEventData {
    eMouseButton button = kMouseButtonLeft;
    eMouseButtonState action = kMouseButtonPress;
};

struct MouseWheelEventData : MouseEventData {
    int delta = 0; // the system's delta truncated toward zero
    int axis = 0;  // 0 horizontal, 1 vertical

    static int getDeltaUnit() { return 1; }
};

struct MouseRelativeMoveEventData : MouseEventData {
    double deltaX = 0; // movement since the previous event
    double deltaY = 0;
};

struct KeyEventData : EventData {
    unsigned key = 0;        // framework key code in bits 0 to 16, with the modifier bits
    unsigned scanCode = 0;   // the layout-independent key identity, not the system key code
    bool firstPress = false; // false for auto-repeat; not set in key-up records
};

// The framework key code part of KeyEventData::key, and the codes the widgets test.
constexpr unsigned kKeyCodeMask = 0x1FFFF;
// The modifier part of KeyEventData::key (eModifierKey bits).
constexpr unsigned kKeyModifierMask = 0xFF000000;
enum eKeyCode : unsigned {
    kKeyReturn = 5,
};

struct TextEventData : EventData {
    std::string text; // UTF-8
};

struct ModifierKeysEventData : EventData {
    unsigned modifiers = 0;     // eModifierKey bits
    unsigned systemKeyCode = 0; // the key that changed
};

struct MarkedTextEventData : EventData {
    std::string text;   // the composition text, UTF-8
    unsigned caret = 0; // start of the system's selected range plus its length
};

struct KeyCommandEventData : EventData {
    int command = 0;
    int modifySelection = 0; // 1 when the selection is to be extended
};

struct CommandEventData : EventData {
    int commandId = 0;
};

struct CommandUpdateEventData : EventData {
    int commandId = 0;
    HMenu* menu = nullptr; // the menu that holds the item

    // Sets or clears the item's check mark (HMenu::checkItemId); defined with the menus.
    void checkItem(bool checked);
};

struct WillResizeEventData : EventData {
    enum : unsigned { kHasMinimumSize = 1, kHasMaximumSize = 2 };
    unsigned flags = 0;
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
};

struct SizeEventData : EventData {
    Vosk::Point size; // width, height
};

struct SizeChangedEventData : EventData {
    int reserved = 0;
};

struct PaintEventData : EventData {
    DeviceContext* context = nullptr;
};

// A question: the answer starts true; a handler clears it to refuse.
struct QueryEventData : EventData {
    bool answer = true;
};

struct ScaleEventData : EventData {
    float scale = 1.0f;
};

struct OpenFileEventData : EventData {
    const Vosk::FileName* file = nullptr;
};

} // namespace Orvo::Mirra
