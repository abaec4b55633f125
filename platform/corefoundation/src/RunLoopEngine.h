#pragma once
// The run loop behind CFRunLoop: modes, timers, sources and observers, the pass that serves them,
// and the wait. The CF functions are thin wrappers over these classes.
//
// Threads. A loop runs (run, runUntilIdle) only on its own thread, and only there are its callouts
// made. Every other public function may be called from any thread, also from inside a callout of
// any loop: adding and removing items, invalidating them, re-dating a timer, signalling a source,
// stopping and waking a loop, reading dates and counts. All loops and items share one engine lock,
// private to this file's implementation; each call takes it for itself, and no callout and no
// release() is ever made while it is held.
//
// A kind of item is a class derived from RunLoopTimer, RunLoopSource or RunLoopObserver (the CF
// layer's TimerItem, SourceItem and ObserverItem in RunLoopObjects.h are the examples;
// platform/tests/cf/RunLoopEngineTest.cpp drives small ones on the virtual clock). It implements:
//   - retain() and release(): its owner's reference count. A loop holds one reference for each
//     mode the item is in and one around each callout (an observer's list references are kept
//     until the notice that calls it ends, in place of one of its own). retain() may run under the
//     engine lock and must not call into the loop; release() never does, and its last reference
//     may call back into the loop (a finaliser removing further items).
//   - the callout, fire(), perform() or observe(): on the loop's thread, inside run, without the
//     lock. It may call anything here, invalidate its own item, and run the loop again (nested).
//   - for a source, optionally scheduled() and cancelled(): on the thread that added, removed or
//     invalidated the source (or made a mode common), after the change, without the lock.
//
// Time: fire dates are monotonic nanoseconds of orvo::platform::currentClock(), or, for a timer
// given a wall-clock fire date, nanoseconds since 1970 on its wall clock: such a timer comes when
// the wall clock reaches its date, however far the wall clock moved apart from the monotonic one
// (a change of the system time, time asleep). On a virtual clock
// a loop never sleeps while a timer or its deadline is ahead: it checks its descriptors and its
// wake-up without waiting, then advances the clock to the earlier of the two. With no timer and no
// deadline it waits in poll for a real wake-up (another thread posting to it).
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace orvo::platform::cf {

class RunLoop;

// Values collected for one pass: the first few in place, the rest (rare) on the heap, always
// contiguous. A pass collects its timers, sources and observers this way without allocating.
template <class T, size_t N> class ShortList {
public:
    void push_back(const T& item)
    {
        if (m_size < N) {
            m_first[m_size++] = item;
            return;
        }
        if (m_more.empty())
            m_more.assign(m_first, m_first + N);
        m_more.push_back(item);
        ++m_size;
    }
    T* begin() { return m_size <= N ? m_first : m_more.data(); }
    T* end() { return begin() + m_size; }
    size_t size() const { return m_size; }

private:
    T m_first[N];
    size_t m_size = 0;
    std::vector<T> m_more;
};

// Modes are numbered; the CF layer maps mode names to these ids.
using ModeId = uint32_t;
constexpr ModeId kDefaultModeId = 0;
constexpr ModeId kCommonModesId = 1; // the pseudo-mode standing for every common mode
constexpr ModeId kModalPanelModeId = 2;
constexpr ModeId kEventTrackingModeId = 3;

// A monotonic time that never comes: no fire date, no deadline.
constexpr uint64_t kNever = UINT64_MAX;

// The platform's values of CFRunLoopRunResult and CFRunLoopActivity. A run tells kEntry and kExit
// around its passes. A pass tells kBeforeTimers and kBeforeSources, performs the signalled
// sources and, when nothing is ready, tells kBeforeWaiting, waits and tells kAfterWaiting; then it
// fires the timers that are due and performs the descriptor sources found readable. Timers thus
// fire after kAfterWaiting (after the signalled sources in a pass that does not wait), without a
// kBeforeTimers just before them: the pass told it before its sources and its wait.
enum class RunResult : int32_t { Finished = 1, Stopped = 2, TimedOut = 3, HandledSource = 4 };
enum Activity : uint32_t {
    kEntry = 1u << 0,
    kBeforeTimers = 1u << 1,
    kBeforeSources = 1u << 2,
    kBeforeWaiting = 1u << 5,
    kAfterWaiting = 1u << 6,
    kExit = 1u << 7,
};

// The loops that hold an item in some mode: nearly always one, kept in place, further ones (an
// item shared between threads' loops) on the heap. A one-shot timer is made and scheduled on every
// tick of a timer re-armed each time, and this spares it an allocation.
class LoopList {
public:
    bool empty() const { return m_first == nullptr; }
    RunLoop* front() const { return m_first; }
    bool contains(const RunLoop* loop) const
    {
        return loop && (m_first == loop || std::find(m_more.begin(), m_more.end(), loop) != m_more.end());
    }
    // A loop not yet in the list; inline for the usual first one.
    void add(RunLoop* loop)
    {
        if (!m_first)
            m_first = loop;
        else
            addMore(loop);
    }
    void remove(const RunLoop* loop);
    // Empty again, keeping the storage of further loops (a timer has none).
    void clear()
    {
        m_first = nullptr;
        m_more.clear();
    }
    template <class F> void forEach(F&& f) const
    {
        if (m_first)
            f(m_first);
        for (RunLoop* loop : m_more)
            f(loop);
    }

private:
    void addMore(RunLoop* loop);
    RunLoop* m_first = nullptr;
    std::vector<RunLoop*> m_more;
};

// The modes of one loop that hold a timer (a timer belongs to at most one loop), so that a timer
// is looked for only where it is: one bit per mode id below 64, kCommonModesId for the loop's
// common set. Once the timer was in a mode of a higher id the set is incomplete, and the loop
// searches all its modes for it until the timer is in none.
class ModeSet {
public:
    static constexpr ModeId kBits = 64;
    void mark(ModeId mode)
    {
        if (mode < kBits)
            m_bits |= uint64_t{1} << mode;
        else
            m_complete = false;
    }
    void unmark(ModeId mode)
    {
        if (mode < kBits)
            m_bits &= ~(uint64_t{1} << mode);
    }
    // Whether the mode's list may hold the timer: when the set says no, it does not.
    bool mayHold(ModeId mode) const { return mode < kBits ? (m_bits >> mode) & 1 : true; }
    bool complete() const { return m_complete; }
    bool empty() const { return m_bits == 0; }
    void clear()
    {
        m_bits = 0;
        m_complete = true;
    }
    template <class F> void forEach(F&& f) const
    {
        for (uint64_t bits = m_bits; bits; bits &= bits - 1)
            f(static_cast<ModeId>(__builtin_ctzll(bits)));
    }

private:
    uint64_t m_bits = 0;
    bool m_complete = true;
};

// What a loop holds in its modes. The owner (a CF object) counts the references: a loop holds one
// per mode the item is in, and one around each callout.
class RunLoopItem {
public:
    RunLoopItem(const RunLoopItem&) = delete;
    RunLoopItem& operator=(const RunLoopItem&) = delete;

    virtual void retain() = 0;
    virtual void release() = 0;
    // Ascending: sources and observers of a lower order are served first, those of an equal order
    // in the order they were first added to a loop; timers due in one pass fire by their fire
    // dates, then in the same way.
    long order() const { return m_order; }
    bool isValid() const;
    // Removes the item from every mode of every loop; it can never be added again. Idempotent; any
    // thread, also the item's own callout.
    void invalidate();

protected:
    // Which of a mode's lists holds the item.
    enum class Kind : uint8_t { Timer, Source, Observer };
    RunLoopItem(Kind kind, long order) : m_order(order), m_kind(kind) {}
    virtual ~RunLoopItem() = default;

private:
    friend class RunLoop;
    friend class RunLoopTimer;
    friend class RunLoopSource;
    // Tells a source that it was added to or removed from a mode; called without the lock.
    virtual void scheduled(RunLoop&, ModeId) {}
    virtual void cancelled(RunLoop&, ModeId) {}

    const long m_order;
    const Kind m_kind;
    // Written under the lock; read without it only to skip the work of invalidating twice.
    std::atomic<bool> m_valid{true};
    uint64_t m_seq = 0; // order of first insertion, for ties of equal order
    LoopList m_loops;   // the loops that hold the item in some mode
};

// A one-shot (interval 0) or repeating timer. A repeating timer's next fire date moves on by whole
// intervals past the time it fires; a one-shot timer is invalidated when its callout returns. A
// timer belongs to at most one loop and never fires again while its own callout runs.
class RunLoopTimer : public RunLoopItem {
public:
    // The fire date in monotonic nanoseconds (for a wall-clock date: when it comes at the current
    // offset between the clocks).
    uint64_t nextFireNanos() const;
    // A new fire date, from any thread; the loop that holds the timer recomputes its wait.
    void setNextFireNanos(uint64_t nanos);
    // A new fire date on the wall clock, in nanoseconds since 1970 (negative dates are due at once);
    // the timer stays on the wall clock, an interval included, until given a monotonic date.
    void setNextFireWallNanos(int64_t wallNanos);
    uint64_t intervalNanos() const { return m_intervalNanos; }

protected:
    RunLoopTimer(uint64_t fireNanos, uint64_t intervalNanos, long order)
        : RunLoopItem(Kind::Timer, order), m_fire(fireNanos), m_intervalNanos(intervalNanos)
    {
    }
    virtual void fire() = 0;

private:
    friend class RunLoop;
    friend class TimerList;
    uint64_t m_fire; // on the wall clock when m_wallClock
    const uint64_t m_intervalNanos;
    ModeSet m_modes; // of the loop in m_loops, under the lock
    bool m_firing = false;
    bool m_wallClock = false;
};

// A custom source, performed once per signal, or (fd >= 0) a descriptor source, performed on every
// pass in which the descriptor is readable (or at its end or in error). A descriptor that is closed
// while its source is scheduled invalidates the source: at the loop's next check of its descriptors
// (see RunLoop::wait), within about a second of waiting on the real clock.
class RunLoopSource : public RunLoopItem {
public:
    // Marks a custom source for perform in the next pass of a loop that holds it; any thread. The
    // caller wakes the loop if it may be waiting.
    void signal();
    int fd() const { return m_fd; }

protected:
    RunLoopSource(long order, int fd) : RunLoopItem(Kind::Source, order), m_fd(fd) {}
    ~RunLoopSource() override;
    virtual void perform() = 0;

private:
    friend class RunLoop;
    friend class RunLoopItem;
    void unmarkLocked(); // clears the signal mark, and its count
    const int m_fd;
    bool m_signalled = false;
};

// Hears the activities of its mask; a non-repeating observer is invalidated after its first call.
class RunLoopObserver : public RunLoopItem {
public:
    uint32_t activities() const { return m_activities; }
    bool repeats() const { return m_repeats; }

protected:
    RunLoopObserver(uint32_t activities, bool repeats, long order)
        : RunLoopItem(Kind::Observer, order), m_activities(activities), m_repeats(repeats)
    {
    }
    virtual void observe(RunLoop& loop, Activity activity) = 0;

private:
    friend class RunLoop;
    const uint32_t m_activities;
    const bool m_repeats;
};

// Takes `item` out of a mode's list, looking from the end (an item made and added anew on every
// tick was the last one added); false when it is not listed.
template <class T> bool eraseEntry(std::vector<T*>& entries, const RunLoopItem* item)
{
    auto it = std::find(entries.rbegin(), entries.rend(), item);
    if (it == entries.rend())
        return false;
    entries.erase(std::next(it).base());
    return true;
}

// The timer entries of one mode, under the lock, in the order they were added, walked only by name:
// forEachWaiting leaves out the timers whose callout runs, which may neither fire nor be waited for
// (what finds timers due or the next fire date walks so); forEach and takeAll hand every entry.
class TimerList {
public:
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void push_back(RunLoopTimer* timer) { m_entries.push_back(timer); }
    bool erase(const RunLoopItem* timer) { return eraseEntry(m_entries, timer); }
    bool holds(const RunLoopTimer* timer) const
    {
        return std::find(m_entries.begin(), m_entries.end(), timer) != m_entries.end();
    }
    template <class F> void forEach(F&& f) const
    {
        for (RunLoopTimer* timer : m_entries)
            f(*timer);
    }
    template <class F> void forEachWaiting(F&& f) const
    {
        for (RunLoopTimer* timer : m_entries)
            if (!timer->m_firing)
                f(*timer);
    }
    // Hands every entry over and empties the list.
    template <class F> void takeAll(F&& f)
    {
        for (RunLoopTimer* timer : m_entries)
            f(*timer);
        m_entries.clear();
    }

private:
    std::vector<RunLoopTimer*> m_entries;
};

// The sources or the observers of one mode, under the lock, in the order they were added. Adding,
// erasing and clearing entries count in `changes`, the loop's count of changes of such lists,
// which is what tells the loop's collections of them stale (the poll set of RunLoop::wait, the
// observer sets of notify): no entry comes or goes without the count moving, so nothing kept
// outlives the reference of an entry. An erase counts before it returns, before the caller gives
// up the entry's reference, as notifyObservers relies on.
template <class T, class Counter> class CountedList {
public:
    explicit CountedList(Counter& changes) : m_changes(changes) {}
    T* const* begin() const { return m_entries.data(); }
    T* const* end() const { return m_entries.data() + m_entries.size(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void push_back(T* item)
    {
        m_entries.push_back(item);
        ++m_changes;
    }
    // False, and nothing counted, when `item` is not listed.
    bool erase(const RunLoopItem* item)
    {
        if (!eraseEntry(m_entries, item))
            return false;
        ++m_changes;
        return true;
    }
    void clear()
    {
        m_entries.clear();
        ++m_changes;
    }

private:
    std::vector<T*> m_entries;
    Counter& m_changes;
};

// Read under the lock only (by wait).
using SourceList = CountedList<RunLoopSource, uint64_t>;
// Read without the lock by notify, which counts on its sequentially consistent increments.
using ObserverList = CountedList<RunLoopObserver, std::atomic<uint64_t>>;

class RunLoop {
public:
    // `servesMainQueue`: the main thread's loop, whose common modes always hold the main dispatch
    // queue and so never count as empty.
    explicit RunLoop(bool servesMainQueue);
    virtual ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Items in a named mode or, with kCommonModesId, in every common mode (also those added later);
    // any thread. A timer or source added from another thread wakes the loop, so its wait takes
    // the item in. Adding an invalid item, or a timer that another loop holds, does nothing.
    void addTimer(RunLoopTimer& timer, ModeId mode);
    void removeTimer(RunLoopTimer& timer, ModeId mode);
    void addSource(RunLoopSource& source, ModeId mode);
    void removeSource(RunLoopSource& source, ModeId mode);
    void addObserver(RunLoopObserver& observer, ModeId mode);
    void removeObserver(RunLoopObserver& observer, ModeId mode);
    void addCommonMode(ModeId mode);

    // Runs the loop in `mode` until the timeout passes, the loop is stopped, a source was handled
    // (with `returnAfterSourceHandled`) or the mode holds no source and no timer. The timeout is a
    // span from the call, in nanoseconds of the current clock's monotonic time (kNever, or a span
    // that would pass kNever: none; 0: one pass that does not wait); the run ends with the first
    // pass that ends at or after it. Only on the loop's own thread; may nest.
    RunResult run(ModeId mode, uint64_t timeoutNanos, bool returnAfterSourceHandled);
    // Runs the loop in `mode` until nothing is ready at the current time: no signalled source, no
    // timer due, no readable descriptor, also after the before-waiting observers have run. Never
    // advances the clock. Returns TimedOut when idle, Stopped or Finished as `run` does.
    RunResult runUntilIdle(ModeId mode);

    // Ends the innermost run (or, when none runs, the next one); any thread.
    void stop();
    // Makes a waiting loop run a pass; any thread.
    void wakeUp();

    // The mode of the innermost run, none when the loop is not running.
    std::optional<ModeId> currentMode() const;
    // Whether the innermost run ends with the pass in progress whatever its callouts do from here:
    // it was stopped, it returns after a handled source, or its timeout has passed. False when the
    // loop is not running. For a callout on the loop's thread.
    bool innermostRunEnds() const;
    // The earliest fire date of the timers in `mode`, kNever when there is none.
    uint64_t nextTimerFireNanos(ModeId mode) const;
    // How many timers, sources and observers `mode` holds.
    struct ItemCounts {
        size_t timers = 0, sources = 0, observers = 0;
    };
    ItemCounts itemCounts(ModeId mode) const;

protected:
    // Around each pass of a run (the CF layer drains an autorelease pool there).
    virtual void beginPass() {}
    virtual void endPass() {}

private:
    struct Mode {
        Mode(uint64_t& sourceChanges, std::atomic<uint64_t>& observerChanges)
            : sources(sourceChanges), observers(observerChanges)
        {
        }
        TimerList timers;
        SourceList sources;
        ObserverList observers;
    };
    struct Policy {
        uint64_t deadline;
        bool returnAfterSourceHandled;
        bool untilIdle;
        bool neverEmpty = false; // a common mode of the main loop, which holds the main queue
    };
    enum class PassEnd { Continue, Finished, Stopped, TimedOut, HandledSource };
    class ReleaseLater;
    class RunFrame;
    class PassFrame;
    struct Notice;

    RunResult runWith(ModeId mode, const Policy& policy);
    PassEnd pass(ModeId mode, const Policy& policy);
    using Sources = ShortList<RunLoopSource*, 4>;
    // Fills `readable`.
    void wait(ModeId mode, uint64_t wakeAt, uint64_t now, int64_t wallFire, ReleaseLater& later,
              Sources& readable);
    // Collects the wake-up and the descriptor sources of `mode` for wait (m_pollFds and
    // m_pollSources). Out of line: an idle wait finds them collected.
    [[gnu::noinline]] void collectPollSetLocked(ModeId mode);
    bool fireDueTimers(ModeId mode);
    // A timer found due, with the date it had then: another thread may re-date it meanwhile, and a
    // sort whose order changes under it runs off its array.
    struct DueTimer {
        RunLoopTimer* timer;
        uint64_t fire;
    };
    // By date, then order, then insertion. Out of line: a pass mostly finds one timer due.
    [[gnu::noinline]] static void sortDue(DueTimer* begin, DueTimer* end);
    bool performSignalledSources(ModeId mode);
    bool performReadable(Sources& readable, ModeId mode);
    struct ObserverSet;
    // Tells the observers of `activity` in `mode`: inline, so that an activity no observer of the
    // mode hears costs the caller a few tests.
    void notify(ModeId mode, Activity activity)
    {
        if (!(m_observedActivities.load(std::memory_order_acquire) & activity))
            return;
        // Only the loop's own thread notifies, so only it writes the sets: it reads them without
        // the lock.
        ObserverSet& set = m_observerSets[__builtin_ctz(activity) & 7];
        if (set.valid && set.mode == mode && set.count == 0 &&
            set.changes == m_observerChanges.load(std::memory_order_acquire))
            return;
        notifyObservers(set, mode, activity);
    }
    void notifyObservers(ObserverSet& set, ModeId mode, Activity activity);
    bool stillObserving(const RunLoopObserver& observer, ModeId mode) const;
    void endNotify();
    void releaseDeferred();
    // Calls the observers of `list` whose entries are still there (`changes`: the count of list
    // changes when `list` was collected).
    void callObservers(RunLoopObserver* const* list, size_t count, ModeId mode, Activity activity,
                       uint64_t changes);
    // Clears a stop request; whether there was one.
    bool takeStop()
    {
        return m_stopped.load(std::memory_order_acquire) &&
               m_stopped.exchange(false, std::memory_order_acq_rel);
    }
    void wakeUpIfOtherThread();
    // Reads the wake-up descriptor when a wake-up is pending or poll found it `readable`.
    void drainWakeUp(bool readable);
    bool epollReady(bool wallTimer); // prepareEpoll unless the instance is ready
    [[gnu::noinline]] bool prepareEpoll(bool wallTimer);
    static constexpr int kEpollRefused = -2;
    int epollWait(uint64_t spanNanos);

    // All under the lock.
    template <class T> [[gnu::hot]] void add(T& item, ModeId mode);
    template <class T> void remove(T& item, ModeId mode);
    template <class T> void addToModeLocked(T& item, ModeId mode, std::vector<Notice>& notices);
    template <class T>
    void removeFromModeLocked(T& item, ModeId mode, std::vector<Notice>& notices, ReleaseLater& later);
    void removeEverywhereLocked(RunLoopItem& item, std::vector<Notice>& notices, ReleaseLater& later);
    // Gives up the reference of a list entry just erased: an observer's only once no notify of
    // this loop may still call it.
    void releaseEntryLocked(RunLoopItem& item, ReleaseLater& later);
    void takeDeferredLocked(ReleaseLater& later);
    class NotifyScope;
    bool holdsLocked(const RunLoopItem& item) const;
    // Clears a timer's firing mark once its callout returned.
    void endFiring(RunLoopTimer& timer);
    bool isCommonLocked(ModeId mode) const;
    bool isEmptyLocked(ModeId mode) const;
    bool hasWorkLocked(ModeId mode, uint64_t now) const;
    bool hasWorkLocked(ModeId mode, uint64_t now, uint64_t nextFire) const; // nextFireLocked given
    // The earliest fire date of the mode's timers; with `wallFire`, also the earliest wall-clock
    // date among them (INT64_MAX for none).
    uint64_t nextFireLocked(ModeId mode, int64_t* wallFire = nullptr) const;
    [[gnu::noinline]] static uint64_t nextFireWithWallLocked(const Mode& items, int64_t* wallFire);
    void armWallTimer(int64_t wallNanos);
    const Mode* findModeLocked(ModeId mode) const
    {
        return mode < m_modes.size() ? m_modes[mode].get() : nullptr;
    }
    // Whether `items`, the list of `mode`, holds `item`: for a timer its mode set answers, or
    // narrows the search down.
    template <class T, class V> static bool isListedLocked(const T& item, ModeId mode, const V& items)
    {
        if constexpr (std::is_same_v<T, RunLoopTimer>) {
            if (!item.m_modes.mayHold(mode))
                return false;
            if (mode < ModeSet::kBits)
                return true;
            return items.holds(&item);
        } else {
            return std::find(items.begin(), items.end(), &item) != items.end();
        }
    }
    Mode& modeLocked(ModeId mode); // made when missing

    static void deliver(std::vector<Notice>& notices);
    template <class T, size_t N> static void sortByOrder(ShortList<T*, N>& items);
    friend class RunLoopItem;
    friend class RunLoopTimer;

    const bool m_servesMainQueue;
    int m_wakeFd;
    std::atomic<bool> m_wakePending{false};    // written to m_wakeFd and not yet read
    std::vector<pollfd> m_pollFds;             // wait's descriptors (only the loop's thread waits)
    std::vector<RunLoopSource*> m_pollSources; // the sources behind them, after the wake-up
    // Which mode's sources m_pollSources holds, good while m_sourceChanges stays at m_pollChanges.
    bool m_pollValid = false;
    ModeId m_pollMode = 0;
    uint64_t m_pollChanges = 0;
    uint64_t m_sourceChanges = 0;         // the SourceLists' count of changes, under the lock
    int m_wallTimerFd = -1;               // made when a wall-clock timer first waits on the real clock
    int64_t m_wallTimerArmed = INT64_MAX; // the wall time it is armed for
    // A timed wait on the real clock sleeps in epoll on the kept descriptors, which the instance
    // registers once per collected set: each idle wake is one system call that touches only the
    // instance. epoll does not see a descriptor closed under its source (nor, while another
    // descriptor refers to the same file, that it was closed), so the kept array is polled
    // without waiting after every wake that epoll reports, and a POLLNVAL there, or a readiness
    // that the array does not confirm, makes the instance anew. A wait that would end more than
    // kRecheckNanos after the last such check (m_fdsCheckedAt), and an untimed wait, are a ppoll
    // on the array, which sees a closed descriptor at once. What it saves while idling is in
    // doc/DEVELOPING.md (Benchmarks). Loop's thread only.
    static constexpr uint64_t kRecheckNanos = 1'000'000'000;
    int m_epollFd = -1;
    bool m_epollSetValid = false;  // the instance was made for the kept set
    bool m_epollSetUsable = false; // and registers all of it
    bool m_epollHasWallTimer = false;
    bool m_epollNanosTimeout = true; // until epoll_pwait2 fails other than by a signal
    bool m_epollRefused = false;     // once epoll_wait did too: every timed wait is a ppoll
    uint64_t m_fdsCheckedAt = 0;     // monotonic, on the real clock
    // Indexed by mode id (the ids are dense): a mode's items are found without a search. A mode
    // is made when first given an item and never removed.
    std::vector<std::unique_ptr<Mode>> m_modes;
    std::vector<ModeId> m_commonModes;
    Mode m_commonItems;                  // what was added to kCommonModesId
    std::vector<ModeId> m_runModes;      // the modes of the runs in progress, innermost last
    const Policy* m_runPolicy = nullptr; // the innermost run's, on its RunFrame's caller's stack
    uintptr_t m_runThread = 0;           // the thread running the loop while m_runModes is not empty
    std::atomic<bool> m_stopped{false};  // set under the lock, taken without it
    // The activities of every observer ever added: notify has work only for these.
    std::atomic<uint32_t> m_observedActivities{0};
    // The ObserverLists' count of changes (written under the lock): while it stays the same, the
    // observers a notice collected are all still there and valid.
    std::atomic<uint64_t> m_observerChanges{0};
    // The observers of one activity in one mode, sorted, as notify last collected them; good while
    // m_observerChanges stays at `changes`. One per activity bit, its first observers in place so
    // that a notice reads one small block; written under the lock, and only by the loop's own
    // thread. A notify calls its observers straight from the set, which is therefore collected
    // anew only while no notify walks it (`walkers`): a nested notify that finds it stale then
    // collects a list of its own.
    struct ObserverSet {
        static constexpr size_t kInPlace = 6;
        RunLoopObserver* const* begin() const { return count <= kInPlace ? first : more.data(); }
        bool valid = false;
        ModeId mode = 0;
        uint32_t count = 0;
        uint32_t walkers = 0;
        uint64_t changes = 0;
        RunLoopObserver* first[kInPlace];
        std::vector<RunLoopObserver*> more; // all of them beyond kInPlace; keeps its capacity
    };
    ObserverSet m_observerSets[8];
    // Notify calls its observers without a reference of its own: while one is in progress (nested
    // ones counted), the entries' references of observers erased from the lists wait here, and the
    // outermost notify gives them up. Counted under the lock, uncounted without it.
    std::atomic<uint32_t> m_notifying{0};
    std::atomic<bool> m_deferredPending{false}; // m_deferred may hold some
    std::vector<RunLoopItem*> m_deferred;       // under the lock
};

} // namespace orvo::platform::cf
