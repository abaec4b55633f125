#pragma once
// Another copy of a program as the running applications' locks see one
// (OrvoPlatform/RunningApplications.h): a process holding the lock of
// "<identifier>.<number>.lock" in a lock folder, under a number that is no process's, its file
// holding what the test gives as the copy's record of where it shows. Ended by its pid, and its
// file removed, when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace orvo_test {

class OtherRunningCopy {
public:
    OtherRunningCopy(const std::string& lockFolder, const std::string& identifier,
                     const std::string& record = {})
        : m_number(getpid() + 1000000),
          m_lock(lockFolder + "/" + identifier + "." + std::to_string(m_number) + ".lock")
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            const int fd = open(m_lock.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0 && flock(fd, LOCK_EX) == 0 &&
                write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size()) &&
                write(ready[1], "r", 1) == 1)
                pause();
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        m_running = m_pid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~OtherRunningCopy()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        unlink(m_lock.c_str());
    }
    OtherRunningCopy(const OtherRunningCopy&) = delete;
    OtherRunningCopy& operator=(const OtherRunningCopy&) = delete;

    bool running() const { return m_running; }
    // The process id its file names.
    pid_t number() const { return m_number; }

private:
    pid_t m_number;
    std::string m_lock;
    pid_t m_pid = -1;
    bool m_running = false;
};

} // namespace orvo_test
