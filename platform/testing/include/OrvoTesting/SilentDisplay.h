#pragma once
// A display that takes connections and never answers them, as a stopped X server does: a socket
// listening at /tmp/.X11-unix/X<n>, on a display number reserved by a lock file as an X server
// keeps one (/tmp/.X<n>-lock), so no server started meanwhile takes the number. Its connections
// stay open, unanswered, until the object goes; the socket and the lock file go with it.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace orvo_test {

class SilentDisplay {
public:
    SilentDisplay()
    {
        if (mkdir("/tmp/.X11-unix", 01777) == 0)
            chmod("/tmp/.X11-unix", 01777);
        for (int number = 600; number < 1000 && m_name.empty(); ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0)
                continue;
            // The owner's pid in eleven columns with the newline, as a server writes it.
            char pid[16];
            const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
            const bool recorded = write(fd, pid, static_cast<size_t>(length)) == length;
            close(fd);
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // A socket already there is another server's: that number is left to it.
            if (recorded && listening >= 0 &&
                bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                m_path = path;
                if (listen(listening, 8) == 0) {
                    m_listening = listening;
                    m_lock = lock;
                    m_name = ":" + std::to_string(number);
                    break;
                }
                unlink(path.c_str());
                m_path.clear();
            }
            if (listening >= 0)
                close(listening);
            unlink(lock.c_str());
        }
    }
    ~SilentDisplay()
    {
        for (int client : m_clients)
            close(client);
        if (m_listening >= 0) {
            close(m_listening);
            unlink(m_path.c_str());
            unlink(m_lock.c_str());
        }
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    bool running() const { return !m_name.empty(); }
    // The display's name (":613"), "" when no number could be had.
    const std::string& name() const { return m_name; }

    // Waits up to `timeout` for a client to connect and send the start of its connection setup,
    // which it then waits for an answer to; false when none came.
    bool awaitClient(std::chrono::milliseconds timeout)
    {
        pollfd listening{m_listening, POLLIN, 0};
        if (m_listening < 0 || poll(&listening, 1, static_cast<int>(timeout.count())) != 1)
            return false;
        const int client = accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return false;
        m_clients.push_back(client);
        // The setup request begins with 12 bytes: byte order, protocol version, lengths.
        size_t got = 0;
        char request[12];
        pollfd readable{client, POLLIN, 0};
        while (got < sizeof request && poll(&readable, 1, static_cast<int>(timeout.count())) == 1) {
            const ssize_t part = read(client, request + got, sizeof request - got);
            if (part <= 0)
                return false;
            got += static_cast<size_t>(part);
        }
        return got == sizeof request;
    }

private:
    std::string m_name;
    std::string m_path;
    std::string m_lock;
    int m_listening = -1;
    std::vector<int> m_clients;
};

} // namespace orvo_test
