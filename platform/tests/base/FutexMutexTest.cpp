// Tests the futex mutex: its holders exclude each other.
#include <OrvoPlatform/FutexMutex.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

// The lock keeps out every other holder, also when many threads wait for it at once.
TEST(FutexMutex, HoldersExcludeEachOther)
{
    orvo::platform::FutexMutex mutex;
    long counter = 0; // not atomic: only the lock keeps the increments whole
    constexpr int kThreads = 4;
    constexpr int kRounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<orvo::platform::FutexMutex> lock(mutex);
                ++counter;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}
