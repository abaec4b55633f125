// The device mutex (the OSImpl's): re-entered on its holding thread, exclusive across threads at
// every depth.
#include "macOS/USBDeviceOSImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using DeviceMutex = std::remove_reference_t<decltype(std::declval<Orvo::Dax2::USBDevice::OSImpl&>().mutex())>;

// Takes and lets go of `mutex` on another thread. A mutex that stays held ends the program after a
// generous deadline rather than hang it: the other thread cannot be stopped.
void otherThreadTakes(DeviceMutex& mutex)
{
    std::promise<void> taken;
    std::future<void> done = taken.get_future();
    std::thread other([&] {
        std::lock_guard<DeviceMutex> lock(mutex);
        taken.set_value();
    });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "another thread could not take the device mutex\n");
        std::abort();
    }
    other.join();
}

TEST(DeviceMutex, IsFreeForOtherThreadsOnceEveryTakeIsLetGo)
{
    DeviceMutex mutex;
    for (int depth : {1, 2, 5}) {
        SCOPED_TRACE(depth);
        for (int i = 0; i < depth; ++i)
            mutex.lock();
        for (int i = 0; i < depth; ++i)
            mutex.unlock();
        otherThreadTakes(mutex);
        // And the holder of before takes it afresh after the other thread had it.
        mutex.lock();
        mutex.lock();
        mutex.unlock();
        mutex.unlock();
    }
}

// Threads take the mutex twice, nested, and change a plain counter at both depths, also between
// the inner let-go and the outer one: a lost update means two threads were inside at once.
TEST(DeviceMutex, ExcludesOtherThreadsAtEveryDepth)
{
    DeviceMutex mutex;
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<DeviceMutex> outer(mutex);
                ++counter;
                {
                    std::lock_guard<DeviceMutex> inner(mutex);
                    ++counter;
                }
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(3L * kThreads * kRounds, counter);
}

} // namespace
