#pragma once
// The one source of time for the whole platform layer.
//
// Run-loop timers, NSTimer, mach_absolute_time and dispatch_time read the monotonic time;
// dispatch_walltime and CFAbsoluteTimeGetCurrent read the wall time. The program runs on the
// real clock; tests install a VirtualClock, which stands still until a test (or a run loop
// that would otherwise sleep) advances it. Thread-safe: any thread may read the time.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace orvo::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds since an arbitrary origin; never goes backwards.
    virtual uint64_t monotonicNanos() const = 0;
    // Nanoseconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t wallNanos() const = 0;
    // True for a clock that only moves when it is advanced.
    virtual bool isVirtual() const = 0;
};

// The steady and system clocks of the machine.
class RealClock final : public Clock {
public:
    uint64_t monotonicNanos() const override;
    int64_t wallNanos() const override;
    bool isVirtual() const override { return false; }
};

// A clock that moves only when advanced. Its wall time is an epoch plus the monotonic time; moving
// the wall clock alone (shiftWallBy) stands for a change of the system time, or for time the
// machine spent asleep, which the monotonic clock does not count.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint64_t startNanos = 1'000'000'000ULL,
                          int64_t wallEpochNanos = 1'700'000'000'000'000'000LL);
    uint64_t monotonicNanos() const override { return m_now.load(std::memory_order_acquire); }
    int64_t wallNanos() const override
    {
        return m_wallEpoch.load(std::memory_order_acquire) + static_cast<int64_t>(monotonicNanos());
    }
    bool isVirtual() const override { return true; }

    void advanceBy(uint64_t nanos) { m_now.fetch_add(nanos, std::memory_order_acq_rel); }
    // Moves to `nanos` when that lies ahead; a time in the past changes nothing.
    void advanceTo(uint64_t nanos);
    // Moves the wall time alone, forward or back; the monotonic time stays.
    void shiftWallBy(int64_t nanos) { m_wallEpoch.fetch_add(nanos, std::memory_order_acq_rel); }

private:
    std::atomic<uint64_t> m_now;
    std::atomic<int64_t> m_wallEpoch;
};

// The clock in force; the real clock unless a test installed another.
Clock& currentClock();

namespace detail {
extern std::atomic<Clock*> g_installedClock;
uint64_t realMonotonicNanos();
} // namespace detail

// currentClock().monotonicNanos(), without the call through the clock on the real clock: the run
// loop reads it several times a pass.
inline uint64_t monotonicNanos()
{
    if (Clock* clock = detail::g_installedClock.load(std::memory_order_acquire))
        return clock->monotonicNanos();
    return detail::realMonotonicNanos();
}
// Installs `clock` (not owned; it must outlive its use) or, with nullptr, the real clock again.
void setCurrentClock(Clock* clock);

// Lets `span` pass for the calling thread, as a call that blocks that long would: a virtual clock in
// force is moved forward by it at once, on the real clock the thread sleeps.
void waitFor(std::chrono::nanoseconds span);

} // namespace orvo::platform
