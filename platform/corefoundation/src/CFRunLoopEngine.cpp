#include "RunLoopEngine.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "OrvoPlatform/Clock.h"
#include "OrvoPlatform/CurrentThread.h"
#include "OrvoPlatform/FutexMutex.h"

namespace orvo::platform::cf {

namespace {

// The engine's lock: a pass takes it dozens of times and almost never finds it held.
using EngineMutex = orvo::platform::FutexMutex;

// The one lock of every loop and item. Immortal: loops of exiting threads take it late.
EngineMutex g_engineLock;

EngineMutex& engineLock()
{
    return g_engineLock;
}

std::atomic<uint64_t> g_nextSeq{0};

// How many sources are marked signalled; changed under the lock, with the mark. While it is 0 a
// pass has no signalled source to look for, and looks for none.
std::atomic<size_t> g_signalledSources{0};

uint64_t monotonicNow()
{
    return platform::monotonicNanos();
}

// Both readings of the clock, for timers on either.
struct ClockNow {
    uint64_t monotonic;
    int64_t wall;
};

ClockNow clockNow()
{
    const platform::Clock& clock = platform::currentClock();
    return ClockNow{clock.monotonicNanos(), clock.wallNanos()};
}

// The monotonic time at which a fire date comes: a wall-clock date at the current offset between
// the clocks, a date already passed on the wall clock no later than now.
uint64_t monotonicFire(uint64_t fire, bool wallClock, const ClockNow& now)
{
    if (!wallClock || fire == kNever)
        return fire;
    int64_t ahead = static_cast<int64_t>(fire) - now.wall;
    if (ahead <= 0)
        return static_cast<uint64_t>(-ahead) > now.monotonic ? 0
                                                             : now.monotonic - static_cast<uint64_t>(-ahead);
    return static_cast<uint64_t>(ahead) >= kNever - now.monotonic
               ? kNever - 1
               : now.monotonic + static_cast<uint64_t>(ahead);
}

template <class M> auto& itemsOf(M& mode, const RunLoopTimer*)
{
    return mode.timers;
}
template <class M> auto& itemsOf(M& mode, const RunLoopSource*)
{
    return mode.sources;
}
template <class M> auto& itemsOf(M& mode, const RunLoopObserver*)
{
    return mode.observers;
}

template <class V, class T> bool contains(const V& items, const T* item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

// Sources and observers are served by their order, then in the order they were first added.
template <class T, size_t N> void RunLoop::sortByOrder(ShortList<T*, N>& items)
{
    if (items.size() < 2)
        return;
    std::sort(items.begin(), items.end(), [](const T* a, const T* b) {
        if (a->order() != b->order())
            return a->order() < b->order();
        return a->m_seq < b->m_seq;
    });
}

// References dropped once the lock is released: the last one runs the owner's finaliser, which
// may call back into the run loop. The first few are kept in place: every pass and every timer
// that fires holds some, and a heap allocation for each would cost more than the rest of the work.
class RunLoop::ReleaseLater {
public:
    ReleaseLater() = default;
    ReleaseLater(const ReleaseLater&) = delete;
    ReleaseLater& operator=(const ReleaseLater&) = delete;
    ~ReleaseLater()
    {
        for (size_t i = 0; i < m_inPlace; ++i)
            m_first[i]->release();
        for (RunLoopItem* item : m_more)
            item->release();
    }
    void add(RunLoopItem* item)
    {
        if (m_inPlace < kInPlace)
            m_first[m_inPlace++] = item;
        else
            m_more.push_back(item);
    }
    // Retains `item` now and releases it later.
    void hold(RunLoopItem* item)
    {
        item->retain();
        add(item);
    }

private:
    static constexpr size_t kInPlace = 8;
    RunLoopItem* m_first[kInPlace];
    size_t m_inPlace = 0;
    std::vector<RunLoopItem*> m_more;
};

// A source added to or removed from a mode, told after the lock is released.
struct RunLoop::Notice {
    RunLoopItem* item; // retained until told
    RunLoop* loop;
    ModeId mode;
    bool added;
};

// One run in progress: its mode on the stack of runs, and its policy as the innermost run's.
class RunLoop::RunFrame {
public:
    RunFrame(RunLoop& loop, ModeId mode, const Policy& policy) : m_loop(loop), m_outerPolicy(loop.m_runPolicy)
    {
        if (m_loop.m_runModes.empty())
            m_loop.m_runThread = platform::currentThreadId();
        m_loop.m_runModes.push_back(mode);
        m_loop.m_runPolicy = &policy;
    }
    ~RunFrame()
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        m_loop.m_runModes.pop_back();
        m_loop.m_runPolicy = m_outerPolicy;
        if (m_loop.m_runModes.empty())
            m_loop.m_runThread = 0;
    }

private:
    RunLoop& m_loop;
    const Policy* m_outerPolicy;
};

class RunLoop::PassFrame {
public:
    explicit PassFrame(RunLoop& loop) : m_loop(loop) { m_loop.beginPass(); }
    ~PassFrame() { m_loop.endPass(); }

private:
    RunLoop& m_loop;
};

// ---- Items

void LoopList::addMore(RunLoop* loop)
{
    m_more.push_back(loop);
}

void LoopList::remove(const RunLoop* loop)
{
    if (m_first == loop) {
        m_first = nullptr;
        if (!m_more.empty()) {
            m_first = m_more.front();
            m_more.erase(m_more.begin());
        }
        return;
    }
    m_more.erase(std::remove(m_more.begin(), m_more.end(), loop), m_more.end());
}

bool RunLoopItem::isValid() const
{
    std::lock_guard<EngineMutex> lock(engineLock());
    return m_valid;
}

[[gnu::hot]] void RunLoopItem::invalidate()
{
    // A one-shot timer is invalidated by its callout and again as the callout returns.
    if (!m_valid.load(std::memory_order_acquire))
        return;
    // Both outlive the lock: the references go, and the sources hear of it, once it is released.
    RunLoop::ReleaseLater later;
    std::vector<RunLoop::Notice> notices;
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        if (!m_valid)
            return;
        m_valid.store(false, std::memory_order_release);
        if (m_kind == Kind::Source)
            static_cast<RunLoopSource*>(this)->unmarkLocked();
        LoopList loops;
        std::swap(loops, m_loops);
        loops.forEach([&](RunLoop* loop) { loop->removeEverywhereLocked(*this, notices, later); });
    }
    RunLoop::deliver(notices);
}

uint64_t RunLoopTimer::nextFireNanos() const
{
    std::lock_guard<EngineMutex> lock(engineLock());
    return monotonicFire(m_fire, m_wallClock, clockNow());
}

void RunLoopTimer::setNextFireWallNanos(int64_t wallNanos)
{
    setNextFireNanos(static_cast<uint64_t>(std::max<int64_t>(wallNanos, 0)));
    std::lock_guard<EngineMutex> lock(engineLock());
    m_wallClock = true;
}

void RunLoopTimer::setNextFireNanos(uint64_t nanos)
{
    RunLoop* loop = nullptr;
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        m_fire = nanos;
        m_wallClock = false;
        if (m_valid && !m_loops.empty())
            loop = m_loops.front();
    }
    if (loop)
        loop->wakeUpIfOtherThread();
}

