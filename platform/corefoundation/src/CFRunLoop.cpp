/*
 * Puts the C run loop functions on top of one Loop object per thread. A call turns its mode name
 * into a small ModeId through a process-wide table, finds the Loop behind the CFRunLoopRef with
 * loopOf, and forwards to the engine. Runs act on the calling thread's own loop, while stopping,
 * waking and queries take the loop as an argument. Timer dates cross between wall-clock
 * CFAbsoluteTime and the engine's monotonic nanoseconds here as well.
 */
#include <CoreFoundation/CFRunLoop.h>

#include <CoreFoundation/CFString.h>
#include <objc/runtime.h>

#include <cmath>
#include <iterator>
#include <mutex>

#include "OrvoPlatform/Clock.h"
#include "OrvoPlatform/MainThread.h"
#include "RunLoopObjects.h"

const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");
const CFRunLoopMode _kCFRunLoopModalPanelMode = CFSTR("NSModalPanelRunLoopMode");
const CFRunLoopMode _kCFRunLoopEventTrackingMode = CFSTR("NSEventTrackingRunLoopMode");

namespace orvo::platform::cf {

std::atomic<CFTypeID> g_loopTypeID{_kCFRuntimeNotATypeID};

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kAbsoluteEpochNanos = 978'307'200LL * kNanosPerSecond; // 2001-01-01 in Unix time
constexpr CFAbsoluteTime kFarFuture = 63113904000.0; // 4001-01-01, what "never" reads back as

struct ModeTable {
    // The built-in modes' names, never changed: the usual names are recognised without the lock.
    const CFStringRef builtin[4]{CFSTR("kCFRunLoopDefaultMode"), CFSTR("kCFRunLoopCommonModes"),
                                 CFSTR("NSModalPanelRunLoopMode"), CFSTR("NSEventTrackingRunLoopMode")};
    std::mutex lock;
    // Indexed by ModeId; the built-in ids come first.
    std::vector<CFStringRef> names{std::begin(builtin), std::end(builtin)};
};

ModeTable& modeTable()
{
    static ModeTable* table = new ModeTable; // immortal: loops of exiting threads still name modes
    return *table;
}

// Seconds since 2001, negative before it: a wall clock at 978,307,201.5 s Unix time gives 1.5.
CFAbsoluteTime absoluteNow(const platform::Clock& clock)
{
    return static_cast<double>(clock.wallNanos() - kAbsoluteEpochNanos) / 1e9;
}

const CFRuntimeClass kRunLoopClass = {"__CFRunLoop", nullptr, destroy<__CFRunLoop>,
                                      nullptr,       nullptr, nullptr};

CFRunLoopRef makeLoop(bool main)
{
    auto* rl = _CFRuntimeCreate<__CFRunLoop>(CFRunLoopGetTypeID());
    rl->loop = std::make_unique<Loop>(rl, main);
    return rl;
}

// The loop of a thread other than the main one, released when the thread ends.
struct ThreadLoop {
    CFRunLoopRef loop = nullptr;
    ~ThreadLoop()
    {
        if (loop)
            CFRelease(loop);
    }
};

} // namespace

ModeId modeIdFor(CFStringRef name, const char* function)
{
    if (!name)
        fatal(function, "NULL mode");
    // The common modes, the mode of a timer re-armed on every tick, by identity first (null while
    // static initialisation has not reached the constant: then the table answers).
    if (name == kCFRunLoopCommonModes)
        return kCommonModesId;
    ModeTable& table = modeTable();
    // The index is the id, so the order of builtin must agree with the built-in ModeId constants
    // that the engine compares against.
    for (size_t i = 0; i < std::size(table.builtin); ++i) {
        if (table.builtin[i] == name)
            return static_cast<ModeId>(i);
    }
    // Held across both searches and the append, so two threads bringing the same new name get one
    // id.
    std::lock_guard<std::mutex> lock(table.lock);
    for (size_t i = 0; i < table.names.size(); ++i) {
        if (table.names[i] == name)
            return static_cast<ModeId>(i);
    }
    // Equal text in a different string object must find the same mode, which the pointer
    // comparison above cannot see.
    for (size_t i = 0; i < table.names.size(); ++i) {
        if (CFEqual(table.names[i], name))
            return static_cast<ModeId>(i);
    }
    // The copy keeps later changes to a caller's mutable string out of the table. Entries are
    // never removed or reordered, so an id stays valid; the first new name gets 4.
    table.names.push_back(CFStringCreateCopy(kCFAllocatorDefault, name));
    return static_cast<ModeId>(table.names.size() - 1);
}

// The returned reference is borrowed from the table. An id that was never handed out makes at()
// throw.
CFStringRef modeNameFor(ModeId id)
{
    ModeTable& table = modeTable();
    std::lock_guard<std::mutex> lock(table.lock);
    return table.names.at(id);
}

// Measures how far away the date is on the wall clock and applies that distance to the monotonic
// clock: 2.5 s ahead at monotonic 10 s gives 12,500,000,000.
uint64_t monotonicFromAbsolute(CFAbsoluteTime date)
{
    const platform::Clock& clock = platform::currentClock();
    // The wall clock first: time that passes between the two reads (a preemption, say) then makes
    // the timer late, which the loop tolerates, and never early.
    double ahead = date - absoluteNow(clock);
    uint64_t now = clock.monotonicNanos();
    // NaN fails both range tests below and would reach llround, so it is caught first and counts
    // as due now.
    if (std::isnan(ahead))
        return now;
    if (ahead >= kForeverSeconds)
        return kNever;
    if (ahead <= -kForeverSeconds)
        return 0;
    // Rounds to whole microseconds, since a double holding a present-day date resolves only about
    // 0.12 µs: 0.1234567 s becomes 123,457,000 ns.
    int64_t aheadNanos = std::llround(ahead * 1e6) * 1000;
    // Without this the unsigned sum would wrap to a far future time: a date 3 s ago at monotonic 1
    // s gives 0.
    if (aheadNanos < 0 && static_cast<uint64_t>(-aheadNanos) > now)
        return 0;
    return now + aheadNanos;
}

