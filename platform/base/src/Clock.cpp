#include "OrvoPlatform/Clock.h"

#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace orvo::platform {

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

// The kernel's clock_gettime in the vDSO, called without the C library's wrapper in front: an idle
// wake then touches neither the wrapper's page nor the linker data that leads to the vDSO. Null
// where the process has no vDSO (under valgrind, for one): then the C library is called.
ClockGettime findKernelClock()
{
    void* vdso = dlopen("linux-vdso.so.1", RTLD_LAZY | RTLD_NOLOAD);
    return vdso ? reinterpret_cast<ClockGettime>(dlsym(vdso, "__vdso_clock_gettime")) : nullptr;
}

// Zero until static initialisation reaches it, so a clock read before then calls the C library.
const ClockGettime s_kernelClock = findKernelClock();

} // namespace

// The clock of steady_clock, read directly: the run loop reads it on every pass.
[[gnu::hot]] uint64_t detail::realMonotonicNanos()
{
    timespec now;
    if (!s_kernelClock || s_kernelClock(CLOCK_MONOTONIC, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t RealClock::monotonicNanos() const
{
    return detail::realMonotonicNanos();
}

int64_t RealClock::wallNanos() const
{
    using namespace std::chrono;
    return static_cast<int64_t>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

VirtualClock::VirtualClock(uint64_t startNanos, int64_t wallEpochNanos)
    : m_now(startNanos), m_wallEpoch(wallEpochNanos)
{
}

void VirtualClock::advanceTo(uint64_t nanos)
{
    uint64_t now = m_now.load(std::memory_order_acquire);
    while (nanos > now && !m_now.compare_exchange_weak(now, nanos, std::memory_order_acq_rel)) {
    }
}

namespace {
RealClock& realClock()
{
    static RealClock* clock = new RealClock; // immortal: statics may read the time during exit
    return *clock;
}
} // namespace

std::atomic<Clock*> detail::g_installedClock{nullptr};

Clock& currentClock()
{
    Clock* clock = detail::g_installedClock.load(std::memory_order_acquire);
    return clock ? *clock : realClock();
}

void setCurrentClock(Clock* clock)
{
    detail::g_installedClock.store(clock, std::memory_order_release);
}

void waitFor(std::chrono::nanoseconds span)
{
    if (span.count() <= 0)
        return;
    if (auto* clock = dynamic_cast<VirtualClock*>(&currentClock()))
        clock->advanceBy(static_cast<uint64_t>(span.count()));
    else
        std::this_thread::sleep_for(span);
}

} // namespace orvo::platform
