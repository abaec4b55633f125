#pragma once
// The display back-end of an X11 desktop (OrvoPlatform/DisplayBackend.h), on Xlib.
//
// The connection's descriptor is a source of the main run loop in its common modes, and an observer
// before the loop waits handles what Xlib queued meanwhile and flushes the output: an idle program
// sleeps in the run loop, nothing polls. Every pending X event is translated and posted through the
// sink, exposes of one pass merged per window.
//
// Geometry: screens are the RandR monitors, the primary one first (the root window when the server
// has no RandR), their visible frames cut by _NET_WORKAREA; screen coordinates have their origin at
// the bottom left of the primary monitor, y upwards. A window's frame is its content area: the
// window manager's decoration and the menu strip are outside it.
//
// Windows are made on a 24-bit TrueColor visual; the back buffer's 0xAARRGGBB pixels are put as
// they are (MIT-SHM when the server offers it, else XPutImage), only the part presented. A window
// that cannot be resized has equal minimum and maximum sizes; a utility window is a utility-type
// window; a level above normal keeps it above the others. The window manager's close request is a
// close-request event; its moves and resizes are resize events. WM_CLASS names the program.
// A window made key asks the window manager for the focus (_NET_ACTIVE_WINDOW) and, where none
// runs, takes it itself once it is mapped. Miniaturising iconifies it (unmaps it without a window
// manager); an iconic WM_STATE is a miniaturise event, mapping the window again a restore.
//
// Input: buttons 1 to 3 are the primary, middle and secondary buttons; wheel buttons 4 to 7 are
// unit wheel deltas (up and left positive); presses within kDoubleClickMillis and kDoubleClickPixels
// of the one before count up. Keys go through the input method (Xutf8LookupString); X keycodes map
// to the platform's virtual key codes by position (evdev keycodes; kNoKeyCode where there is none);
// the keys that mean their position type the characters of OrvoPlatform/FunctionKeys.h, as on every
// back-end, whatever X types for them;
// the server reports auto-repeat as repeated presses (detectable auto-repeat). Control is Control,
// Alt is Option, Super is Command, AltGr is the right Option key. The keyboard layout is the X
// keyboard's current XKB group (X11KeyboardLayout.h), described again after a mapping or group change.
// Menu key equivalents written for Command answer to Control too (controlAnswersForCommand).
//
// Menus (X11Menus.h): the main menu is a strip along the top of the main window, above its content
// (the content keeps its size and place; the X window grows upwards by the strip), and its menus,
// submenus and the status item's are pop-ups the layer draws; opening one posts a MenuOpenEvent and
// shows what setMainMenu or setStatusItem hands in next, choosing an item posts a MenuItemChosenEvent.
//
// Alerts are dialog windows the layer draws (X11Alert.h), run in the modal-panel mode.
//
// The status item is a tray icon (X11Tray.h). While no tray holds the icon, a hidden main window is
// iconified where a window manager runs, so that the task list still reaches the application: one
// hidden from the start too, and one hidden when the tray goes; a tray that docks the icon takes it
// out of the task list again (withdrawn).
//
// A second launch: the first copy started on a display owns a selection named after the user and the
// bundle identifier; activateRunningCopy() of a later one sends the owner a message, which it posts
// as an ActivationRequestEvent. A window brought back from the task list posts one too.
//
// Cursors: CursorModel names the NSCursor: the themed cursor of that name (libXcursor) or the cursor
// font's shape; "hidden" is the invisible cursor; an "image" cursor shows the arrow. The cursor
// is set on every window of the program.
//
// Without a display (start answered false) windows are kept but never shown, menus and the status
// item are not shown, and alerts answer their default button. A connection that breaks later (the
// server ended with the session) does not end the process as Xlib would: it is left for dead and a
// DisplayLostEvent is posted, so the application terminates as it does at the session's end.
//
// Main thread only, as every display back-end, except that events may be posted from any thread.
#include <OrvoPlatform/DisplayBackend.h>

#include <memory>
#include <string>

struct _XDisplay;

namespace orvo::platform::x11 {

class X11Display final : public display::DisplayBackend {
public:
    // The platform's double-click interval, measured by the server's time stamps.
    static constexpr int kDoubleClickMillis = static_cast<int>(display::kDoubleClickInterval * 1000);
    static constexpr int kDoubleClickPixels = 4;
    static constexpr uint16_t kNoKeyCode = 0xFFFF;

    // A back-end for the X display named `displayName` ("" for the one DISPLAY names).
    explicit X11Display(std::string displayName = {});
    ~X11Display() override;

    const char* name() const override { return "x11"; }
    bool start(display::DisplayEventSink& events) override;
    void stop() override;
    std::vector<display::ScreenModel> screens() const override;
    std::unique_ptr<display::WindowPeer> createWindow(display::WindowId id,
                                                      const display::WindowDescription& description) override;
    void setMainMenu(const display::MenuModel& menu) override;
    void setStatusItem(const display::StatusItemModel* item) override;
    long runModalAlert(const display::AlertModel& alert) override;
    unsigned long currentModifierFlags() const override;
    void setCursor(const display::CursorModel& cursor) override;
    void warpPointer(const display::Point& location) override;
    bool activateRunningCopy() override;
    // The name the connection was opened with (as XDisplayString gives it); empty without one.
    std::string displayName() const override;
    const display::KeyboardLayoutModel* keyboardLayout() const override;
    // The window manager's frame is outside the window: a frame is its content area.
    double titleBarHeight() const override { return 0; }
    bool controlAnswersForCommand() const override { return true; }

    // --- For tests and tools beside the back-end
    // The connection (null before start or when it failed).
    _XDisplay* connection() const;
    // The X window of a window peer, 0 when there is none.
    unsigned long nativeWindow(display::WindowId id) const;
    // The X window of the alert showing (the innermost), 0 when none is.
    unsigned long alertWindow() const;
    // The status item's tray icon window and its tool tip's, 0 when there is none.
    unsigned long trayIcon() const;
    unsigned long toolTip() const;
    // The X window of the open menu pop-up at `level` (0 the first), 0 when none is open.
    unsigned long menuPopup(size_t level) const;
    // The platform's virtual key code of an X keycode, kNoKeyCode for none.
    static uint16_t virtualKeyCode(unsigned xKeycode);

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

} // namespace orvo::platform::x11
