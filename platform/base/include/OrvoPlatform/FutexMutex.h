#pragma once
// A lock for paths that take it very often and almost never find it held (the run loop's passes,
// the simulated bus's transfers), where a pthread mutex costs several times the instructions of
// one atomic exchange each way. A futex word: 0 free, 1 held, 2 held with a thread waiting. A
// waiter sleeps, so a holder may take its time. Under ThreadSanitizer it is a std::mutex, a lock
// the sanitizer knows. Not recursive.
#include <OrvoPlatform/Sanitizers.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace orvo::platform {

#if ORVO_THREAD_SANITIZER
using FutexMutex = std::mutex;
#else
class FutexMutex {
public:
    FutexMutex() = default;
    FutexMutex(const FutexMutex&) = delete;
    FutexMutex& operator=(const FutexMutex&) = delete;

    void lock()
    {
        uint32_t expected = 0;
        if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            lockContended();
    }
    bool try_lock()
    {
        uint32_t expected = 0;
        return m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    void unlock()
    {
        if (m_state.exchange(0, std::memory_order_release) == 2)
            wakeOne();
    }

private:
    // Marks the lock as waited for and sleeps until it is free, then holds it.
    void lockContended();
    // Wakes one thread sleeping in lockContended.
    void wakeOne();
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word");
    std::atomic<uint32_t> m_state{0};
};
#endif

} // namespace orvo::platform
