#include "Vosk/CriticalSection.h"

#include <new>

#include "Vosk/RegularAllocator.h"

namespace Orvo::Vosk {

DA::RegularAllocator CriticalSection::s_heap{"?"};

static_assert(sizeof(CriticalSection) == 32, "critical-section records fill the pool's 32-byte objects");

void CriticalSection::init()
{
    if (!m_bCreated) {
        // Cannot fail for the current task and these arguments.
        m_semaphore = 0;
        semaphore_create(mach_task_self(), &m_semaphore, SYNC_POLICY_FIFO, 0);
    }
    m_owner.store(0, std::memory_order_relaxed);
    m_uRecursion = 0;
    m_iContention.store(0, std::memory_order_relaxed);
    m_bCreated = true;
}

void CriticalSection::deInit()
{
    if (m_bCreated) {
        semaphore_destroy(mach_task_self(), m_semaphore);
        m_semaphore = 0;
        m_bCreated = false;
    }
}

bool CriticalSection::isOwnedByCurrentThread() const
{
    pthread_t owner = m_owner.load(std::memory_order_relaxed);
    return owner != 0 && pthread_equal(owner, pthread_self());
}

void CriticalSection::enter()
{
    if (isOwnedByCurrentThread()) {
        ++m_uRecursion;
        return;
    }
    if (m_iContention.fetch_add(1, std::memory_order_acq_rel) > 0)
        semaphore_wait(m_semaphore);
    m_owner.store(pthread_self(), std::memory_order_relaxed);
    m_uRecursion = 1;
}

void CriticalSection::leave()
{
    if (m_uRecursion >= 2) {
        --m_uRecursion;
        return;
    }
    m_owner.store(0, std::memory_order_relaxed);
    m_uRecursion = 0;
    if (m_iContention.fetch_sub(1, std::memory_order_acq_rel) >= 2)
        semaphore_signal(m_semaphore);
}

CriticalSection* CriticalSection::create()
{
    CriticalSection* section = new (s_heap.allocate(sizeof(CriticalSection))) CriticalSection;
    section->init();
    return section;
}

void CriticalSection::destroy(CriticalSection* section)
{
    if (!section)
        return;
    section->deInit();
    section->~CriticalSection();
    s_heap.deallocate(section);
}

bool CriticalSection::staticInit()
{
    s_heap.start(sizeof(CriticalSection), 40, 512);
    return true;
}

void CriticalSection::staticDeInit()
{
    s_heap.stop();
}

} // namespace Orvo::Vosk