RunLoopSource::~RunLoopSource()
{
    unmarkLocked(); // the last reference: no other thread sees the source
}

void RunLoopSource::unmarkLocked()
{
    if (m_signalled) {
        m_signalled = false;
        g_signalledSources.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void RunLoopSource::signal()
{
    std::lock_guard<EngineMutex> lock(engineLock());
    if (m_valid && !m_signalled) {
        m_signalled = true;
        g_signalledSources.fetch_add(1, std::memory_order_seq_cst);
    }
}

// ---- The loop's items

RunLoop::RunLoop(bool servesMainQueue)
    : m_servesMainQueue(servesMainQueue),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_commonModes{kDefaultModeId, kModalPanelModeId,
                                                                      kEventTrackingModeId},
      m_commonItems(m_sourceChanges, m_observerChanges)
{
    if (m_wakeFd < 0) {
        std::perror("run loop: eventfd");
        std::abort();
    }
}

RunLoop::~RunLoop()
{
    ReleaseLater later;
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        auto dropItem = [&](RunLoopItem& item) {
            item.m_loops.remove(this);
            later.add(&item);
        };
        auto drop = [&](auto& items) {
            for (RunLoopItem* item : items)
                dropItem(*item);
            items.clear();
        };
        auto dropMode = [&](Mode& mode) {
            mode.timers.takeAll([&](RunLoopTimer& timer) {
                timer.m_modes.clear();
                dropItem(timer);
            });
            drop(mode.sources);
            drop(mode.observers);
        };
        for (auto& mode : m_modes)
            if (mode)
                dropMode(*mode);
        dropMode(m_commonItems);
        takeDeferredLocked(later);
    }
    close(m_wakeFd);
    if (m_wallTimerFd >= 0)
        close(m_wallTimerFd);
    if (m_epollFd >= 0)
        close(m_epollFd);
}

[[gnu::hot]] void RunLoop::addTimer(RunLoopTimer& timer, ModeId mode)
{
    add(timer, mode);
}
void RunLoop::removeTimer(RunLoopTimer& timer, ModeId mode)
{
    remove(timer, mode);
}
void RunLoop::addSource(RunLoopSource& source, ModeId mode)
{
    add(source, mode);
}
void RunLoop::removeSource(RunLoopSource& source, ModeId mode)
{
    remove(source, mode);
}
void RunLoop::addObserver(RunLoopObserver& observer, ModeId mode)
{
    add(observer, mode);
}
void RunLoop::removeObserver(RunLoopObserver& observer, ModeId mode)
{
    remove(observer, mode);
}

template <class T> [[gnu::hot]] void RunLoop::add(T& item, ModeId mode)
{
    std::vector<Notice> notices;
    bool otherThread = false; // as wakeUpIfOtherThread, read under the same lock
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        if (!item.m_valid)
            return;
        if constexpr (std::is_same_v<T, RunLoopTimer>) {
            if (!item.m_loops.empty() && item.m_loops.front() != this)
                return;
        }
        if (item.m_seq == 0)
            item.m_seq = ++g_nextSeq;
        if (mode == kCommonModesId) {
            auto& common = itemsOf(m_commonItems, &item);
            if (isListedLocked(item, kCommonModesId, common))
                return;
            item.retain();
            common.push_back(&item);
            if constexpr (std::is_same_v<T, RunLoopTimer>) {
                item.m_modes.mark(kCommonModesId);
            }
            for (ModeId commonMode : m_commonModes)
                addToModeLocked(item, commonMode, notices);
        } else {
            addToModeLocked(item, mode, notices);
        }
        if (!item.m_loops.contains(this))
            item.m_loops.add(this);
        otherThread = !m_runModes.empty() && m_runThread != platform::currentThreadId();
    }
    if constexpr (std::is_same_v<T, RunLoopSource>) // only a source hears of it
        deliver(notices);
    if constexpr (!std::is_same_v<T, RunLoopObserver>)
        if (otherThread)
            wakeUp();
}

