// The program whose X server goes away at each moment of its start: its connection runs through a
// relay of the test's own, which cuts it once the server has sent a given number of messages, so
// the program finds it broken at the same point of its start each time. The program ends with its
// one line, by exiting, at every point.
#include "ProgramOnX11.h"

#include <OrvoTesting/ChildProgram.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orvo_test::ChildProgram;

// A TCP display (127.0.0.1, a port of its own) that relays its first client to the X server `name`
// (":n") and cuts both ends once the server has sent `messages` messages after the connection's
// setup reply. Each message is a 32-byte event, error or reply, a reply with its added length.
class CutRelay {
public:
    CutRelay(const std::string& name, unsigned messages) : m_limit(messages)
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 1) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        // X displays on TCP are ports from 6000; the kernel's own ports lie above.
        const int port = ntohs(address.sin_port);
        if (port <= 6000)
            return;
        m_socketPath = "/tmp/.X11-unix/X" + name.substr(name.find(':') + 1);
        m_name = "127.0.0.1:" + std::to_string(port - 6000);
        if (pipe2(m_stop, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([this] { relay(); });
    }
    ~CutRelay()
    {
        if (m_thread.joinable()) {
            const char byte = 0;
            (void)!write(m_stop[1], &byte, 1);
            m_thread.join();
        }
        for (int fd : {m_listener, m_stop[0], m_stop[1]})
            if (fd >= 0)
                close(fd);
    }
    CutRelay(const CutRelay&) = delete;
    CutRelay& operator=(const CutRelay&) = delete;

    // The display to give the program; empty when the relay could not be set up.
    const std::string& name() const { return m_name; }
    // Whether the server sent the messages and the connection was cut.
    bool cut() const { return m_cut; }

private:
    void relay()
    {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A program that cannot be waited for ends with the test's stop; none comes without one.
        if (client < 0)
            return;
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof address.sun_path - 1);
        if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            forward(client, server);
        shutdown(client, SHUT_RDWR);
        close(client);
        if (server >= 0)
            close(server);
    }

    void forward(int client, int server)
    {
        std::vector<uint8_t> pending; // from the server, not yet relayed
        bool setup = true;
        unsigned count = 0;
        char buffer[65536];
        for (;;) {
            if (!setup && count >= m_limit) {
                m_cut = true;
                return;
            }
            pollfd fds[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(fds, 3, -1) <= 0 || fds[2].revents)
                return;
            if (fds[0].revents) {
                const ssize_t got = read(client, buffer, sizeof buffer);
                if (got <= 0 || !sendAll(server, buffer, static_cast<size_t>(got)))
                    return;
            }
            if (!fds[1].revents)
                continue;
            const ssize_t got = read(server, buffer, sizeof buffer);
            if (got <= 0)
                return;
            pending.insert(pending.end(), buffer, buffer + got);
            // Relays whole messages, up to the limit.
            size_t whole = 0;
            while (setup || count < m_limit) {
                const size_t size = messageSize(pending, whole, setup);
                if (!size || pending.size() - whole < size)
                    break;
                whole += size;
                if (setup)
                    setup = false;
                else
                    ++count;
            }
            if (!sendAll(client, reinterpret_cast<const char*>(pending.data()), whole))
                return;
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
        }
    }

    // The size of the message at `at`, 0 while its header is not all there.
    static size_t messageSize(const std::vector<uint8_t>& bytes, size_t at, bool setup)
    {
        const auto word = [&](size_t offset, size_t width) {
            uint32_t value = 0;
            for (size_t i = 0; i < width; ++i)
                value |= uint32_t(bytes[at + offset + i]) << (8 * i); // the client asked little-endian
            return value;
        };
        if (setup)
            return bytes.size() - at < 8 ? 0 : 8 + 4 * size_t(word(6, 2));
        if (bytes.size() - at < 32)
            return 0;
        const uint8_t type = bytes[at] & 0x7f;
        return type == 1 || type == 35 ? 32 + 4 * size_t(word(4, 4)) : 32; // a reply, a generic event
    }

    static bool sendAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    unsigned m_limit;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::string m_socketPath;
    std::string m_name;
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};

class ControlPanelProgramLosesItsServerTest : public cp_test::ProgramOnX11 {
protected:
    // Starts the program on the demo interface with its connection cut after `messages` messages;
    // answers whether the cut came before the start was over. Checks how the program ended.
    bool startCutAfter(unsigned messages)
    {
        SCOPED_TRACE(testing::Message() << "cut after " << messages << " messages");
        CutRelay relay(m_server->name(), messages);
        if (relay.name().empty()) {
            ADD_FAILURE() << "no relay for the program's connection";
            return false;
        }
        ChildProgram& program = launch({"--demo"}, {{"DISPLAY", relay.name()}});
        std::optional<int> status = program.wait(5s);
        if (!status && !relay.cut()) {
            // The start was over before the server had sent that much: no cut to come.
            program.signal(SIGTERM);
            EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
            return false;
        }
        status = program.wait(20s);
        const std::string log = program.log();
        EXPECT_TRUE(status && WIFEXITED(*status))
            << "ended by signal " << (status && WIFSIGNALED(*status) ? WTERMSIG(*status) : 0)
            << " (or still runs): " << log;
        // Inside the opening of the display Xlib itself ends the program, with status 1.
        if (status && WIFEXITED(*status)) {
            EXPECT_LE(WEXITSTATUS(*status), 1) << log;
        }
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("broke: the program ends."), std::string::npos) << log;
        m_programs.clear();
        return true;
    }
};

// Every fifth point of the start, from the opening of the display until the window shows.
TEST_F(ControlPanelProgramLosesItsServerTest, TheServerGoingAwayDuringTheStartEndsItWithItsLine)
{
    unsigned points = 0;
    for (unsigned messages = 0; startCutAfter(messages); messages += 5)
        ++points;
    EXPECT_GE(points, 10u) << "the start took fewer messages than expected: is the relay working?";
}

// Every point of the start, one after the other.
TEST_F(ControlPanelProgramLosesItsServerTest, LongTheServerGoingAwayAtEveryPointOfTheStart)
{
    if (!std::getenv("ORVO_LONG_TESTS"))
        GTEST_SKIP() << "a long run: set ORVO_LONG_TESTS";
    unsigned messages = 0;
    while (startCutAfter(messages))
        ++messages;
    EXPECT_GE(messages, 50u) << "the start took fewer messages than expected: is the relay working?";
}

} // namespace
