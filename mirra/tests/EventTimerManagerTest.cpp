// The master timer on the virtual clock: rounding, order, re-entrance from tick handlers and the
// Cocoa timer's lifetime in the run loop.
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>
#include <Mirra/EventTimerManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../src/Cocoa/EventTimerManagerMacosBridge.h"
#include "OrvoTesting/VirtualTime.h"

namespace {

using namespace std::chrono_literals;
using Orvo::Mirra::EventData;
using Orvo::Mirra::EventTarget;
using Orvo::Mirra::EventTimerManager;
using Orvo::Mirra::EventTimerManagerMacosBridge;
using Orvo::Mirra::HEventTimer;
using Orvo::Mirra::kEventTimer;
using Orvo::Mirra::TimerEventData;
using orvo_test::advanceBy;
using orvo_test::runUntilIdle;
using orvo_test::ScopedVirtualTime;

constexpr uint64_t kNoTimer = UINT64_MAX;

// Notes "<name>" in the shared log at each tick, then runs its tick action, if any.
class Ticker : public EventTarget {
public:
    Ticker(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    HEventTimer subscribe(int periodMs, int key) { return handle = setEventTimer(periodMs, key); }
    void unsubscribe() { killEventTimer(handle); }

    bool onEvent(unsigned id, EventData* data) override
    {
        if (id != kEventTimer)
            return false;
        auto* timer = static_cast<TimerEventData*>(data);
        lastPeriod = timer->periodMs;
        lastHandle = timer->timer;
        ++ticks;
        m_log.push_back(m_name);
        if (onTick)
            onTick();
        return true;
    }

    HEventTimer handle = nullptr;
    HEventTimer lastHandle = nullptr;
    int lastPeriod = 0;
    int ticks = 0;
    std::function<void()> onTick;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

class MasterTimer : public ::testing::Test {
protected:
    void TearDown() override
    {
        manager.reset();
        runUntilIdle();
    }

    // The next fire date of the main loop's timers, relative to now; kNoTimer when there is none.
    uint64_t nextTimerInNanos()
    {
        uint64_t next = _CFRunLoopGetNextTimerFireNanos(CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
        return next == kNoTimer ? kNoTimer : next - time.clock().monotonicNanos();
    }

    Ticker& ticker(std::string name)
    {
        tickers.push_back(std::make_unique<Ticker>(log, std::move(name)));
        return *tickers.back();
    }

    ScopedVirtualTime time;
    std::vector<std::string> log;
    std::unique_ptr<EventTimerManager> manager = std::make_unique<EventTimerManager>();
    std::vector<std::unique_ptr<Ticker>> tickers;
};

TEST_F(MasterTimer, PeriodsAreRoundedToTheNearestMasterMultipleAndTickWhenDue)
{
    struct Case {
        int requested;
        int period;
        std::vector<int> ticks; // master ticks 1 to 6 on which the event comes
    };
    const Case cases[] = {
        {0, 40, {1, 2, 3, 4, 5, 6}},  {-5, 40, {1, 2, 3, 4, 5, 6}}, {40, 40, {1, 2, 3, 4, 5, 6}},
        {60, 40, {1, 2, 3, 4, 5, 6}}, {61, 80, {2, 4, 6}},          {100, 80, {2, 4, 6}},
        {101, 120, {3, 6}},
    };
    for (const Case& c : cases) {
        Ticker& t = ticker("t");
        t.subscribe(c.requested, 0);
        std::vector<int> ticks;
        for (int tick = 1; tick <= 6; ++tick) {
            int before = t.ticks;
            manager->notifySubscribers();
            if (t.ticks != before)
                ticks.push_back(tick);
        }
        EXPECT_EQ(t.lastPeriod, c.period) << "requested " << c.requested;
        EXPECT_EQ(t.lastHandle, t.handle);
        EXPECT_EQ(ticks, c.ticks) << "requested " << c.requested;
        t.unsubscribe();
    }
}

TEST_F(MasterTimer, HigherKeysComeFirstAndEqualKeysInTheOrderOfSubscription)
{
    ticker("first 5").subscribe(40, 5);
    ticker("-10").subscribe(40, -10);
    ticker("second 5").subscribe(40, 5);
    ticker("0").subscribe(40, 0);
    ticker("20").subscribe(40, 20);
    manager->notifySubscribers();
    EXPECT_EQ(log, (std::vector<std::string>{"20", "first 5", "second 5", "0", "-10"}));
}

TEST_F(MasterTimer, ManySubscriptionsKeepTheirOrderWhileSomeEndAndOthersTakeTheirPlace)
{
    // Far more subscriptions than the manager holds in place, ended and made in between.
    struct Made {
        int key;
        std::string name;
    };
    std::vector<Made> made;
    auto subscribe = [&](int key) {
        std::string name = std::to_string(made.size());
        made.push_back({key, name});
        ticker(name).subscribe(40, key);
    };
    auto expected = [&](const std::vector<std::string>& ended) {
        std::vector<Made> order = made;
        std::stable_sort(order.begin(), order.end(),
                         [](const Made& a, const Made& b) { return a.key > b.key; });
        std::vector<std::string> names;
        for (const Made& m : order)
            if (std::find(ended.begin(), ended.end(), m.name) == ended.end())
                names.push_back(m.name);
        return names;
    };

    for (int i = 0; i < 20; ++i)
        subscribe(i % 4);
    std::vector<std::string> ended;
    for (size_t i = 0; i < tickers.size(); i += 3) {
        tickers[i]->unsubscribe();
        ended.push_back(std::to_string(i));
    }
    for (int i = 0; i < 6; ++i)
        subscribe(i % 3);
    Ticker& last = *tickers.back();
    last.onTick = [&] { last.unsubscribe(); };
    Ticker& early = *tickers[1];
    early.onTick = [&] { early.unsubscribe(); };

    manager->notifySubscribers();
    EXPECT_EQ(log, expected(ended));
    ended.push_back("1");
    ended.push_back(std::to_string(tickers.size() - 1));
    log.clear();
    manager->notifySubscribers();
    EXPECT_EQ(log, expected(ended));

    for (auto& t : tickers)
        t->unsubscribe();
    EXPECT_EQ(nextTimerInNanos(), kNoTimer);
    log.clear();
    subscribe(7);
    manager->notifySubscribers();
    EXPECT_EQ(log, std::vector<std::string>{"26"});
}

TEST_F(MasterTimer, CocoaTimerIsInstalledWithTheFirstSubscriptionAndRemovedWithTheLast)
{
    EXPECT_EQ(nextTimerInNanos(), kNoTimer);
    Ticker& a = ticker("a");
    Ticker& b = ticker("b");
    a.subscribe(40, 0);
    EXPECT_EQ(nextTimerInNanos(), 40'000'000u);
    advanceBy(20ms);
    b.subscribe(200, 0);
    EXPECT_EQ(nextTimerInNanos(), 20'000'000u) << "one timer for all, not re-armed by a subscription";

    a.unsubscribe();
    EXPECT_NE(nextTimerInNanos(), kNoTimer);
    b.unsubscribe();
    EXPECT_EQ(nextTimerInNanos(), kNoTimer);
    advanceBy(1s);
    EXPECT_TRUE(log.empty());
}

TEST_F(MasterTimer, TheRunLoopTicksEveryMasterPeriodAndReArmsBeforeTheHandlersRun)
{
    Ticker& t = ticker("t");
    std::vector<uint64_t> nextTimerDuringTick;
    t.onTick = [&] { nextTimerDuringTick.push_back(nextTimerInNanos()); };
    t.subscribe(40, -10);
    advanceBy(200ms);
    EXPECT_EQ(t.ticks, 5);
    EXPECT_EQ(nextTimerDuringTick, std::vector<uint64_t>(5, 40'000'000u));
}

TEST_F(MasterTimer, SubscriptionEndedInItsOwnHandlerGetsNoFurtherTickAndTakesTheTimerAlong)
{
    Ticker& t = ticker("t");
    t.onTick = [&] { t.unsubscribe(); };
    t.subscribe(40, 0);
    advanceBy(40ms);
    EXPECT_EQ(t.ticks, 1);
    EXPECT_EQ(nextTimerInNanos(), kNoTimer) << "removed right after the handler returned";
    advanceBy(400ms);
    EXPECT_EQ(t.ticks, 1);

    // Next to another subscription, only the ended one stops.
    Ticker& other = ticker("other");
    other.subscribe(40, 0);
    t.subscribe(40, 0);
    advanceBy(120ms);
    EXPECT_EQ(t.ticks, 2);
    EXPECT_EQ(other.ticks, 3);
}

TEST_F(MasterTimer, SubscriptionMadeBehindTheCurrentOneDuringATickIsVisitedInThatPass)
{
    Ticker& current = ticker("current");
    Ticker& behind = ticker("behind");
    Ticker& ahead = ticker("ahead");
    Ticker& later = ticker("later");
    later.subscribe(40, -5);
    current.onTick = [&] {
        if (current.ticks == 1) {
            behind.subscribe(40, 0);
            ahead.subscribe(40, 10);
            later.unsubscribe(); // not reached yet: it gets nothing
        }
    };
    current.subscribe(40, 5);
    manager->notifySubscribers();
    EXPECT_EQ(log, (std::vector<std::string>{"current", "behind"}));
    manager->notifySubscribers();
    EXPECT_EQ(log, (std::vector<std::string>{"current", "behind", "ahead", "current", "behind"}));
}

TEST_F(MasterTimer, TicksGoOnDuringAModalRunInsideAHandlerAndRemovalWaitsForTheOuterDelivery)
{
    Ticker& modal = ticker("modal");
    Ticker& other = ticker("other");
    modal.onTick = [&] {
        if (modal.ticks == 1) {
            // A modal panel inside the tick: 100 ms in the modal-panel mode.
            CFRunLoopRunInMode(CFSTR("NSModalPanelRunLoopMode"), 0.1, false);
            log.push_back("modal run ended");
        } else {
            modal.unsubscribe(); // inside the nested delivery, while the outer one is in progress
        }
    };
    modal.subscribe(40, 0);
    other.subscribe(40, -10);

    advanceBy(40ms);
    // Outer tick at 40 ms: modal runs the nested loop; nested ticks at 80 ms (modal ends its
    // subscription, other) and 120 ms (only other); then the outer pass goes on to other.
    EXPECT_EQ(log,
              (std::vector<std::string>{"modal", "modal", "other", "other", "modal run ended", "other"}));
    EXPECT_EQ(modal.ticks, 2);

    log.clear();
    advanceBy(200ms);
    EXPECT_EQ(modal.ticks, 2);
    EXPECT_EQ(log, std::vector<std::string>(5, "other"));
    other.unsubscribe();
    EXPECT_EQ(nextTimerInNanos(), kNoTimer);
}

TEST_F(MasterTimer, NullForeignAndStaleHandlesAreIgnored)
{
    Ticker& mine = ticker("mine");
    Ticker& stranger = ticker("stranger");
    mine.subscribe(40, 0);
    HEventTimer stale = ticker("gone").subscribe(40, 0);
    tickers.back()->unsubscribe();

    stranger.killEventTimer(nullptr);
    stranger.killEventTimer(mine.handle); // not its own
    stranger.killEventTimer(stale);       // freed already: must not be read
    mine.killEventTimer(stale);
    manager->notifySubscribers();
    EXPECT_EQ(log, (std::vector<std::string>{"mine"}));
}

TEST_F(MasterTimer, MasterPeriodChangesOnlyWhileNothingIsSubscribedAndNeverToZero)
{
    manager->setMasterTimerTimeout(0);
    EXPECT_EQ(manager->getMasterTimerTimeout(), 40u);
    manager->setMasterTimerTimeout(100);
    EXPECT_EQ(manager->getMasterTimerTimeout(), 100u);

    Ticker& t = ticker("t");
    t.subscribe(150, 0); // an exact half rounds down
    EXPECT_EQ(nextTimerInNanos(), 100'000'000u);
    manager->setMasterTimerTimeout(40);
    EXPECT_EQ(manager->getMasterTimerTimeout(), 100u);
    advanceBy(200ms);
    EXPECT_EQ(t.ticks, 2);
    EXPECT_EQ(t.lastPeriod, 100);
}

TEST_F(MasterTimer, SecondInstallOfTheBridgeKeepsTheFirstInterval)
{
    EventTimerManagerMacosBridge bridge(*manager);
    bridge.install(40ms);
    bridge.install(100ms);
    EXPECT_EQ(nextTimerInNanos(), 40'000'000u);
    advanceBy(40ms);
    EXPECT_EQ(nextTimerInNanos(), 40'000'000u) << "re-armed with the first interval";
    bridge.deinstall();
    EXPECT_EQ(nextTimerInNanos(), kNoTimer);
    bridge.deinstall();
}

TEST_F(MasterTimer, DestroyingTheManagerEndsEverySubscriptionSilentlyAndLeavesNoManager)
{
    EXPECT_EQ(EventTimerManager::getSingleton(), manager.get());
    Ticker& t = ticker("t");
    t.subscribe(40, 0);
    manager.reset();
    EXPECT_EQ(EventTimerManager::getSingleton(), nullptr);
    EXPECT_EQ(nextTimerInNanos(), kNoTimer);
    advanceBy(200ms);
    EXPECT_EQ(t.ticks, 0);

    // Without a manager the target's calls do nothing.
    EXPECT_EQ(t.subscribe(40, 0), nullptr);
    t.killEventTimer(t.handle);
}

} // namespace