template <class T> void RunLoop::remove(T& item, ModeId mode)
{
    ReleaseLater later;
    std::vector<Notice> notices;
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        if (!item.m_valid) // in no list
            return;
        if (mode == kCommonModesId) {
            auto& common = itemsOf(m_commonItems, &item);
            if (!isListedLocked(item, kCommonModesId, common) || !common.erase(&item))
                return;
            if constexpr (std::is_same_v<T, RunLoopTimer>) {
                item.m_modes.unmark(kCommonModesId);
            }
            releaseEntryLocked(item, later);
            for (ModeId commonMode : m_commonModes)
                removeFromModeLocked(item, commonMode, notices, later);
        } else {
            removeFromModeLocked(item, mode, notices, later);
        }
        if (!holdsLocked(item))
            item.m_loops.remove(this);
    }
    if constexpr (std::is_same_v<T, RunLoopSource>) // only a source hears of it
        deliver(notices);
}

template <class T> void RunLoop::addToModeLocked(T& item, ModeId mode, std::vector<Notice>& notices)
{
    auto& items = itemsOf(modeLocked(mode), &item);
    if (isListedLocked(item, mode, items))
        return;
    item.retain();
    items.push_back(&item);
    if constexpr (std::is_same_v<T, RunLoopTimer>) {
        item.m_modes.mark(mode);
    }
    if constexpr (std::is_same_v<T, RunLoopObserver>)
        m_observedActivities.fetch_or(item.m_activities, std::memory_order_release);
    if constexpr (std::is_same_v<T, RunLoopSource>) {
        item.retain();
        notices.push_back(Notice{&item, this, mode, true});
    }
}

template <class T>
void RunLoop::removeFromModeLocked(T& item, ModeId mode, std::vector<Notice>& notices, ReleaseLater& later)
{
    Mode* found = mode < m_modes.size() ? m_modes[mode].get() : nullptr;
    if (!found)
        return;
    auto& items = itemsOf(*found, &item);
    if (!isListedLocked(item, mode, items) || !items.erase(&item))
        return;
    if constexpr (std::is_same_v<T, RunLoopTimer>) {
        item.m_modes.unmark(mode);
    }
    releaseEntryLocked(item, later);
    if constexpr (std::is_same_v<T, RunLoopSource>) {
        item.retain();
        notices.push_back(Notice{&item, this, mode, false});
    }
}

void RunLoop::removeEverywhereLocked(RunLoopItem& item, std::vector<Notice>& notices, ReleaseLater& later)
{
    // Only the item's own kind of list can hold it: a timer made and ended on every tick is looked
    // for among the timers alone, and only in the modes it is known to be in.
    auto dropFrom = [&](auto& items) {
        if (!items.erase(&item))
            return false;
        releaseEntryLocked(item, later);
        return true;
    };
    if (item.m_kind == RunLoopItem::Kind::Timer) {
        ModeSet& modes = static_cast<RunLoopTimer&>(item).m_modes;
        if (!modes.complete()) {
            for (auto& mode : m_modes)
                if (mode)
                    dropFrom(mode->timers);
            dropFrom(m_commonItems.timers);
        } else {
            modes.forEach([&](ModeId id) {
                if (id == kCommonModesId)
                    dropFrom(m_commonItems.timers);
                else if (id < m_modes.size() && m_modes[id])
                    dropFrom(m_modes[id]->timers);
            });
        }
        modes.clear();
        return;
    }
    auto dropFromMode = [&](Mode& mode, ModeId id, bool tell) {
        switch (item.m_kind) {
        case RunLoopItem::Kind::Timer:
            break;
        case RunLoopItem::Kind::Observer:
            dropFrom(mode.observers);
            break;
        case RunLoopItem::Kind::Source:
            if (dropFrom(mode.sources) && tell) {
                item.retain();
                notices.push_back(Notice{&item, this, id, false});
            }
            break;
        }
    };
    for (ModeId id = 0; id < m_modes.size(); ++id)
        if (Mode* mode = m_modes[id].get())
            dropFromMode(*mode, id, true);
    dropFromMode(m_commonItems, kCommonModesId, false);
}

void RunLoop::releaseEntryLocked(RunLoopItem& item, ReleaseLater& later)
{
    if (item.m_kind != RunLoopItem::Kind::Observer || m_notifying.load(std::memory_order_seq_cst) == 0) {
        later.add(&item);
        return;
    }
    m_deferred.push_back(&item);
    // Paired with the end of NotifyScope: either that notify sees the flag, or this sees it gone.
    m_deferredPending.store(true, std::memory_order_seq_cst);
    if (m_notifying.load(std::memory_order_seq_cst) == 0)
        takeDeferredLocked(later);
}

void RunLoop::takeDeferredLocked(ReleaseLater& later)
{
    m_deferredPending.store(false, std::memory_order_relaxed);
    for (RunLoopItem* item : m_deferred)
        later.add(item);
    m_deferred.clear();
}

// The end of a notice: the last one in progress gives up the references deferred meanwhile.
[[gnu::hot]] void RunLoop::endNotify()
{
    if (m_notifying.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
        m_deferredPending.load(std::memory_order_seq_cst))
        releaseDeferred();
}

// Counts a notice in progress for as long as it lasts (see notifyObservers).
class RunLoop::NotifyScope {
public:
    explicit NotifyScope(RunLoop& loop) : m_loop(loop)
    {
        m_loop.m_notifying.fetch_add(1, std::memory_order_seq_cst);
    }
    ~NotifyScope() { m_loop.endNotify(); }
    NotifyScope(const NotifyScope&) = delete;
    NotifyScope& operator=(const NotifyScope&) = delete;

private:
    RunLoop& m_loop;
};

void RunLoop::releaseDeferred()
{
    ReleaseLater later;
    std::lock_guard<EngineMutex> lock(engineLock());
    if (m_notifying.load(std::memory_order_relaxed) == 0)
        takeDeferredLocked(later);
}

