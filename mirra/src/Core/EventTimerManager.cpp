/*
 * Serves many event timers from one periodic platform timer. On each tick the bridge calls
 * notifySubscribers, which counts the subscriptions down and sends kEventTimer to a target whose
 * count has run out. The subscriptions form a doubly linked list in descending key order, and
 * m_live holds the same entries so that stale handles can be recognised. The bridge is installed
 * with the first subscription and deinstalled with the last.
 */
#include "Mirra/EventTimerManager.h"

#include <climits>
#include <cstdint>
#include <functional>

namespace Orvo::Mirra {

namespace {

EventTimerManager* s_pSingleton = nullptr;

// The requested period rounded to the nearest multiple of the master period (an exact half rounds
// down); anything up to one period is one period. Kept within int.
int roundPeriod(int requestedMs, int masterMs)
{
    if (requestedMs <= masterMs)
        return masterMs;
    int64_t rest = requestedMs % masterMs;
    int64_t period = requestedMs - rest;
    // With a master period of 10, 25 leaves 5 and becomes 20, while 26 leaves 6 and becomes 30.
    if (rest > masterMs / 2)
        period += masterMs;
    if (period > INT_MAX)
        period -= masterMs;
    return static_cast<int>(period);
}

} // namespace

[[gnu::hot]] void AbstractEventTimerManagerOsBridge::notifySubscribers()
{
    m_manager.notifySubscribers();
}

EventTimerManager::EventTimerManager() : m_pBridge(AbstractEventTimerManagerOsBridge::create(*this))
{
    s_pSingleton = this;
}

EventTimerManager::~EventTimerManager()
{
    // An empty list means the bridge is not installed, so there is nothing to stop.
    if (m_pHead)
        m_pBridge->deinstall();
    // A manager created later may have taken the place; it must stay registered.
    if (s_pSingleton == this)
        s_pSingleton = nullptr;
    while (Subscription* subscription = m_pHead) {
        m_pHead = subscription->next;
        release(subscription);
    }
    m_pTail = nullptr;
    m_live.clear();
}

EventTimerManager* EventTimerManager::getSingleton()
{
    return s_pSingleton;
}

HEventTimer EventTimerManager::setEventTimer(EventTarget& target, int periodMs, int key)
{
    const int master = static_cast<int>(m_uMasterTimeout);
    Subscription* subscription = allocate();
    subscription->period = roundPeriod(periodMs, master);
    subscription->countdown = subscription->period;
    subscription->key = key;
    // Not owned: ticks go to this pointer until the subscription is killed.
    subscription->target = &target;

    const bool wasEmpty = m_pHead == nullptr;
    Subscription* position = m_pHead;
    // Equal keys are passed as well, so timers with the same key are served in the order they were
    // set.
    while (position && position->key >= key)
        position = position->next;
    if (position)
        insertBefore(position, subscription);
    else
        append(subscription);
    m_live.insert(subscription);

    if (wasEmpty)
        m_pBridge->install(std::chrono::milliseconds(m_uMasterTimeout));
    return subscription;
}

void EventTimerManager::killEventTimer(EventTarget& target, HEventTimer timer)
{
    // m_live is asked before the handle is dereferenced, since it may already be freed. Slots are
    // reused, so the target has to match too.
    if (!timer || m_live.count(timer) == 0 || timer->target != &target)
        return;
    if (timer->depth > 0) {
        timer->removed = true; // the tick that delivers to it frees it
        return;
    }
    unlinkAndFree(timer);
    if (!m_pHead)
        m_pBridge->deinstall();
}

void EventTimerManager::setMasterTimerTimeout(unsigned ms)
{
    // The existing periods are multiples of the current value, so it stays fixed while there are
    // subscriptions.
    if (ms != 0 && !m_pHead)
        m_uMasterTimeout = ms;
}

[[gnu::hot]] void EventTimerManager::notifySubscribers()
{
    const int master = static_cast<int>(m_uMasterTimeout);

    Subscription* subscription = m_pHead;
    while (subscription) {
        // One ended during an outer delivery (a handler that runs a nested loop) gets nothing more.
        if (!subscription->removed) {
            // While this is above 0, killEventTimer only marks the subscription, so it is still
            // valid when the handler returns.
            ++subscription->depth;
            subscription->countdown -= master;
            // With a master period of 10 and a period of 30 the countdown goes 20, 10, 0 and the
            // third tick delivers.
            if (subscription->countdown <= 0) {
                const int overshoot = -subscription->countdown;
                if (2 * overshoot <= master) {
                    // Restarted before the delivery, so a tick nested in the handler already
                    // counts towards the next period.
                    subscription->countdown = subscription->period;
                    TimerEventData data;
                    data.timer = subscription;
                    data.periodMs = subscription->period;
                    subscription->target->sendEvent(kEventTimer, &data);
                } else {
                    const int rest = subscription->period - overshoot;
                    subscription->countdown = rest != 0 ? rest : subscription->period;
                }
            }
            --subscription->depth;
        }
        // Read after the delivery: a subscription made behind this one meanwhile is visited too.
        Subscription* next = subscription->next;
        // A depth still above 0 means an outer delivery of this subscription is running; that one
        // frees it on its way out.
        if (subscription->removed && subscription->depth == 0) {
            unlinkAndFree(subscription);
            if (!m_pHead)
                m_pBridge->deinstall();
        }
        subscription = next;
    }
}

void EventTimerManager::append(Subscription* subscription)
{
    subscription->prev = m_pTail;
    subscription->next = nullptr;
    if (m_pTail)
        m_pTail->next = subscription;
    else
        m_pHead = subscription;
    m_pTail = subscription;
}

void EventTimerManager::insertBefore(Subscription* position, Subscription* subscription)
{
    subscription->next = position;
    subscription->prev = position->prev;
    if (position->prev)
        position->prev->next = subscription;
    else
        m_pHead = subscription;
    position->prev = subscription;
}

void EventTimerManager::unlinkAndFree(Subscription* subscription)
{
    if (subscription->prev)
        subscription->prev->next = subscription->next;
    else
        m_pHead = subscription->next;
    if (subscription->next)
        subscription->next->prev = subscription->prev;
    else
        m_pTail = subscription->prev;
    // Must go together with the unlinking, or a later kill with this handle would reach freed
    // memory.
    m_live.erase(subscription);
    release(subscription);
}

EventTimerManager::Subscription* EventTimerManager::allocate()
{
    if (m_freeSlots == 0)
        return new Subscription;
    // The lowest set bit is the first free slot: 0b0110 gives slot 1 and leaves 0b0100. The
    // builtin is undefined for 0, which the test above rules out.
    const unsigned slot = static_cast<unsigned>(__builtin_ctz(m_freeSlots));
    m_freeSlots &= ~(uint32_t{1} << slot);
    return &m_slots[slot];
}

void EventTimerManager::release(Subscription* subscription)
{
    // std::less orders unrelated pointers, which the plain operator does not guarantee. Anything
    // outside the slot array came from new.
    std::less<const Subscription*> before;
    if (before(subscription, m_slots) || !before(subscription, m_slots + kSlotCount)) {
        delete subscription;
        return;
    }
    *subscription = Subscription();
    m_freeSlots |= uint32_t{1} << (subscription - m_slots);
}

} // namespace Orvo::Mirra
