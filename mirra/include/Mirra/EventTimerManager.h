#pragma once
// EventTimerManager: the master timer that drives every periodic task of the framework. Event
// targets subscribe with a period and a priority key (EventTarget::setEventTimer); at each master
// tick every subscription counts down by the master period and the due ones receive kEventTimer,
// highest key first, subscriptions with equal keys in the order they were made.
//
// Ticks come from the platform bridge, on macOS a one-shot NSTimer in the main run loop's common
// modes, re-armed at the start of each tick before the handlers run; so ticks keep coming while a
// handler runs a modal loop, and a handler may subscribe, end subscriptions (its own included) and
// run nested loops. The bridge is installed with the first subscription and removed with the last.
// Main thread only.
//
// The application object owns one manager; the manager made last is the process-wide one that
// EventTarget uses, until it is destroyed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include <Mirra/EventTarget.h>

namespace Orvo::Mirra {

namespace DETAIL {

class EventTimerSubscription {
public:
    int period = 0;    // ms, a positive multiple of the master period
    int countdown = 0; // ms until the next tick event
    int key = 0;
    int depth = 0; // tick deliveries to this subscription in progress (nested loops)
    EventTarget* target = nullptr;
    EventTimerSubscription* prev = nullptr;
    EventTimerSubscription* next = nullptr;
    bool removed = false; // ended during its own delivery; freed when the last one returns
};

} // namespace DETAIL

class EventTimerManager;

// The platform side of the master timer: calls notifySubscribers once per master period while
// it is installed.
class AbstractEventTimerManagerOsBridge {
public:
    explicit AbstractEventTimerManagerOsBridge(EventTimerManager& manager) : m_manager(manager) {}
    virtual ~AbstractEventTimerManagerOsBridge() = default;

    AbstractEventTimerManagerOsBridge(const AbstractEventTimerManagerOsBridge&) = delete;
    AbstractEventTimerManagerOsBridge& operator=(const AbstractEventTimerManagerOsBridge&) = delete;

    // Starts the ticks; does nothing while installed already.
    virtual void install(std::chrono::milliseconds period) = 0;
    // Stops them; does nothing while not installed.
    virtual void deinstall() = 0;

    // One master tick of the manager.
    void notifySubscribers();

    // The bridge of this platform.
    static std::unique_ptr<AbstractEventTimerManagerOsBridge> create(EventTimerManager& manager);

protected:
    EventTimerManager& m_manager;
};

class EventTimerManager {
public:
    static constexpr unsigned kDefaultMasterTimerTimeout = 40; // ms

    // Becomes the process-wide manager.
    EventTimerManager();
    // Ends every subscription without telling its target, and stops being the process-wide manager.
    ~EventTimerManager();

    EventTimerManager(const EventTimerManager&) = delete;
    EventTimerManager& operator=(const EventTimerManager&) = delete;

    // The process-wide manager, or null.
    static EventTimerManager* getSingleton();

    // What EventTarget::setEventTimer and killEventTimer do on this manager.
    HEventTimer setEventTimer(EventTarget& target, int periodMs, int key);
    void killEventTimer(EventTarget& target, HEventTimer timer);

    // Changes the master period only while nothing is subscribed; 0 is never taken.
    void setMasterTimerTimeout(unsigned ms);
    unsigned getMasterTimerTimeout() const { return m_uMasterTimeout; }

    // One master tick.
    void notifySubscribers();

private:
    using Subscription = DETAIL::EventTimerSubscription;

    void append(Subscription* subscription);
    void insertBefore(Subscription* position, Subscription* subscription);
    void unlinkAndFree(Subscription* subscription);
    Subscription* allocate();
    void release(Subscription* subscription);

    std::unique_ptr<AbstractEventTimerManagerOsBridge> m_pBridge;
    unsigned m_uMasterTimeout = kDefaultMasterTimerTimeout;
    // Ordered by key, highest first; equal keys in the order of subscription.
    Subscription* m_pHead = nullptr;
    Subscription* m_pTail = nullptr;
    // The first subscriptions live here, beside the list's ends, so that a tick walks one small
    // block rather than nodes scattered over the heap; any beyond them are allocated.
    static constexpr unsigned kSlotCount = 8;
    static_assert(kSlotCount <= 32, "one bit per slot in m_freeSlots");
    uint32_t m_freeSlots = (uint64_t{1} << kSlotCount) - 1; // bit i: m_slots[i] is free
    Subscription m_slots[kSlotCount];
    // Every subscription in the list, so that a stale handle is recognised without reading it.
    std::unordered_set<const Subscription*> m_live;
};

} // namespace Orvo::Mirra
