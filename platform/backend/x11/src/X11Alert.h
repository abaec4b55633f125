#pragma once
// An application-modal alert of the X11 back-end: a dialog window drawn with the menus' painter
// (the message, the informative text wrapped to the dialog's width, the buttons along the bottom
// right, left to right as the model lists them, the default one highlighted). It takes the keyboard
// focus when it maps; Return presses the default button, Escape the one titled "Cancel" (if any), a
// click a button; the window manager's close presses "Cancel", else the default button. While it
// shows, the application's other windows get no input.
#include "X11Connection.h"

namespace orvo::platform::x11 {

class MenuPainter;

class AlertWindow {
public:
    AlertWindow(X11Display::Impl& connection, MenuPainter& painter, const display::AlertModel& alert);
    ~AlertWindow();
    AlertWindow(const AlertWindow&) = delete;
    AlertWindow& operator=(const AlertWindow&) = delete;

    // Runs the main loop in the modal-panel mode until a button is pressed or the run is stopped
    // from outside (then the default button); answers the button's tag.
    long run();
    // Handles the alert's events, and drops input meant for other windows; answers whether it did.
    bool handle(const XEvent& event);
    Window window() const { return m_xwin; }

private:
    struct Button {
        int x = 0, y = 0, width = 0, height = 0;
    };
    void layout();
    void draw();
    void press(size_t index);
    size_t cancelButton() const;

    X11Display::Impl& m_c;
    MenuPainter& m_painter;
    const display::AlertModel& m_alert;
    Window m_xwin = 0;
    int m_width = 420;
    int m_height = 0;
    std::vector<std::string> m_informativeLines;
    std::vector<Button> m_buttons;
    bool m_answered = false;
    size_t m_answer = 0;
};

} // namespace orvo::platform::x11