[[gnu::hot]] void RunLoop::endFiring(RunLoopTimer& timer)
{
    std::lock_guard<EngineMutex> lock(engineLock());
    timer.m_firing = false;
}

void RunLoop::addCommonMode(ModeId mode)
{
    std::vector<Notice> notices;
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        if (mode == kCommonModesId || isCommonLocked(mode))
            return;
        m_commonModes.push_back(mode);
        m_commonItems.timers.forEach([&](RunLoopTimer& timer) { addToModeLocked(timer, mode, notices); });
        for (RunLoopSource* source : m_commonItems.sources)
            addToModeLocked(*source, mode, notices);
        for (RunLoopObserver* observer : m_commonItems.observers)
            addToModeLocked(*observer, mode, notices);
    }
    deliver(notices);
}

void RunLoop::deliver(std::vector<Notice>& notices)
{
    if (notices.empty()) // timers and observers have none
        return;
    ReleaseLater later;
    for (Notice& notice : notices)
        later.add(notice.item);
    for (Notice& notice : notices) {
        if (notice.added)
            notice.item->scheduled(*notice.loop, notice.mode);
        else
            notice.item->cancelled(*notice.loop, notice.mode);
    }
}

bool RunLoop::holdsLocked(const RunLoopItem& item) const
{
    if (item.m_kind == RunLoopItem::Kind::Timer) {
        const ModeSet& modes = static_cast<const RunLoopTimer&>(item).m_modes;
        if (modes.complete())
            return !modes.empty();
    }
    auto in = [&](const Mode& mode) {
        if (item.m_kind == RunLoopItem::Kind::Timer)
            return mode.timers.holds(static_cast<const RunLoopTimer*>(&item));
        return contains(mode.sources, &item) || contains(mode.observers, &item);
    };
    if (in(m_commonItems))
        return true;
    return std::any_of(m_modes.begin(), m_modes.end(), [&](const auto& mode) { return mode && in(*mode); });
}

bool RunLoop::isCommonLocked(ModeId mode) const
{
    return std::find(m_commonModes.begin(), m_commonModes.end(), mode) != m_commonModes.end();
}

RunLoop::Mode& RunLoop::modeLocked(ModeId mode)
{
    if (mode >= m_modes.size())
        m_modes.resize(mode + 1);
    if (!m_modes[mode])
        m_modes[mode] = std::make_unique<Mode>(m_sourceChanges, m_observerChanges);
    return *m_modes[mode];
}

bool RunLoop::isEmptyLocked(ModeId mode) const
{
    if (m_servesMainQueue && isCommonLocked(mode))
        return false;
    const Mode* items = findModeLocked(mode);
    return !items || (items->timers.empty() && items->sources.empty());
}

// The timers on the monotonic clock alone need no clock reading nor registers to keep one: a
// wall-clock timer sends the search to nextFireWithWallLocked.
[[gnu::hot]] uint64_t RunLoop::nextFireLocked(ModeId mode, int64_t* wallFire) const
{
    uint64_t next = kNever;
    bool wallClock = false;
    const Mode* items = findModeLocked(mode);
    if (items)
        items->timers.forEachWaiting([&](const RunLoopTimer& timer) {
            wallClock |= timer.m_wallClock;
            next = std::min(next, timer.m_fire);
        });
    if (wallClock)
        return nextFireWithWallLocked(*items, wallFire);
    if (wallFire)
        *wallFire = INT64_MAX;
    return next;
}

uint64_t RunLoop::nextFireWithWallLocked(const Mode& items, int64_t* wallFire)
{
    uint64_t next = kNever;
    int64_t wallNext = INT64_MAX;
    std::optional<ClockNow> now; // read only when a wall-clock timer needs it
    items.timers.forEachWaiting([&](const RunLoopTimer& timer) {
        if (!timer.m_wallClock) {
            next = std::min(next, timer.m_fire);
            return;
        }
        if (!now)
            now = clockNow();
        next = std::min(next, monotonicFire(timer.m_fire, true, *now));
        if (timer.m_fire != kNever)
            wallNext = std::min(wallNext, static_cast<int64_t>(timer.m_fire));
    });
    if (wallFire)
        *wallFire = wallNext;
    return next;
}

bool RunLoop::hasWorkLocked(ModeId mode, uint64_t now) const
{
    return hasWorkLocked(mode, now, nextFireLocked(mode));
}

// Every pass asks twice. A mode without items has no signalled source, and its next fire date is
// kNever, which never comes.
[[gnu::hot]] bool RunLoop::hasWorkLocked(ModeId mode, uint64_t now, uint64_t nextFire) const
{
    if (m_stopped)
        return true;
    if (g_signalledSources.load(std::memory_order_relaxed) != 0) {
        if (const Mode* items = findModeLocked(mode)) {
            for (const RunLoopSource* source : items->sources) {
                if (source->m_signalled)
                    return true;
            }
        }
    }
    return nextFire <= now;
}

std::optional<ModeId> RunLoop::currentMode() const
{
    std::lock_guard<EngineMutex> lock(engineLock());
    if (m_runModes.empty())
        return std::nullopt;
    return m_runModes.back();
}

bool RunLoop::innermostRunEnds() const
{
    std::lock_guard<EngineMutex> lock(engineLock());
    if (!m_runPolicy)
        return false;
    if (m_stopped.load(std::memory_order_acquire))
        return true;
    const Policy& run = *m_runPolicy;
    return run.returnAfterSourceHandled ||
           (!run.untilIdle && run.deadline != kNever && monotonicNow() >= run.deadline);
}

