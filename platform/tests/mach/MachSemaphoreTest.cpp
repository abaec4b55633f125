// Tests Mach semaphores: names, arguments, counting, time-outs and waking order.
#include <mach/mach.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each test makes its own semaphores through makeSemaphore, drives them with the semaphore calls
// and checks the codes these return. Tests that need blocked threads start them and then spin in
// awaitWaiters until the semaphore's own waiter count shows them queued, so nothing depends on
// sleeping long enough. kNoWait is a zero time-out that turns semaphore_timedwait into a poll,
// which keeps the test from hanging where the count is expected to be zero.
constexpr mach_timespec_t kNoWait{0, 0};

semaphore_t makeSemaphore(int value)
{
    // Starts as null so that a failed create, which EXPECT_EQ reports without stopping the test,
    // does not return an uninitialised name.
    semaphore_t sem = SEMAPHORE_NULL;
    EXPECT_EQ(KERN_SUCCESS, semaphore_create(mach_task_self(), &sem, SYNC_POLICY_FIFO, value));
    return sem;
}

// Spins (yielding) until `count` threads wait on `sem`.
void awaitWaiters(semaphore_t sem, int count)
{
    // `sem` must be live: a dead name counts as -1, which stays below `count`, and the loop has no
    // time limit.
    while (_semaphore_waiter_count(sem) < count)
        std::this_thread::yield();
}

TEST(MachSemaphore, NamesAreLiveAndDistinct)
{
    semaphore_t a = makeSemaphore(0);
    semaphore_t b = makeSemaphore(0);
    EXPECT_NE(SEMAPHORE_NULL, a);
    EXPECT_NE(SEMAPHORE_NULL, b);
    EXPECT_NE(a, b);
    EXPECT_NE(TASK_NULL, mach_task_self());
    EXPECT_EQ(KERN_SUCCESS, semaphore_destroy(mach_task_self(), a));
    semaphore_t c = makeSemaphore(0);
    EXPECT_NE(a, c) << "a destroyed name is not handed out again at once";
    semaphore_destroy(mach_task_self(), b);
    semaphore_destroy(mach_task_self(), c);
}

TEST(MachSemaphore, RefusesBadArguments)
{
    semaphore_t sem = SEMAPHORE_NULL;
    task_t self = mach_task_self();
    EXPECT_EQ(KERN_INVALID_TASK, semaphore_create(self + 1, &sem, SYNC_POLICY_FIFO, 0));
    EXPECT_EQ(KERN_INVALID_ARGUMENT, semaphore_create(self, nullptr, SYNC_POLICY_FIFO, 0));
    EXPECT_EQ(KERN_INVALID_ARGUMENT, semaphore_create(self, &sem, 7, 0));
    EXPECT_EQ(KERN_INVALID_ARGUMENT, semaphore_create(self, &sem, SYNC_POLICY_FIFO, -1));
    // The refused calls that were given &sem must not have stored a name in it.
    EXPECT_EQ(SEMAPHORE_NULL, sem);

    semaphore_t dead = makeSemaphore(0);
    ASSERT_EQ(KERN_SUCCESS, semaphore_destroy(self, dead));
    for (semaphore_t name : {SEMAPHORE_NULL, dead}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(KERN_INVALID_ARGUMENT, semaphore_signal(name));
        EXPECT_EQ(KERN_INVALID_ARGUMENT, semaphore_wait(name));
        // A bad name is reported as such even with a zero time-out, not as
        // KERN_OPERATION_TIMED_OUT.
        EXPECT_EQ(KERN_INVALID_ARGUMENT, semaphore_timedwait(name, kNoWait));
        EXPECT_EQ(KERN_INVALID_ARGUMENT, semaphore_destroy(self, name));
        EXPECT_EQ(-1, _semaphore_waiter_count(name));
    }
    semaphore_t live = makeSemaphore(0);
    EXPECT_EQ(KERN_INVALID_TASK, semaphore_destroy(self + 1, live));
    // The nanoseconds must stay below 1,000,000,000; a whole second belongs in the seconds field.
    EXPECT_EQ(KERN_INVALID_VALUE, semaphore_timedwait(live, mach_timespec_t{0, 1'000'000'000}));
    semaphore_destroy(self, live);
}

TEST(MachSemaphore, CountsSignalsAndTimesOut)
{
    semaphore_t sem = makeSemaphore(2);
    EXPECT_EQ(KERN_SUCCESS, semaphore_wait(sem));
    EXPECT_EQ(KERN_SUCCESS, semaphore_timedwait(sem, kNoWait));
    // The two waits above took the count from 2 to 0, so this one really waits, for 1,000,000 ns
    // or one millisecond.
    EXPECT_EQ(KERN_OPERATION_TIMED_OUT, semaphore_timedwait(sem, mach_timespec_t{0, 1'000'000}));
    EXPECT_EQ(0, _semaphore_waiter_count(sem)) << "a waiter that gave up leaves the queue";
    // With nobody waiting, signals add up: the count goes from 0 to 2, the next two waits take it
    // back to 0, and the poll after them times out.
    EXPECT_EQ(KERN_SUCCESS, semaphore_signal(sem));
    EXPECT_EQ(KERN_SUCCESS, semaphore_signal(sem));
    EXPECT_EQ(KERN_SUCCESS, semaphore_wait(sem));
    EXPECT_EQ(KERN_SUCCESS, semaphore_wait(sem));
    EXPECT_EQ(KERN_OPERATION_TIMED_OUT, semaphore_timedwait(sem, kNoWait));
    semaphore_destroy(mach_task_self(), sem);
}

TEST(MachSemaphore, WakesWaitersInTheOrderTheyCame)
{
    semaphore_t sem = makeSemaphore(0);
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            EXPECT_EQ(KERN_SUCCESS, semaphore_wait(sem));
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(i);
        });
        // The next thread starts only once this one is queued, which fixes the order of arrival as
        // 0, 1, 2, 3.
        awaitWaiters(sem, i + 1);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(KERN_SUCCESS, semaphore_signal(sem));
        // A signal hands the count to the first waiter: a wait started now must queue behind the rest.
        EXPECT_EQ(KERN_OPERATION_TIMED_OUT, semaphore_timedwait(sem, kNoWait));
        // Thread i must record itself before the next signal, or two woken threads could race for
        // orderMutex and be logged out of order. The lock is dropped on each pass to let the woken
        // thread in.
        while (true) {
            std::lock_guard<std::mutex> lock(orderMutex);
            if (order.size() == static_cast<size_t>(i + 1))
                break;
        }
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), order);
    semaphore_destroy(mach_task_self(), sem);
}

TEST(MachSemaphore, DestroyWakesWaitersAsTerminated)
{
    semaphore_t sem = makeSemaphore(0);
    std::atomic<int> terminated{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            if (semaphore_wait(sem) == KERN_TERMINATED)
                ++terminated;
        });
    // Both threads must be queued first: one that called semaphore_wait after the destroy would
    // get KERN_INVALID_ARGUMENT and not be counted.
    awaitWaiters(sem, 2);
    EXPECT_EQ(KERN_SUCCESS, semaphore_destroy(mach_task_self(), sem));
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(2, terminated.load());
}

} // namespace
