#include "Mirra/EventTimerManager.h"

#include <climits>
#include <cstdint>

namespace Orvo::Mirra {

namespace DETAIL {

class EventTimerSubscription {
public:
    int period = 0;    // ms, a positive multiple of the master period
    int countdown = 0; // ms until the next tick event
    int key = 0;
    EventTarget* target = nullptr;
    int depth = 0;        // tick deliveries to this subscription in progress (nested loops)
    bool removed = false; // ended during its own delivery; freed when the last one returns
    EventTimerSubscription* prev = nullptr;
    EventTimerSubscription* next = nullptr;
};

} // namespace DETAIL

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
    if (rest > masterMs / 2)
        period += masterMs;
    if (period > INT_MAX)
        period -= masterMs;
    return static_cast<int>(period);
}

} // namespace

void AbstractEventTimerManagerOsBridge::notifySubscribers()
{
    m_manager.notifySubscribers();
}

EventTimerManager::EventTimerManager() : m_pBridge(AbstractEventTimerManagerOsBridge::create(*this))
{
    s_pSingleton = this;
}

EventTimerManager::~EventTimerManager()
{
    if (m_pHead)
        m_pBridge->deinstall();
    if (s_pSingleton == this)
        s_pSingleton = nullptr;
    while (Subscription* subscription = m_pHead) {
        m_pHead = subscription->next;
        delete subscription;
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
    auto* subscription = new Subscription;
    subscription->period = roundPeriod(periodMs, master);
    subscription->countdown = subscription->period;
    subscription->key = key;
    subscription->target = &target;

    const bool wasEmpty = m_pHead == nullptr;
    Subscription* position = m_pHead;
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
    if (ms != 0 && !m_pHead)
        m_uMasterTimeout = ms;
}

void EventTimerManager::notifySubscribers()
{
    m_lastTick = std::chrono::system_clock::now();
    const int master = static_cast<int>(m_uMasterTimeout);

    Subscription* subscription = m_pHead;
    while (subscription) {
        // One ended during an outer delivery (a handler that runs a nested loop) gets nothing more.
        if (!subscription->removed) {
            ++subscription->depth;
            subscription->countdown -= master;
            if (subscription->countdown <= 0) {
                const int overshoot = -subscription->countdown;
                if (2 * overshoot <= master) {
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
    m_live.erase(subscription);
    delete subscription;
}

} // namespace Orvo::Mirra
