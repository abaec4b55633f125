#pragma once
// Threads that cannot start, as at the system's thread limit, which does not bind a test that
// runs as root: while the scope lasts, every new thread of the process asks for a stack larger
// than the address space, so pthread_create fails with EAGAIN and std::thread throws
// std::system_error. Threads that run already are not touched.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>

namespace orvo_test {

class ScopedThreadStartFailure {
public:
    ScopedThreadStartFailure()
    {
        pthread_attr_t huge;
        EXPECT_EQ(pthread_getattr_default_np(&m_before), 0);
        EXPECT_EQ(pthread_attr_init(&huge), 0);
        EXPECT_EQ(pthread_attr_setstacksize(&huge, SIZE_MAX / 4), 0);
        EXPECT_EQ(pthread_setattr_default_np(&huge), 0);
        pthread_attr_destroy(&huge);
    }
    ~ScopedThreadStartFailure()
    {
        EXPECT_EQ(pthread_setattr_default_np(&m_before), 0);
        pthread_attr_destroy(&m_before);
    }
    ScopedThreadStartFailure(const ScopedThreadStartFailure&) = delete;
    ScopedThreadStartFailure& operator=(const ScopedThreadStartFailure&) = delete;

private:
    pthread_attr_t m_before;
};

} // namespace orvo_test
