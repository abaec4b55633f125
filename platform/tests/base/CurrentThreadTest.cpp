// Tests the current thread's number: stable within a thread, distinct between threads.
#include <OrvoPlatform/CurrentThread.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

// A thread's number holds while it runs and differs from every other running thread's.
TEST(CurrentThread, IdIsStableWithinAThreadAndDistinctBetweenThreads)
{
    uintptr_t mine = orvo::platform::currentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(orvo::platform::currentThreadId(), mine);
    uintptr_t other = 0;
    std::thread thread([&] { other = orvo::platform::currentThreadId(); });
    thread.join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}
