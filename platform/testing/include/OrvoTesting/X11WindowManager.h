#pragma once
// A reparenting window manager of a test's own (openbox, fluxbox or icewm) on the test's X server, with a
// configuration of its own in a folder the test gives (no user configuration is read), ended when
// the object goes. It is ready once it has framed a window: a window manager names itself
// on the root before it handles map requests, and a window mapped in between is never framed.
#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/X11WindowQueries.h>

#include <X11/Xlib.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvo_test {

class X11WindowManager {
public:
    enum class Kind {
        Openbox,
        Fluxbox,
        FluxboxWithoutTray,  // its toolbar with the icon bar and a clock: it owns the tray but never shows it
        Icewm,               // with its task bar and the system tray in it
        IcewmWithoutTray,    // with its task bar only
        IcewmWithoutTaskBar, // no task bar, so no tray either
    };

    X11WindowManager(Kind kind, const std::string& display, const std::filesystem::path& folder)
        : m_kind(kind)
    {
        std::filesystem::create_directories(folder);
        std::vector<std::string> args;
        if (kind == Kind::Openbox) {
            const std::filesystem::path config = folder / "rc.xml";
            std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                                     "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                     "  <focus><focusNew>yes</focusNew></focus>\n"
                                     "  <placement><policy>Smart</policy></placement>\n"
                                     "  <desktops><number>1</number></desktops>\n"
                                     "</openbox_config>\n";
            args = {"openbox", "--sm-disable", "--config-file", config.string()};
        } else if (kind == Kind::Icewm || kind == Kind::IcewmWithoutTray ||
                   kind == Kind::IcewmWithoutTaskBar) {
            std::filesystem::create_directories(folder / ".icewm"); // read from HOME
            std::ofstream(folder / ".icewm" / "preferences")
                << "TaskBarEnableSystemTray=" << (kind == Kind::Icewm ? 1 : 0) << "\n"
                << "ShowTaskBar=" << (kind == Kind::IcewmWithoutTaskBar ? 0 : 1) << "\n";
            args = {"icewm"};
        } else {
            const std::filesystem::path config = folder / "init";
            // With no folder of its own in HOME, fluxbox sets one up on its first start and
            // overwrites the configuration given with its defaults.
            std::filesystem::create_directories(folder / ".fluxbox");
            // Its style's wallpaper needs a picture viewer: without one, every start leaves a
            // message window behind, and a server that ran many fluxbox instances fills with them.
            std::ofstream(folder / ".fluxbox" / "overlay") << "background: none\n";
            // Remote actions: restart() sends it the Restart command.
            if (kind == Kind::FluxboxWithoutTray)
                std::ofstream(config) << "session.screen0.toolbar.visible: true\n"
                                         "session.screen0.toolbar.tools: iconbar, clock\n"
                                         "session.screen0.workspaces: 1\n"
                                         "session.screen0.allowRemoteActions: true\n";
            else
                std::ofstream(config) << "session.screen0.toolbar.visible: false\n"
                                         "session.screen0.slit.autoHide: true\n"
                                         "session.screen0.workspaces: 1\n"
                                         "session.screen0.allowRemoteActions: true\n";
            args = {"fluxbox", "-rc", config.string()};
        }
        // The window manager's own files go to the test's folder, not the user's.
        m_env = {{"HOME", folder.string()},
                 {"XDG_CONFIG_HOME", (folder / "config").string()},
                 {"XDG_CACHE_HOME", (folder / "cache").string()},
                 {"DISPLAY", display}};
        m_name = args[0];
        m_display = display;
        m_process = std::make_unique<ChildProgram>(
            args[0], std::vector<std::string>(args.begin() + 1, args.end()), m_env);
        waitUntilFraming(display, args[0]);
    }
    ~X11WindowManager() { stop(SIGTERM); }
    X11WindowManager(const X11WindowManager&) = delete;
    X11WindowManager& operator=(const X11WindowManager&) = delete;

