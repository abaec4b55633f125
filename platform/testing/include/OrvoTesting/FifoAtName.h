#pragma once
// A FIFO in place of a file the code under test reads. Should the code wait on it, the guard fails
// the test after a while and opens the FIFO's other end, so the test ends instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvo_test {

class FifoAtName {
public:
    explicit FifoAtName(std::string path) : m_path(std::move(path))
    {
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0) << m_path;
        m_watchdog = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::seconds(10), [this] { return m_finished; }))
                return;
            ADD_FAILURE() << "waited on the FIFO at " << m_path;
            // A reader blocked in open() gets its partner, then end of file.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~FifoAtName()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_watchdog.join();
    }
    FifoAtName(const FifoAtName&) = delete;
    FifoAtName& operator=(const FifoAtName&) = delete;

private:
    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watchdog;
};

} // namespace orvo_test
