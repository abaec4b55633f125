#pragma once
// Pins the calling thread to one processor core while the object lives, so that what the thread
// starts meanwhile (posix_spawn, fork) runs on that core alone; the thread's earlier cores come
// back when it goes. With the cores this process may use.
#include <sched.h>

#include <vector>

namespace orvo_bench {

class PinnedCore {
public:
    explicit PinnedCore(int core)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        m_pinned = sched_getaffinity(0, sizeof m_before, &m_before) == 0 &&
                   sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedCore()
    {
        if (m_pinned)
            sched_setaffinity(0, sizeof m_before, &m_before);
    }
    PinnedCore(const PinnedCore&) = delete;
    PinnedCore& operator=(const PinnedCore&) = delete;

    // False when the core could not be had (not one this process may use): nothing changed.
    bool pinned() const { return m_pinned; }

private:
    cpu_set_t m_before;
    bool m_pinned = false;
};

// The cores the calling thread may run on, lowest first.
inline std::vector<int> allowedCores()
{
    std::vector<int> cores;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &set))
                cores.push_back(core);
    return cores;
}

} // namespace orvo_bench