uint64_t RunLoop::nextTimerFireNanos(ModeId mode) const
{
    std::lock_guard<EngineMutex> lock(engineLock());
    return nextFireLocked(mode);
}

RunLoop::ItemCounts RunLoop::itemCounts(ModeId mode) const
{
    std::lock_guard<EngineMutex> lock(engineLock());
    ItemCounts counts;
    if (const Mode* items = findModeLocked(mode))
        counts = ItemCounts{items->timers.size(), items->sources.size(), items->observers.size()};
    return counts;
}

// ---- Waking and stopping

// The wake-up descriptor is written only when no wake-up is pending and read only when one is, so
// an idle pass makes no system call for it. The flag is cleared before the read: a wake-up that
// comes in between writes again, and at worst costs one more pass.
void RunLoop::wakeUp()
{
    if (m_wakePending.exchange(true, std::memory_order_acq_rel))
        return;
    uint64_t one = 1;
    while (write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void RunLoop::drainWakeUp(bool readable)
{
    if (!m_wakePending.exchange(false, std::memory_order_acq_rel) && !readable)
        return;
    uint64_t count;
    while (read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void RunLoop::wakeUpIfOtherThread()
{
    bool otherThread;
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        otherThread = !m_runModes.empty() && m_runThread != platform::currentThreadId();
    }
    if (otherThread)
        wakeUp();
}

void RunLoop::stop()
{
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        m_stopped = true;
    }
    wakeUp();
}

// ---- Running

RunResult RunLoop::run(ModeId mode, uint64_t timeoutNanos, bool returnAfterSourceHandled)
{
    uint64_t now = monotonicNow();
    uint64_t deadline = timeoutNanos >= kNever - now ? kNever : now + timeoutNanos;
    return runWith(mode, Policy{deadline, returnAfterSourceHandled, false});
}

RunResult RunLoop::runUntilIdle(ModeId mode)
{
    return runWith(mode, Policy{monotonicNow(), false, true});
}

[[gnu::hot]] RunResult RunLoop::runWith(ModeId mode, const Policy& policy)
{
    std::unique_lock<EngineMutex> lock(engineLock());
    if (isEmptyLocked(mode))
        return RunResult::Finished;
    // Common modes are never taken back: once common, the mode never runs out of items here.
    Policy ofRun = policy;
    ofRun.neverEmpty = m_servesMainQueue && isCommonLocked(mode);
    RunFrame frame(*this, mode, ofRun);
    lock.unlock();

    notify(mode, kEntry);
    PassEnd end = PassEnd::Continue;
    while (end == PassEnd::Continue) {
        PassFrame pool(*this);
        end = pass(mode, ofRun);
    }
    notify(mode, kExit);
    switch (end) {
    case PassEnd::Finished:
        return RunResult::Finished;
    case PassEnd::Stopped:
        return RunResult::Stopped;
    case PassEnd::HandledSource:
        return RunResult::HandledSource;
    default:
        return RunResult::TimedOut;
    }
}

// One pass: observers, signalled sources, the wait (or the check that nothing is ready), due
// timers and readable descriptors, then the test whether the run ends.
[[gnu::hot]] RunLoop::PassEnd RunLoop::pass(ModeId mode, const Policy& policy)
{
    // Whoever wakes the loop changes its state first, and this pass looks at that state: a wake-up
    // from before the pass has done its work. Both tests are inline: an idle pass finds neither.
    if (m_wakePending.load(std::memory_order_acquire))
        drainWakeUp(false);
    if (takeStop())
        return PassEnd::Stopped;
    notify(mode, kBeforeTimers);
    notify(mode, kBeforeSources);
    bool handled = g_signalledSources.load(std::memory_order_seq_cst) != 0 && performSignalledSources(mode);
    if (handled && policy.returnAfterSourceHandled)
        return PassEnd::HandledSource;

    ReleaseLater later;
    std::unique_lock<EngineMutex> lock(engineLock());
    uint64_t now = monotonicNow();
    int64_t wallFire = INT64_MAX;
    uint64_t nextFire = nextFireLocked(mode, &wallFire);
    bool busy = handled || hasWorkLocked(mode, now, nextFire);
    uint64_t wakeAt = std::min(nextFire, policy.deadline);
    // In a run until idle the loop "waits" exactly when nothing is ready, but never for long.
    bool waits = !busy && (policy.untilIdle || wakeAt > now);
    if (waits) {
        lock.unlock();
        notify(mode, kBeforeWaiting);
        lock.lock();
        now = monotonicNow();
        // The observers (or another thread meanwhile) may have added or re-dated a timer.
        nextFire = nextFireLocked(mode, &wallFire);
        busy = hasWorkLocked(mode, now, nextFire);
        wakeAt = std::min(nextFire, policy.deadline);
    }
    if (busy || policy.untilIdle)
        wakeAt = now;
    lock.unlock();

    Sources readable;
    wait(mode, wakeAt, now, wallFire, later, readable);
    if (waits)
        notify(mode, kAfterWaiting);
    bool fired = fireDueTimers(mode);
    bool handledDescriptor = readable.size() != 0 && performReadable(readable, mode);
    if (handledDescriptor && policy.returnAfterSourceHandled)
        return PassEnd::HandledSource;
    if (takeStop())
        return PassEnd::Stopped;
    if (policy.untilIdle) {
        lock.lock();
        if (waits && !busy && !fired && !handledDescriptor && !hasWorkLocked(mode, monotonicNow()))
            return PassEnd::TimedOut;
    } else if (policy.deadline != kNever && monotonicNow() >= policy.deadline) {
        return PassEnd::TimedOut;
    }
    if (policy.neverEmpty)
        return PassEnd::Continue;
    if (!lock.owns_lock())
        lock.lock();
    return isEmptyLocked(mode) ? PassEnd::Finished : PassEnd::Continue;
}

// An idle wait finds the instance made, and so makes no call for it.
[[gnu::hot]] bool RunLoop::epollReady(bool wallTimer)
{
    if (m_epollSetValid && m_epollSetUsable && wallTimer == m_epollHasWallTimer)
        return true;
    return prepareEpoll(wallTimer);
}

void RunLoop::collectPollSetLocked(ModeId mode)
{
    m_pollSources.clear();
    m_pollFds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
    if (const Mode* items = findModeLocked(mode)) {
        for (RunLoopSource* source : items->sources) {
            if (source->m_fd >= 0) {
                m_pollSources.push_back(source);
                m_pollFds.push_back(pollfd{source->m_fd, POLLIN, 0});
            }
        }
    }
    m_pollValid = true;
    m_pollMode = mode;
    m_pollChanges = m_sourceChanges;
    m_epollSetValid = false;
}

// Polls the wake-up and the descriptors of `mode` until one is ready or `wakeAt` comes (`now`: the
// pass's reading of the clock, taken after the last callout before the wait; `wallFire`: the
// earliest wall-clock date of the mode's timers, INT64_MAX for none). On a virtual clock it polls
// without waiting and then moves the clock to `wakeAt` instead of sleeping; only with wakeAt kNever
// does it wait for a real wake-up. On the real clock a timed wait sleeps in epoll when it can (see
// m_epollFd). Returns the readable sources, retained until `later` goes.
[[gnu::hot]] void RunLoop::wait(ModeId mode, uint64_t wakeAt, uint64_t now, int64_t wallFire,
                                ReleaseLater& later, Sources& readable)
{
    // The descriptors are the wake-up, the mode's descriptor sources, then the wall-clock timer
    // when one waits. Kept between passes and collected again only when the mode or its sources
    // changed: an idle pass allocates nothing and walks no list. No callout runs in here.
    std::vector<RunLoopSource*>& sources = m_pollSources;
    std::vector<pollfd>& fds = m_pollFds;
    // No clock installed is the real clock: an idle wait then asks nothing of it.
    platform::Clock* installed = platform::detail::g_installedClock.load(std::memory_order_acquire);
    bool onVirtualClock = installed && installed->isVirtual();
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        if (!m_pollValid || m_pollMode != mode || m_pollChanges != m_sourceChanges)
            collectPollSetLocked(mode);
        else
            fds.resize(1 + sources.size());
        for (RunLoopSource* source : sources)
            later.hold(source);
        // On the real clock a wall-clock date also wakes a wait that the system time or a sleep of
        // the machine moved past it.
        if (wallFire != INT64_MAX && !onVirtualClock) {
            armWallTimer(wallFire);
            if (m_wallTimerFd >= 0)
                fds.push_back(pollfd{m_wallTimerFd, POLLIN, 0});
        }
    }

    auto* virtualClock = onVirtualClock ? dynamic_cast<platform::VirtualClock*>(installed) : nullptr;
    int ready;
    if (virtualClock || wakeAt <= now) {
        ready = poll(fds.data(), fds.size(), 0);
        if (ready == 0 && virtualClock && wakeAt > now) {
            if (wakeAt == kNever)
                ready = poll(fds.data(), fds.size(), -1);
            else
                virtualClock->advanceTo(wakeAt);
        }
        if (!virtualClock)
            m_fdsCheckedAt = now;
    } else if (wakeAt == kNever) {
        ready = poll(fds.data(), fds.size(), -1);
        m_fdsCheckedAt = now;
    } else if (m_fdsCheckedAt <= now && wakeAt - m_fdsCheckedAt <= kRecheckNanos &&
               epollReady(fds.size() > 1 + sources.size()) &&
               (ready = epollWait(wakeAt - now)) != kEpollRefused) {
        if (ready <= 0)
            return;
        // Which descriptors are ready, exactly as poll tells it: also one closed under its source.
        ready = poll(fds.data(), fds.size(), 0);
        m_fdsCheckedAt = now;
        // A readiness that the descriptors do not confirm comes from a registration of a file
        // that none of them refers to any more: the instance is made anew.
        if (ready <= 0) {
            m_epollSetValid = false;
            return;
        }
    } else {
        uint64_t span = wakeAt - now;
        timespec timeout{static_cast<time_t>(span / 1'000'000'000u),
                         static_cast<long>(span % 1'000'000'000u)};
        ready = ppoll(fds.data(), fds.size(), &timeout, nullptr);
        m_fdsCheckedAt = now;
    }

    if (ready <= 0)
        return;
    if (fds[0].revents & POLLIN)
        drainWakeUp(true);
    size_t end = 1 + sources.size();
    if (fds.size() > end && (fds[end].revents & POLLIN)) {
        uint64_t expirations; // also ECANCELED: the system time was set
        (void)!read(m_wallTimerFd, &expirations, sizeof expirations);
        m_wallTimerArmed = INT64_MAX;
    }
    for (size_t i = 1; i < end; ++i) {
        if (fds[i].revents & POLLNVAL) {
            sources[i - 1]->invalidate(); // closed under the source: it can never be readable
            m_epollSetValid = false;      // and its file may still be registered
        } else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
            readable.push_back(sources[i - 1]);
    }
}

// Makes the epoll instance watch exactly the kept descriptors (with `wallTimer`, the wall-clock
// timer after them). Made anew whenever the kept set was collected again: closing the old instance
// drops every registration, also one of a file whose descriptor was closed while another still
// refers to it. Only the wall-clock timer, which is the loop's own, is added and removed in place.
// False when epoll cannot watch them all (no instance, a descriptor closed or not pollable by
// epoll): the wait is then a ppoll, until the set changes.
bool RunLoop::prepareEpoll(bool wallTimer)
{
    if (m_epollRefused)
        return false;
    if (!m_epollSetValid) {
        if (m_epollFd >= 0)
            close(m_epollFd);
        m_epollFd = epoll_create1(EPOLL_CLOEXEC);
        m_epollSetValid = true;
        m_epollSetUsable = m_epollFd >= 0;
        m_epollHasWallTimer = false;
        size_t kept = 1 + m_pollSources.size();
        for (size_t i = 0; i < kept && m_epollSetUsable; ++i) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = i;
            // Two sources may share a descriptor.
            if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_pollFds[i].fd, &event) != 0 && errno != EEXIST)
                m_epollSetUsable = false;
        }
    }
    if (!m_epollSetUsable)
        return false;
    if (wallTimer != m_epollHasWallTimer) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = m_pollSources.size() + 1;
        if (epoll_ctl(m_epollFd, wallTimer ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, m_wallTimerFd, &event) != 0) {
            m_epollSetUsable = false;
            return false;
        }
        m_epollHasWallTimer = wallTimer;
    }
    return true;
}

