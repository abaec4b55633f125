#pragma once
// A program a test starts as a process of its own (the built application, say), with extra
// environment variables and its output in a log file, ended by its pid when the object goes. The
// constructor returns once the child has become the program (its exec is done) or has failed to,
// so a test's clock for the program starts at its exec.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvo_test {

class ChildProgram {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // HOME, the XDG folders a program keeps its files in and the base of its running-copy locks,
    // all below `root`: a test's program touches nothing of the user's.
    static Environment privateFolders(const std::string& root)
    {
        return {{"HOME", root},
                {"XDG_CONFIG_HOME", root + "/config"},
                {"XDG_STATE_HOME", root + "/state"},
                {"XDG_RUNTIME_DIR", root + "/run"},
                {"ORVO_RUNNING_BASE", root + "/run"}};
    }

    // Starts `program` (a path, or a name looked up in PATH) with `args`; `env` is added to (or
    // overrides) this process's environment. Its standard output and error go to `logFile`
    // (nowhere when empty).
    ChildProgram(const std::string& program, const std::vector<std::string>& args,
                 const Environment& env = {}, const std::string& logFile = {})
        : m_logFile(logFile)
    {
        // Closed by the exec: its end of file tells the exec is done.
        int exec[2];
        if (pipe2(exec, O_CLOEXEC) != 0)
            exec[0] = exec[1] = -1;
        m_pid = fork();
        if (m_pid != 0) {
            if (exec[1] >= 0)
                close(exec[1]);
            if (exec[0] >= 0) {
                char byte = 0;
                while (m_pid > 0 && read(exec[0], &byte, 1) < 0 && errno == EINTR) {
                }
                close(exec[0]);
            }
            return;
        }
        // Only its copies as standard output and error pass to the program.
        const int out = open(logFile.empty() ? "/dev/null" : logFile.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    ~ChildProgram()
    {
        if (running()) {
            kill(m_pid, SIGKILL);
            wait(std::chrono::seconds(10));
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0 && !m_status; }
    void signal(int sig) const
    {
        if (running())
            kill(m_pid, sig);
    }

    // Waits up to `timeout` for the program to end; answers its wait status (as waitpid gives it),
    // or nothing while it still runs.
    std::optional<int> wait(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (running()) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            else if (std::chrono::steady_clock::now() >= end)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_status;
    }
    // Waits up to `timeout` until the program's main thread waits in one of the system calls
    // `calls` (numbers as SYS_flock names them); false when it did not, or the program ended.
    bool waitUntilInSystemCall(std::initializer_list<long> calls, std::chrono::milliseconds timeout)
    {
        const std::string file =
            "/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) + "/syscall";
        for (auto end = std::chrono::steady_clock::now() + timeout; !wait(std::chrono::milliseconds(0));
             std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            // The call's number and its arguments, or "running" outside a system call.
            long call = -1;
            if (std::ifstream(file) >> call && std::find(calls.begin(), calls.end(), call) != calls.end())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
        }
        return false;
    }
    // Waits up to `timeout` until the program idles in its run loop, its main thread asleep in an
    // epoll wait for the next event, as it is between the passes of the loop once it has started.
    bool waitUntilIdle(std::chrono::milliseconds timeout)
    {
        return waitUntilInSystemCall({SYS_epoll_pwait2, SYS_epoll_pwait, SYS_epoll_wait}, timeout);
    }

    // True when the program ended by exiting with `code`.
    static bool exitedWith(const std::optional<int>& status, int code)
    {
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
    }

    // What the program wrote so far.
    std::string log() const
    {
        std::ifstream in(m_logFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::string m_logFile;
};

} // namespace orvo_test
