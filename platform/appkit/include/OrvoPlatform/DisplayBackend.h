#pragma once
// The display back-end: the one interface between AppKit (platform/appkit) and whatever shows
// windows, menus, the status item and alerts on this machine: the headless back-end (headless/)
// or the X11 one (x11/). AppKit owns the installed back-end, starts and stops it, and is its only
// caller; a bridge never talks to a back-end directly, it calls AppKit.
//
// Contract for every operation:
// - All operations are mandatory, except ones explicitly noted as optional (those have a default).
// - AppKit calls them on the main thread only, never with a lock of its own held, so an operation
//   may run the main run loop (a modal alert does, in the modal-panel mode) and may re-enter AppKit.
// - Values stored or compared by the libraries keep the platform's numbers (style masks, window
//   levels, alert styles, modifier flags, key codes), so AppKit hands them through unchanged.
//   Texts are UTF-8.
// - Geometry is in the platform's screen coordinates: points, the origin at the bottom left of the
//   first screen, y upwards. Back buffers are in pixels, rows top-down (one pixel per point).
//
// Input: the back-end reports what the window system did (expose, resize, mouse, wheel, keys,
// focus, close requests, screen changes, drags over the windows) through the DisplayEventSink it
// was started with. The sink only queues, from any thread; AppKit delivers the events on the main
// thread from the main run loop, in its common modes (so they reach nested modal and tracking runs
// too), one autorelease pool per event; events queued together are handled one after the other
// before the run's timers, unless a handler ends the run. Changes that AppKit asks for through a
// peer are not reported back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <OrvoPlatform/KeyboardLayout.h>

namespace orvo::platform::display {

// --- Geometry

struct Point {
    double x = 0;
    double y = 0;
};
struct Size {
    double width = 0;
    double height = 0;
};
struct Rect {
    Point origin;
    Size size;
};
// A part of a back buffer in pixels: half-open, origin at the top left.
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct ScreenModel {
    Rect frame;                    // the whole screen
    Rect visibleFrame;             // without the desktop's panels
    double backingScaleFactor = 1; // pixels per point
};

// --- Alerts

// One button of an alert, as AppKit holds it when the alert is shown.
struct AlertButtonModel {
    std::string title;
    long tag = 0;
};

// An application-modal alert: what the user sees and can press.
struct AlertModel {
    unsigned long style = 0; // NSAlertStyle: 0 warning, 1 informational, 2 critical
    std::string messageText;
    std::string informativeText;
    std::vector<AlertButtonModel> buttons; // left to right as added; never empty
    size_t defaultButton = 0;              // index into buttons: the one that Return presses
};

// --- Menus and the status item (the models AppKit's menus are shown from)

struct MenuItemModel {
    std::string title;
    long tag = 0;
    bool enabled = true;
    bool checked = false;                     // the item's state is on
    bool separator = false;                   // a separator line; the other fields are not used
    std::string keyEquivalent;                // "q", "" for none
    unsigned long keyEquivalentModifiers = 0; // NSEventModifierFlags
    std::vector<MenuItemModel> submenu;       // not empty: the item opens this submenu
};

struct MenuModel {
    std::string title;
    std::vector<MenuItemModel> items;
};

struct StatusItemModel {
    std::string title;   // shown where no image can be
    std::string image;   // the image's name ("" for none)
    std::string toolTip; // "" for none
    MenuModel menu;      // opened by a click on the item
};

// The menus the user reaches: the main menu, or the status item's.
enum class MenuOwner : uint8_t { MainMenu, StatusItem };
// A menu or an item of one, by indices from the owner's top menu down: {} is the top menu itself,
// {2} its item 2 (in the main menu: the menu that item 2 of the bar opens), {2, 0} item 0 of that
// item's submenu.
using MenuPath = std::vector<size_t>;

// --- Cursors

struct CursorModel {
    std::string name;  // "arrowCursor", "IBeamCursor", ... the NSCursor it is; "image" for one made
    int32_t width = 0; // of an image: its size in pixels and its hot spot
    int32_t height = 0;
    Point hotSpot;
};

// --- Open and save panels

struct FilePanelModel {
    bool save = false; // a save panel; else an open panel
    std::string title;
    std::string prompt;                        // the confirming button's title ("" for the default)
    std::string directory;                     // POSIX path the panel starts in ("" for the default)
    std::string nameFieldValue;                // save panels: the name it proposes
    std::vector<std::string> allowedFileTypes; // extensions without '.'; empty: any
    bool allowsOtherFileTypes = false;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = true;
    bool extensionHidden = true;
};

struct FilePanelAnswer {
    bool confirmed = false;         // the user pressed the confirming button
    std::vector<std::string> paths; // POSIX paths of what was chosen (one for a save panel)
};

// --- Windows

// Names a window for as long as the process runs; chosen by AppKit, never reused, never 0.
using WindowId = uint64_t;

struct WindowDescription {
    Rect contentRect;            // the content area on the screen; the frame adds the title bar
    unsigned long styleMask = 0; // NSWindowStyleMask: titled 1, closable 2, miniaturizable 4, resizable 8
    long level = 0;              // NSWindowLevel: normal 0, floating 3, ...
    std::string title;
};

// The pixels AppKit paints a window's content into: 0xAARRGGBB values stored little-endian (bytes
// B, G, R, A), rows top-down, `width` by `height` pixels of the content area.
// The pixels are the buffer's own, or memory a back-end lends (an image segment shared with the
// display server, which it then reads without a copy); a copy of the buffer owns its pixels.
class PixelStore {
public:
    PixelStore() = default;
    PixelStore(const PixelStore& other) { *this = other; }
    PixelStore& operator=(const PixelStore& other)
    {
        if (this != &other) {
            m_owned.assign(other.begin(), other.end());
            m_data = m_owned.data();
            m_size = m_owned.size();
        }
        return *this;
    }