// Waits on the epoll instance for at most `spanNanos`: 0 on the timeout, > 0 when a descriptor is
// ready, -1 on a signal, kEpollRefused when the wait fails otherwise.
[[gnu::hot]] int RunLoop::epollWait(uint64_t spanNanos)
{
    epoll_event event; // only whether one is ready counts: poll then tells which
    if (m_epollNanosTimeout) {
        timespec timeout{static_cast<time_t>(spanNanos / 1'000'000'000u),
                         static_cast<long>(spanNanos % 1'000'000'000u)};
        int ready = epoll_pwait2(m_epollFd, &event, 1, &timeout, nullptr);
        if (ready >= 0 || errno == EINTR)
            return ready;
        // Missing (ENOSYS), or refused by a sandbox whose allow-list predates the call (EPERM):
        // a wait that fails at once would make every pass spin.
        m_epollNanosTimeout = false;
    }
    // Whole milliseconds, rounded up: a wait that ended before the date would only wait again.
    uint64_t millis = spanNanos / 1'000'000u + (spanNanos % 1'000'000u != 0);
    int ready = epoll_wait(m_epollFd, &event, 1, static_cast<int>(std::min<uint64_t>(millis, INT32_MAX)));
    if (ready >= 0 || errno == EINTR)
        return ready;
    // Refused (EPERM from a sandbox that allows making the instance but not waiting on it): a wait
    // that fails at once would make every pass spin, so the loop waits in ppoll from now on.
    m_epollRefused = true;
    m_epollSetUsable = false;
    return kEpollRefused;
}

// Arms the loop's wall-clock timer descriptor for `wallNanos`, unless it already is; it becomes
// readable at that wall time, or when the system time is set. Without the descriptor the wait
// still ends at the date's monotonic equivalent, as before a change of the system time.
void RunLoop::armWallTimer(int64_t wallNanos)
{
    if (m_wallTimerFd < 0)
        m_wallTimerFd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_wallTimerFd < 0 || wallNanos == m_wallTimerArmed)
        return;
    int64_t at = std::max<int64_t>(wallNanos, 1);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
    if (timerfd_settime(m_wallTimerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0)
        m_wallTimerArmed = wallNanos;
}

void RunLoop::sortDue(DueTimer* begin, DueTimer* end)
{
    // The order and the sequence number of a listed timer never change.
    std::sort(begin, end, [](const DueTimer& a, const DueTimer& b) {
        if (a.fire != b.fire)
            return a.fire < b.fire;
        if (a.timer->order() != b.timer->order())
            return a.timer->order() < b.timer->order();
        return a.timer->m_seq < b.timer->m_seq;
    });
}

[[gnu::hot]] bool RunLoop::fireDueTimers(ModeId mode)
{
    ReleaseLater later;
    ShortList<DueTimer, 4> due;
    // Read under the lock; the wall clock only once a timer on it is looked at.
    ClockNow now{};
    bool wallRead = false;
    auto fireOf = [&](const RunLoopTimer* timer) {
        if (timer->m_wallClock && !wallRead) {
            now.wall = platform::currentClock().wallNanos();
            wallRead = true;
        }
        return monotonicFire(timer->m_fire, timer->m_wallClock, now);
    };
    // Marks a timer firing and moves a repeating one on; under the lock.
    auto startFiring = [&](RunLoopTimer* timer) {
        // A timer never fires inside its own callout: the walks that find timers due pass over
        // firing ones, and one that did not would otherwise spin a nested run on a date passed.
        if (timer->m_firing) {
            std::fputs("run loop: a timer whose callout runs was found due\n", stderr);
            std::abort();
        }
        timer->m_firing = true;
        if (uint64_t interval = timer->m_intervalNanos) {
            // Whole intervals on the timer's own clock.
            uint64_t onItsClock =
                timer->m_wallClock ? static_cast<uint64_t>(std::max<int64_t>(now.wall, 0)) : now.monotonic;
            uint64_t steps = onItsClock > timer->m_fire ? (onItsClock - timer->m_fire) / interval + 1 : 1;
            timer->m_fire =
                steps > (kNever - timer->m_fire) / interval ? kNever : timer->m_fire + steps * interval;
        }
    };
    // A lone due timer (the usual case) starts firing under the lock that found it.
    bool firstStarted = false;
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        now.monotonic = monotonicNow();
        if (const Mode* items = findModeLocked(mode)) {
            items->timers.forEachWaiting([&](RunLoopTimer& timer) {
                uint64_t fire = fireOf(&timer);
                if (fire <= now.monotonic) {
                    later.hold(&timer);
                    due.push_back(DueTimer{&timer, fire});
                }
            });
        }
        if (due.size() == 1) {
            startFiring(due.begin()->timer);
            firstStarted = true;
        }
    }
    if (due.size() > 1)
        sortDue(due.begin(), due.end());

    bool fired = false;
    for (const DueTimer& entry : due) {
        RunLoopTimer* timer = entry.timer;
        if (!firstStarted) {
            std::lock_guard<EngineMutex> lock(engineLock());
            const Mode* items = findModeLocked(mode);
            if (!timer->m_valid || timer->m_firing || fireOf(timer) > now.monotonic || !items ||
                !items->timers.holds(timer))
                continue;
            startFiring(timer);
        }
        firstStarted = false;
        // Clears the firing mark, and ends a one-shot timer, also when the callout throws.
        struct Firing {
            RunLoop& loop;
            RunLoopTimer* timer;
            ~Firing()
            {
                loop.endFiring(*timer);
                // Mostly invalidated by its callout already, as every tick's timer is.
                if (timer->m_intervalNanos == 0 && timer->m_valid.load(std::memory_order_acquire))
                    timer->invalidate();
            }
        } firing{*this, timer};
        fired = true;
        timer->fire();
    }
    return fired;
}

bool RunLoop::performSignalledSources(ModeId mode)
{
    // Whoever signals a source counts it before waking the loop, and the pass that the wake-up
    // brings reads the count afterwards.
    if (g_signalledSources.load(std::memory_order_seq_cst) == 0)
        return false;
    ReleaseLater later;
    Sources signalled;
    {
        std::lock_guard<EngineMutex> lock(engineLock());
        if (const Mode* items = findModeLocked(mode)) {
            for (RunLoopSource* source : items->sources) {
                if (source->m_signalled) {
                    later.hold(source);
                    signalled.push_back(source);
                }
            }
        }
    }
    sortByOrder(signalled);

    bool handled = false;
    for (RunLoopSource* source : signalled) {
        {
            std::lock_guard<EngineMutex> lock(engineLock());
            const Mode* items = findModeLocked(mode);
            if (!source->m_valid || !source->m_signalled || !items || !contains(items->sources, source))
                continue;
            source->unmarkLocked();
        }
        handled = true;
        source->perform();
    }
    return handled;
}

bool RunLoop::performReadable(Sources& readable, ModeId mode)
{
    sortByOrder(readable);
    bool handled = false;
    for (RunLoopSource* source : readable) {
        {
            std::lock_guard<EngineMutex> lock(engineLock());
            const Mode* items = findModeLocked(mode);
            if (!source->m_valid || !items || !contains(items->sources, source))
                continue;
        }
        handled = true;
        source->perform();
    }
    return handled;
}

// Whether an observer that a notice collected is still in the mode and valid, after a list
// changed.
bool RunLoop::stillObserving(const RunLoopObserver& observer, ModeId mode) const
{
    std::lock_guard<EngineMutex> lock(engineLock());
    const Mode* items = findModeLocked(mode);
    return observer.m_valid && items && contains(items->observers, &observer);
}

[[gnu::hot]] void RunLoop::callObservers(RunLoopObserver* const* list, size_t count, ModeId mode,
                                         Activity activity, uint64_t changes)
{
    for (RunLoopObserver* const* end = list + count; list != end; ++list) {
        RunLoopObserver* observer = *list;
        // An earlier observer's callout may have removed or invalidated this one.
        if (m_observerChanges.load(std::memory_order_acquire) != changes && !stillObserving(*observer, mode))
            continue;
        observer->observe(*this, activity);
        if (!observer->m_repeats)
            observer->invalidate();
    }
}

// Calls the observers of `activity` in `mode` by their order, from the kept set of the activity.
// The set is good while the count of observer list changes stays at set.changes; a stale one is
// collected anew under the lock, unless an outer notice (from a callout's nested run) still walks
// it: this notice then calls a list of its own.
//
// A notice with a good set takes no lock. It is counted in progress before it reads the count of
// changes, and a removal counts its change before it looks for a notice in progress (both
// sequentially consistent): either the removal sees this notice and defers its release to the
// notice's end, or the notice sees the change and collects again under the lock.
[[gnu::hot]] void RunLoop::notifyObservers(ObserverSet& set, ModeId mode, Activity activity)
{
    NotifyScope scope(*this);
    if (!set.valid || set.mode != mode || set.changes != m_observerChanges.load(std::memory_order_seq_cst)) {
        std::unique_lock<EngineMutex> lock(engineLock());
        uint64_t changes = m_observerChanges.load(std::memory_order_relaxed);
        ShortList<RunLoopObserver*, 8> found;
        if (const Mode* items = findModeLocked(mode)) {
            for (RunLoopObserver* observer : items->observers) {
                if (observer->m_activities & activity)
                    found.push_back(observer);
            }
        }
        sortByOrder(found);
        if (set.walkers != 0) {
            lock.unlock();
            callObservers(found.begin(), found.size(), mode, activity, changes);
            return;
        }
        set.count = static_cast<uint32_t>(found.size());
        if (set.count <= ObserverSet::kInPlace)
            std::copy(found.begin(), found.end(), set.first);
        else
            set.more.assign(found.begin(), found.end());
        set.mode = mode;
        set.changes = changes;
        set.valid = true;
    }
    if (set.count == 0)
        return;
    struct Walk {
        ObserverSet& set;
        explicit Walk(ObserverSet& walked) : set(walked) { ++set.walkers; }
        ~Walk() { --set.walkers; }
    } walk(set);
    callObservers(set.begin(), set.count, mode, activity, set.changes);
}

} // namespace orvo::platform::cf
