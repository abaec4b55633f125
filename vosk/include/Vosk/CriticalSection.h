#pragma once
// CriticalSection: the core library's recursive lock, built on one Mach semaphore.
//
// Any thread may enter; the owner may enter again and leaves as often as it entered. A waiting
// thread blocks on the semaphore until the owner's last leave hands the lock on, in the order in
// which the threads started to wait. Only the contention count is changed by more than one thread.
//
// Free-standing critical sections come from the pool s_heap (create/destroy), which staticInit
// prepares and staticDeInit releases; a lock embedded in another object (every pool carries one)
// is set up in place with init/deInit.
#include <atomic>
#include <cstdint>
#include <pthread.h>

#include <mach/semaphore.h>

namespace Orvo::Vosk {

namespace DA {
class RegularAllocator;
}

class CriticalSection {
public:
    constexpr CriticalSection() noexcept = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Creates the semaphore (FIFO, count 0) and clears owner, recursion and contention counts.
    // The lock must not be in use. A lock whose semaphore exists keeps it.
    void init();
    // Destroys the semaphore when it was created. The lock must not be in use.
    void deInit();

    void enter();
    // By the owner only.
    void leave();

    // True when the calling thread holds the lock.
    bool isOwnedByCurrentThread() const;
    uint32_t recursionCount() const { return m_uRecursion; }
    semaphore_t semaphore() const { return m_semaphore; }

    // A critical section from the pool, set up with init; the pool must be prepared (staticInit).
    static CriticalSection* create();
    // Destroys the semaphore and returns the record to the pool; null does nothing.
    static void destroy(CriticalSection* section);

    // Prepares the pool of critical sections: objects of 32 bytes, a first packet of 40, at most
    // 512 per packet. Always true.
    static bool staticInit();
    // Releases the pool with every record still allocated from it.
    static void staticDeInit();

    static DA::RegularAllocator s_heap;

private:
    semaphore_t m_semaphore = 0;
    std::atomic<pthread_t> m_owner{0}; // read by contenders to see whether they own it; 0 when free
    uint32_t m_uRecursion = 0;
    std::atomic<int32_t> m_iContention{0}; // threads that hold or wait for the lock
    bool m_bCreated = false;
};

// Holds a critical section for the life of the guard.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : m_section(section) { m_section.enter(); }
    ~CriticalSectionGuard() { m_section.leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& m_section;
};

} // namespace Orvo::Vosk