    // Owned pixels: `count` of `value`.
    void assign(size_t count, uint32_t value)
    {
        m_owned.assign(count, value);
        m_data = m_owned.data();
        m_size = count;
    }
    // `count` pixels at `data`, the lender's until the next assign or lend.
    void lend(uint32_t* data, size_t count)
    {
        std::vector<uint32_t>().swap(m_owned);
        m_data = data;
        m_size = count;
    }

    uint32_t* data() { return m_data; }
    const uint32_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint32_t& operator[](size_t index) { return m_data[index]; }
    uint32_t operator[](size_t index) const { return m_data[index]; }
    uint32_t* begin() { return m_data; }
    uint32_t* end() { return m_data + m_size; }
    const uint32_t* begin() const { return m_data; }
    const uint32_t* end() const { return m_data + m_size; }
    // The same pixels, wherever they are kept.
    friend bool operator==(const PixelStore& a, const PixelStore& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(const PixelStore& a, const PixelStore& b) { return !(a == b); }

private:
    std::vector<uint32_t> m_owned;
    uint32_t* m_data = nullptr;
    size_t m_size = 0;
};

struct BackBuffer {
    int32_t width = 0;
    int32_t height = 0;
    PixelStore pixels; // width * height, row by row

    uint32_t pixel(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The back-end's side of one window, made by DisplayBackend::createWindow. Destroying the peer
// destroys the native window; events it posted before may still be delivered (AppKit ignores
// events of windows it no longer has). A new window is hidden.
class WindowPeer {
public:
    virtual ~WindowPeer() = default;

    WindowId id() const { return m_id; }

    // The frame (title bar included) and the content area, on the screen. A new frame takes effect
    // at once; a new content size resizes the back buffer (its pixels are then undefined) and
    // exposes the whole content area.
    virtual Rect frame() const = 0;
    virtual Rect contentRect() const = 0;
    virtual void setFrame(const Rect& frame) = 0;

    virtual void setTitle(const std::string& title) = 0;
    virtual void setLevel(long level) = 0; // NSWindowLevel

    // Shows the window in front of the windows of its level, or hides it.
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;

    // The part of the content area (in back-buffer pixels) needs painting: the back-end answers with
    // an expose event for it later, through the sink. Several invalidations may come as one.
    virtual void invalidate(const PixelRect& area) = 0;

    // The buffer AppKit paints into; valid until the next setFrame or the peer's end. Pixels once
    // presented need not stay: a back-end may give their memory back (they read as 0 again), so an
    // area is painted whole before it is presented.
    virtual BackBuffer& backBuffer() = 0;
    // Shows the `area` part of the back buffer on the screen (clipped to the buffer).
    virtual void present(const PixelRect& area) = 0;

    // Optional. AppKit made the window the key window (it takes the keyboard focus) or the main
    // window, or it resigned either; the back-end shows it as the window system does.
    virtual void setKeyAndMain(bool key, bool main)
    {
        (void)key;
        (void)main;
    }
    // Optional. The window was miniaturised (it stays out of sight until deminiaturised) or restored.
    virtual void setMiniaturized(bool miniaturized) { (void)miniaturized; }

protected:
    explicit WindowPeer(WindowId id) : m_id(id) {}

private:
    const WindowId m_id;
};

// --- Drags of the application

// A drag that a view of the application started (NSView's dragImage:...): the image follows the
// pointer until the user drops it or gives it up.
struct DragModel {
    WindowId window = 0;    // the window of the view that started it
    Point location;         // the image's bottom-left corner, in that window's content area
    Size offset;            // as given to dragImage:
    int32_t imageWidth = 0; // the image's size in points
    int32_t imageHeight = 0;
    std::string pasteboard;                // the drag's Pasteboard Manager board
    unsigned long sourceOperationMask = 0; // NSDragOperation bits the source allows
    bool slideBack = false;
};

// --- Events a back-end hands in

// A part of a window's content area needs painting (after invalidate, or when it was uncovered).
struct ExposeEvent {
    WindowId window = 0;
    PixelRect area;
};
// The window system moved or resized a window (the user dragged it, say): its new frame.
struct ResizeEvent {
    WindowId window = 0;
    Rect frame;
};
// The back-end counts clicks, and alone: a press (Down) carries 1, or one more than the press
// before when it came with the same button, on about the same spot, at most kDoubleClickInterval
// seconds after it; its release (Up) carries the press's count. AppKit hands the count through.
constexpr double kDoubleClickInterval = 0.5; // seconds; NSEvent's doubleClickInterval
struct MouseEvent {
    enum class Type : uint8_t { Down, Up, Moved, Dragged, Entered, Exited };
    WindowId window = 0;
    Type type = Type::Moved;
    Point location;                  // in the content area: origin at its bottom left, y upwards
    int button = 0;                  // 0 primary, 1 secondary, 2 middle, ...
    int clickCount = 0;              // presses and releases: see kDoubleClickInterval; 0 for the rest
    unsigned long modifierFlags = 0; // NSEventModifierFlags held
};
struct WheelEvent {
    WindowId window = 0;
    Point location;
    double deltaX = 0; // lines; positive to the left
    double deltaY = 0; // lines; positive upwards
    unsigned long modifierFlags = 0;
};
struct KeyEvent {
    enum class Type : uint8_t { Down, Up, FlagsChanged };
    WindowId window = 0; // the key window
    Type type = Type::Down;
    uint16_t keyCode = 0;                    // the platform's virtual key code
    std::string characters;                  // what the key types, modifiers applied
    std::string charactersIgnoringModifiers; // what it types without them (Shift aside)
    bool isRepeat = false;
    unsigned long modifierFlags = 0;
};
// The window became the key window (it has the keyboard focus) or resigned it.
struct FocusEvent {
    WindowId window = 0;
    bool focused = false;
};
// The user asked to close the window (its close button, the window manager).
struct CloseRequestEvent {
    WindowId window = 0;
};
// The user miniaturised the window (its button, the window manager) or restored it.
struct MiniaturizeEvent {
    WindowId window = 0;
    bool miniaturized = true;
};
// Screens were added, removed or changed: DisplayBackend::screens() answers the new ones.
struct ScreenChangeEvent {};
// The user is opening a menu: the submenu of the item at `path`, or the top menu for an empty path.
// AppKit updates and validates it (its delegate hears menuNeedsUpdate: and menuWillOpen:) and shows
// the result through setMainMenu or setStatusItem, before the back-end draws the menu.
struct MenuOpenEvent {
    MenuOwner owner = MenuOwner::MainMenu;
    MenuPath path;
};
// The user chose the item at `path` (AppKit ignores a path that names no enabled item).
struct MenuItemChosenEvent {
    MenuOwner owner = MenuOwner::MainMenu;
    MenuPath path;
};

// A drag over one of the application's windows, as the window system reports it to the drop
// destination: the pointer entered the window (Entered), moved within it (Updated), left it or the
// drag was given up (Exited), or the button was released over it (Dropped). `location` is in the
// content area (origin at its bottom left, y upwards), `pasteboard` the name of the drag's
// Pasteboard Manager board, `sourceOperationMask` the NSDragOperation bits the source allows.
// AppKit answers through `reply` with the NSDragOperation the window's destination view takes (0
// none; for Dropped: the operation performed, 0 when the drop was refused); it always answers,
// also for a window it no longer has.
struct DragEvent {
    enum class Type : uint8_t { Entered, Updated, Exited, Dropped };
    WindowId window = 0;
    Type type = Type::Entered;
    Point location;
    std::string pasteboard;
    unsigned long sourceOperationMask = 0;
    std::function<void(unsigned long operation)> reply;
};

// The user asked for the application from outside it (its entry in the desktop's task list while it
// was hidden, or launching it again while it runs): AppKit activates it and handles it as a click on
// its Dock icon (the delegate's applicationShouldHandleReopen:hasVisibleWindows:).
struct ActivationRequestEvent {};
// The display went away for good (the X server ended, as it does with the desktop session): AppKit
// asks the application to terminate, as the end of the session asks it.
struct DisplayLostEvent {};

using DisplayEvent = std::variant<ExposeEvent, ResizeEvent, MouseEvent, WheelEvent, KeyEvent, FocusEvent,
                                  CloseRequestEvent, MiniaturizeEvent, ScreenChangeEvent, MenuOpenEvent,
                                  MenuItemChosenEvent, ActivationRequestEvent, DragEvent, DisplayLostEvent>;

// AppKit's queue of the events a back-end hands in, given to DisplayBackend::start. Any thread,
// also from inside the back-end's operations; post only queues and wakes the main run loop (it calls
// no library code). Valid until stop() has returned.
class DisplayEventSink {
public:
    virtual void post(DisplayEvent event) = 0;

protected:
    ~DisplayEventSink() = default;
};

// --- The back-end

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // A short name for messages: "headless", "x11".
    virtual const char* name() const = 0;

    // Starts the back-end: from now until stop() it hands events in through `events`. Called once,
    // by installDisplayBackend. Answers true, or false when the display cannot be reached at all
    // (then stop() is still called; windows made on it stay invisible and alerts answer their
    // default button).
    virtual bool start(DisplayEventSink& events) = 0;
    // Stops the back-end and any thread of it (joined before it returns). After it returns the
    // back-end posts no more. Called once, by installDisplayBackend, after every peer is gone.
    virtual void stop() = 0;

    // The screens, the first one holding the menu bar. Never empty.
    virtual std::vector<ScreenModel> screens() const = 0;

    // Makes the peer of a new, hidden window. Never null.
    virtual std::unique_ptr<WindowPeer> createWindow(WindowId id, const WindowDescription& description) = 0;

    // Shows `menu` as the application's main menu, replacing the one before (an empty model removes
    // it). The back-end keeps its own copy.
    virtual void setMainMenu(const MenuModel& menu) = 0;
    // Shows the status item, replacing the one before; nullptr removes it.
    virtual void setStatusItem(const StatusItemModel* item) = 0;

    // Shows `alert` application-modally and runs the main loop in the modal-panel mode until the
    // user presses a button; answers that button's tag. Called by NSAlert's runModal. No failure
    // result: a back-end that cannot show the alert, or whose run is stopped from outside (a
    // terminate: inside it), answers the default button's tag.
    virtual long runModalAlert(const AlertModel& alert) = 0;

    // The modifier keys held now, as NSEventModifierFlags bits (Caps Lock 1 << 16, Shift 1 << 17,
    // Control 1 << 18, Option 1 << 19, Command 1 << 20, ...). Called by NSEvent's modifierFlags.
    virtual unsigned long currentModifierFlags() const = 0;

    // Optional: shows `panel` application-modally and runs the main loop in the modal-panel mode
    // until the user confirms or cancels; called by NSOpenPanel's and NSSavePanel's runModal. The
    // default cancels at once.
    virtual FilePanelAnswer runModalFilePanel(const FilePanelModel& panel)
    {
        (void)panel;
        return FilePanelAnswer{};
    }
    // Optional: shows `cursor` over the application's windows (NSCursor's set). Default: nothing.
    virtual void setCursor(const CursorModel& cursor) { (void)cursor; }
    // Optional: moves the pointer to `location` on the screen (CGWarpMouseCursorPosition); no mouse
    // event follows. Default: nothing.
    virtual void warpPointer(const Point& location) { (void)location; }
    // Optional: asks a copy of this application (the same bundle identifier) that already runs on
    // this display to come forward; it receives an ActivationRequestEvent. Answers whether one was
    // reached. A second start calls it as it hands over to the running copy
    // (OrvoPlatform/BackendChoice.h), before the process ends. Default: none is reached.
    virtual bool activateRunningCopy() { return false; }
    // Optional. Where this back-end shows the application, as a later copy that cannot reach this
    // one says it (the running application's record, OrvoPlatform/RunningApplications.h): the X
    // display's name (":1"); empty for no screen. Default: empty.
    virtual std::string displayName() const { return {}; }
    // Optional: runs the drag `drag` until the user drops the image or gives it up, and answers the
    // NSDragOperation it ended with (0 none). While it runs the back-end hands the drag's moves
    // over the application's windows in as DragEvents. Called by NSView's dragImage:...; the
    // default ends the drag at once with none (a back-end that offers no drags).
    virtual unsigned long runDrag(const DragModel& drag)
    {
        (void)drag;
        return 0;
    }
    // Optional. The keyboard layout in use; null when the back-end knows none. Called by the
    // keyboard-layout services at each look-up; valid until the next call.
    virtual const KeyboardLayoutModel* keyboardLayout() const { return nullptr; }
    // Optional. The height of a titled window's title bar in points: a window's frame is its
    // content area plus this much above it.
    virtual double titleBarHeight() const { return 22; }
    // Optional. Whether menu key equivalents written for Command also answer to Control (where
    // Control, not Command, is the desktop's shortcut key: Ctrl+Q quits). Default: they do not.
    virtual bool controlAnswersForCommand() const { return false; }
};

// --- AppKit's side (platform/appkit)

// Installs `backend` as the one display back-end: the old one (if any) is stopped and deleted and
// the events it queued are dropped, then the new one is started. nullptr leaves none. Main thread,
// while no window peer and no modal alert of the old back-end exists. Answers the new back-end's
// start result (true for nullptr); a back-end that fails to start stays installed. The program
// installs one at start-up (OrvoPlatform/BackendChoice.h); until then windows cannot be made,
// alerts answer their default button and no modifier key is held.
bool installDisplayBackend(std::unique_ptr<DisplayBackend> backend);
// The installed back-end, or null. Main thread.
DisplayBackend* installedDisplayBackend();

// A peer for a new window of the installed back-end, with a new id; null when none is installed.
// Main thread.
std::unique_ptr<WindowPeer> createWindowPeer(const WindowDescription& description);

// Receives each event a back-end handed in but the menu events (MenuOpenEvent, MenuItemChosenEvent),
// which AppKit's menus take themselves, on the main thread, inside a run of the main loop in a
// common mode (or in a run until idle of one), with an autorelease pool of its own, in the order
// they were posted. A handler may run the main loop (a modal or tracking run); the events posted
// after the one it handles are delivered inside that run. Replaces the handler before; an empty one
// drops the events. AppKit's event dispatch installs it; tests of the layer install their own.
// Main thread.
using DisplayEventHandler = std::function<void(const DisplayEvent& event)>;
void setDisplayEventHandler(DisplayEventHandler handler);

} // namespace orvo::platform::display