    bool ready() const { return m_ready; }
    const std::string& failure() const { return m_failure; }
    Kind kind() const { return m_kind; }
    // Ends the window manager with `sig` and waits for it.
    void stop(int sig)
    {
        if (!m_process)
            return;
        m_process->signal(sig);
        m_process->wait(std::chrono::seconds(10));
        m_process.reset(); // killed if it is still there
        m_ready = false;
    }

    // Restarts the window manager the way its user does (`openbox --restart`, `icewm -r`, fluxbox's
    // Restart command): the process stays and runs anew, its check window goes with its old
    // connection, and it takes the windows in again. Returns once it frames windows again.
    bool restart()
    {
        if (!m_ready)
            return false;
        Display* dpy = XOpenDisplay(m_display.c_str());
        if (!dpy) {
            m_failure = "no connection to " + m_display;
            return false;
        }
        const Window root = DefaultRootWindow(dpy);
        Window check = 0;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && type == XA_WINDOW && format == 32 && count == 1)
            check = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        if (check)
            XSelectInput(dpy, check, StructureNotifyMask);
        XSync(dpy, False);
        std::vector<std::string> command;
        if (m_kind == Kind::Openbox)
            command = {"openbox", "--restart"};
        else if (m_kind == Kind::Fluxbox || m_kind == Kind::FluxboxWithoutTray)
            command = {"fluxbox-remote", "Restart"};
        else
            command = {"icewm", "-r"};
        ChildProgram asking(command[0], std::vector<std::string>(command.begin() + 1, command.end()), m_env);
        const bool asked = ChildProgram::exitedWith(asking.wait(std::chrono::seconds(10)), 0);
        bool ended = !check;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (asked && !ended && std::chrono::steady_clock::now() < deadline) {
            while (!ended && XPending(dpy)) {
                XEvent event{};
                XNextEvent(dpy, &event);
                ended = event.type == DestroyNotify && event.xdestroywindow.window == check;
            }
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XCloseDisplay(dpy);
        m_ready = false;
        if (!asked || !ended) {
            m_failure = !asked ? command[0] + " did not ask " + m_name + " to restart"
                               : m_name + " did not restart within 10 seconds";
            return false;
        }
        waitUntilFraming(m_display, m_name);
        return m_ready;
    }

private:
    static bool framed(Display* dpy, Window window)
    {
        const Window parent = parentWindow(dpy, window);
        return parent && parent != DefaultRootWindow(dpy);
    }

    // Whether the window manager ended, or never started.
    bool exited()
    {
        if (!m_process)
            return true;
        m_process->wait(std::chrono::milliseconds(0));
        return !m_process->running();
    }

    // A probe window is mapped until the window manager frames one; a probe not framed within half
    // a second (mapped before the window manager handled maps) is replaced.
    void waitUntilFraming(const std::string& display, const std::string& name)
    {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(20);
        Display* dpy = nullptr;
        while (!dpy && steady_clock::now() < deadline && !exited()) {
            dpy = XOpenDisplay(display.c_str());
            if (!dpy)
                std::this_thread::sleep_for(milliseconds(20));
        }
        if (!dpy) {
            m_failure =
                exited()
                    ? name + " could not be started (is it installed? scripts/install-deps.sh installs it)"
                    : "no connection to " + display;
            stop(SIGKILL);
            return;
        }
        while (!m_ready && steady_clock::now() < deadline && !exited()) {
            const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 16, 16, 0, 0, 0);
            XMapWindow(dpy, probe);
            XSync(dpy, False);
            const auto replace = steady_clock::now() + milliseconds(500);
            while (!(m_ready = framed(dpy, probe)) && steady_clock::now() < replace)
                std::this_thread::sleep_for(milliseconds(10));
            XDestroyWindow(dpy, probe);
            XSync(dpy, False);
        }
        XCloseDisplay(dpy);
        if (!m_ready) {
            m_failure =
                exited()
                    ? name + " could not be started (is it installed? scripts/install-deps.sh installs it)"
                    : name + " framed no window within 20 seconds";
            stop(SIGKILL);
        }
    }

    Kind m_kind;
    ChildProgram::Environment m_env;
    std::string m_name, m_display;
    std::unique_ptr<ChildProgram> m_process;
    bool m_ready = false;
    std::string m_failure;
};

} // namespace orvo_test
