#pragma once
// The trayer system tray (a Debian package, installed by scripts/install-deps.sh) on a test's own X
// server: a panel along an edge of the screen (the top right unless told) that docks tray icons the
// way desktop users meet them. Ready once trayer owns the tray selection of screen 0 and its panel window
// (WM_CLASS class "trayer") is viewable; stopped when the object goes. Tests skip with failure() when it
// could not be started.
#include <OrvoTesting/ChildProgram.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <strings.h>
#include <thread>

namespace orvo_test {

class X11Trayer {
public:
    // Starts trayer on `displayName`, its icons `iconSize` pixels high, along `edge` ("top",
    // "bottom", "left", "right") at its `align` end ("left", "center", "right"; along a side edge
    // left is the top); waits up to 20 seconds for it to be ready, watching through `display` (a
    // connection to the same server).
    X11Trayer(Display* display, const std::string& displayName, int iconSize = 24,
              const std::string& edge = "top", const std::string& align = "right")
        : m_display(display)
    {
        m_process = std::make_unique<ChildProgram>(
            "trayer",
            std::vector<std::string>{"--edge", edge, "--align", align, "--widthtype", "request",
                                     "--heighttype", "pixel", "--height", std::to_string(iconSize),
                                     "--SetDockType", "false", "--SetPartialStrut", "false", "--expand",
                                     "false"},
            ChildProgram::Environment{{"DISPLAY", displayName}});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(m_ready = ready())) {
            m_process->wait(std::chrono::milliseconds(0));
            if (!m_process->running()) {
                m_failure = "trayer ended at once (is it installed? scripts/install-deps.sh installs it)";
                return;
            }
            if (std::chrono::steady_clock::now() > end) {
                m_failure = "trayer did not take the tray selection and show its panel";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~X11Trayer()
    {
        m_process->signal(SIGTERM);
        m_process->wait(std::chrono::seconds(10));
    }
    X11Trayer(const X11Trayer&) = delete;
    X11Trayer& operator=(const X11Trayer&) = delete;

    bool running() const { return m_ready; }
    const std::string& failure() const { return m_failure; }
    // trayer's panel window, 0 until it is ready.
    Window panel() const { return m_panel; }

private:
    bool ready()
    {
        const Atom selection = XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False);
        if (XGetSelectionOwner(m_display, selection) == 0)
            return false;
        m_panel = viewableTrayerWindow();
        return m_panel != 0;
    }
    Window viewableTrayerWindow()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XClassHint hint{};
            if (!XGetClassHint(m_display, children[i], &hint))
                continue;
            XWindowAttributes attributes{};
            if (hint.res_class && strcasecmp(hint.res_class, "trayer") == 0 &&
                XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        }
        if (children)
            XFree(children);
        return found;
    }

    Display* m_display;
    std::unique_ptr<ChildProgram> m_process; // killed when it goes, if still running
    bool m_ready = false;
    Window m_panel = 0;
    std::string m_failure;
};

} // namespace orvo_test
