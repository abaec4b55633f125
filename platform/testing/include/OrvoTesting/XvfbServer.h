#pragma once
// An X server of a test's own: Xvfb on a display number it picks itself (-displayfd), stopped when
// the object goes. Tests that need an X server skip with failure() when none could be started.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace orvo_test {

class XvfbServer {
public:
    // Starts a server with one screen of `width` by `height` pixels, 24 bits deep, of `dpi` dots an
    // inch (0: Xvfb's own).
    explicit XvfbServer(int width = 1280, int height = 1024, int dpi = 0)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            m_failure = "no pipe for Xvfb's display number";
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string dots = std::to_string(dpi);
        std::vector<const char*> argv{"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str()};
        if (dpi > 0)
            argv.insert(argv.end(), {"-dpi", dots.c_str()});
        // -noreset: the server stays as it is when its last client goes. A reset puts the pointer
        // back at the centre of the screen, where it can hover a control whose tooltip then comes
        // into the next program's window.
        argv.insert(argv.end(), {"-nolisten", "tcp", "-noreset", nullptr});
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            // Keep the test's output clean: the server's messages go nowhere.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execvp("Xvfb", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            m_failure = "cannot fork for Xvfb";
            return;
        }
        // The server writes its display number and a newline once it accepts connections.
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        while (poll(&readable, 1, 20000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            m_failure = "Xvfb could not be started (is it installed? scripts/install-deps.sh installs it)";
            return;
        }
        m_name = ":" + number;
    }
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !m_name.empty(); }
    // The display's name (":3"), "" when it is not running.
    const std::string& name() const { return m_name; }
    // Why the server is not running.
    const std::string& failure() const { return m_failure; }

private:
    // The server can miss a SIGTERM that comes between its last look at its flags and its wait for
    // clients, and then sleeps until its next timer (minutes): the signal is sent again every 100 ms,
    // and SIGKILL ends a server still there after 10 s.
    void stop()
    {
        if (m_pid > 0) {
            int status = 0;
            for (int tick = 0; waitpid(m_pid, &status, WNOHANG) == 0; ++tick) {
                if (tick == 1000) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, &status, 0);
                    break;
                }
                if (tick % 10 == 0)
                    kill(m_pid, SIGTERM);
                usleep(10000);
            }
            m_pid = -1;
        }
        m_name.clear();
    }

    pid_t m_pid = -1;
    std::string m_name;
    std::string m_failure;
};

} // namespace orvo_test