CFAbsoluteTime absoluteFromMonotonic(uint64_t nanos)
{
    if (nanos == kNever)
        return kFarFuture;
    const platform::Clock& clock = platform::currentClock();
    uint64_t now = clock.monotonicNanos();
    // Subtracts the smaller from the larger, as the unsigned difference would wrap for a time
    // already passed.
    double ahead = nanos >= now ? static_cast<double>(nanos - now) : -static_cast<double>(now - nanos);
    return absoluteNow(clock) + std::round(ahead / 1e3) / 1e6;
}

// A stack, because a callout may run the loop again and open a pass inside this one.
[[gnu::hot]] void Loop::beginPass()
{
    m_pools.push_back(objc_autoreleasePoolPush());
}

[[gnu::hot]] void Loop::endPass()
{
    void* pool = m_pools.back();
    // The token leaves the stack before the drain, whose deallocations may run code that enters
    // the loop again.
    m_pools.pop_back();
    objc_autoreleasePoolPop(pool);
}

} // namespace orvo::platform::cf

using namespace orvo::platform::cf;

CFAbsoluteTime CFAbsoluteTimeGetCurrent()
{
    return absoluteNow(orvo::platform::currentClock());
}

CFTypeID CFRunLoopGetTypeID()
{
    static const CFTypeID typeID = [] {
        CFTypeID registered = _CFRuntimeRegisterClass(&kRunLoopClass);
        g_loopTypeID.store(registered, std::memory_order_relaxed);
        return registered;
    }();
    return typeID;
}

// The first call may come from any thread, so the main role is passed explicitly. This reference
// is never released.
CFRunLoopRef CFRunLoopGetMain()
{
    static const CFRunLoopRef main = makeLoop(true);
    return main;
}

// The caller gets a borrowed reference; off the main thread, it must be retained to outlast the
// thread.
CFRunLoopRef CFRunLoopGetCurrent()
{
    if (orvo::platform::isMainThread())
        return CFRunLoopGetMain();
    thread_local ThreadLoop current;
    if (!current.loop)
        current.loop = makeLoop(false);
    return current.loop;
}

// Names the innermost run's mode, or returns null when the loop is not running. The caller owns
// the result.
CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef rl)
{
    std::optional<ModeId> mode = loopOf(rl, __func__).currentMode();
    return mode ? static_cast<CFRunLoopMode>(CFRetain(modeNameFor(*mode))) : nullptr;
}

// Items already in the common modes join the new mode at once; adding a mode twice changes
// nothing.
void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode)
{
    loopOf(rl, __func__).addCommonMode(modeIdFor(mode, __func__));
}

void CFRunLoopRun()
{
    CFRunLoopRunResult result;
    do {
        // 1e10 seconds is about 317 years, and a timeout merely starts another run. Only a stop,
        // or a mode left without timers and sources, ends the loop; observers alone do not keep it
        // going.
        result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e10, false);
    } while (result != kCFRunLoopRunStopped && result != kCFRunLoopRunFinished);
}

CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled)
{
    ModeId id = modeIdFor(mode, __func__);
    Loop& loop = loopOf(CFRunLoopGetCurrent(), __func__);
    // The cast needs the engine's RunResult values to equal the CFRunLoopRunResult ones.
    return static_cast<CFRunLoopRunResult>(loop.run(id, nanosFromSeconds(seconds), returnAfterSourceHandled));
}

// Sets the stop flag before waking the loop, so the pass that wakes finds it.
void CFRunLoopStop(CFRunLoopRef rl)
{
    loopOf(rl, __func__).stop();
}

void CFRunLoopWakeUp(CFRunLoopRef rl)
{
    loopOf(rl, __func__).wakeUp();
}

// Yields kNever when no timer in the mode is waiting for a date.
UInt64 _CFRunLoopGetNextTimerFireNanos(CFRunLoopRef rl, CFRunLoopMode mode)
{
    return loopOf(rl, __func__).nextTimerFireNanos(modeIdFor(mode, __func__));
}

// The counts come from one locked read, so they agree with each other; null outputs are skipped.
void _CFRunLoopGetItemCounts(CFRunLoopRef rl, CFRunLoopMode mode, CFIndex* timers, CFIndex* sources,
                             CFIndex* observers)
{
    const auto counts = loopOf(rl, __func__).itemCounts(modeIdFor(mode, __func__));
    if (timers)
        *timers = static_cast<CFIndex>(counts.timers);
    if (sources)
        *sources = static_cast<CFIndex>(counts.sources);
    if (observers)
        *observers = static_cast<CFIndex>(counts.observers);
}

// True once the innermost run is stopped, is past its deadline, or was asked to return after a
// source; false when nothing runs.
Boolean _CFRunLoopInnermostRunEnds(CFRunLoopRef rl)
{
    return loopOf(rl, __func__).innermostRunEnds();
}

// Here a timed-out result means idle: a pass found nothing ready and nothing to fire.
CFRunLoopRunResult _CFRunLoopRunUntilIdle(CFRunLoopMode mode)
{
    ModeId id = modeIdFor(mode, __func__);
    return static_cast<CFRunLoopRunResult>(loopOf(CFRunLoopGetCurrent(), __func__).runUntilIdle(id));
}
