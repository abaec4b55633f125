#include "OrvoPlatform/FutexMutex.h"

#if !ORVO_THREAD_SANITIZER

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvo::platform {

void FutexMutex::lockContended()
{
    while (m_state.exchange(2, std::memory_order_acquire) != 0)
        syscall(SYS_futex, &m_state, FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
}

void FutexMutex::wakeOne()
{
    syscall(SYS_futex, &m_state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace orvo::platform

#endif
