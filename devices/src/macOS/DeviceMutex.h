#pragma once
// The device mutex: recursive, since a connect holds it while its post-connect step and the HID
// sends that hold it make control transfers, which take it again. A poll takes it for every one of
// its transfers and almost never finds it held, so it is a futex-word lock with the owning thread
// and a depth beside it: the first take costs one atomic exchange each way, far below a recursive
// pthread mutex, and looks at the owner only when the word is taken (taking it again on the owning
// thread: a failed exchange and one compare). A waiter sleeps, so a holder may spend a transfer's
// whole time-out inside it.
#include <OrvoPlatform/CurrentThread.h>
#include <OrvoPlatform/FutexMutex.h>

#include <atomic>
#include <cstdint>

namespace Orvo::Dax2 {

class DeviceMutex {
public:
    DeviceMutex() = default;
    DeviceMutex(const DeviceMutex&) = delete;
    DeviceMutex& operator=(const DeviceMutex&) = delete;

    void lock()
    {
        const uintptr_t self = orvo::platform::currentThreadId();
        // A try by the holder fails, also on the pthread mutex that stands in for the lock word
        // under ThreadSanitizer (as POSIX has it for a mutex locked by any thread).
        if (!m_lock.try_lock()) {
            // Only the holder stores its own id here, and it stores 0 before it lets the lock go,
            // so a thread finds its own id exactly while it holds the lock.
            if (m_owner.load(std::memory_order_relaxed) == self) {
                ++m_depth;
                return;
            }
            m_lock.lock();
        }
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }

    void unlock()
    {
        if (--m_depth > 0)
            return;
        m_owner.store(0, std::memory_order_relaxed);
        m_lock.unlock();
    }

private:
    orvo::platform::FutexMutex m_lock;
    std::atomic<uintptr_t> m_owner{0}; // the holder's thread, 0 while free
    unsigned m_depth = 0;              // takes by the holder; touched only by the holder
};

} // namespace Orvo::Dax2
