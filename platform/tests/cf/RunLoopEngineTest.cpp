// Tests the run-loop engine (RunLoopEngine.h) directly: item kinds of the test's own, driven
// through a RunLoop of the test's own on the virtual clock. A new kind of item starts from these.
#include "RunLoopEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvoTesting/VirtualTime.h"

namespace {

using namespace orvo::platform::cf;
using orvo_test::ScopedVirtualTime;

constexpr uint64_t kMillis = 1'000'000;

// What the items heard and did, in the order it came.
using Log = std::vector<std::string>;

// The milliseconds of the current clock since `start`.
std::string at(uint64_t start)
{
    return std::to_string((orvo::platform::currentClock().monotonicNanos() - start) / kMillis);
}

// A kind of timer: it logs its callout and counts its references as an owner would (the loop
// holds one per mode the timer is in, and one around each callout).
class LoggingTimer final : public RunLoopTimer {
public:
    LoggingTimer(const char* name, uint64_t fireNanos, uint64_t intervalNanos, long order, Log& log,
                 uint64_t start)
        : RunLoopTimer(fireNanos, intervalNanos, order), m_name(name), m_log(log), m_start(start)
    {
    }
    int references = 0;

private:
    void retain() override { ++references; }
    void release() override { --references; }
    void fire() override { m_log.push_back(m_name + " fires at " + at(m_start)); }

    std::string m_name;
    Log& m_log;
    uint64_t m_start;
};

// A kind of observer, repeating: it logs each activity it hears.
class LoggingObserver final : public RunLoopObserver {
public:
    LoggingObserver(const char* name, uint32_t activities, long order, Log& log)
        : RunLoopObserver(activities, true, order), m_name(name), m_log(log)
    {
    }
    int references = 0;

private:
    void retain() override { ++references; }
    void release() override { --references; }
    void observe(RunLoop&, Activity activity) override
    {
        const char* name = activity == kEntry           ? "entry"
                           : activity == kBeforeTimers  ? "before timers"
                           : activity == kBeforeSources ? "before sources"
                           : activity == kBeforeWaiting ? "before waiting"
                           : activity == kAfterWaiting  ? "after waiting"
                                                        : "exit";
        m_log.push_back(m_name + name);
    }

    std::string m_name;
    Log& m_log;
};

// A pass tells kBeforeTimers and kBeforeSources, waits between kBeforeWaiting and kAfterWaiting
// (on the virtual clock the wait moves the clock to the timer's date), and fires the timer after
// kAfterWaiting. The timeout is a span from each call: two runs of 50 ms each end 50 ms after they
// began, the second where the first ended; a tick due at the timeout still fires in the last pass.
TEST(RunLoopEngine, ATimerFiresAfterTheWaitAndARunLastsItsTimeoutFromTheCall)
{
    ScopedVirtualTime time;
    const uint64_t start = time.clock().monotonicNanos();
    Log log;
    RunLoop loop(false); // not the main loop: no main queue in its common modes
    LoggingTimer tick("tick", start + 20 * kMillis, 20 * kMillis, 0, log, start);
    LoggingObserver observer(
        "", kEntry | kBeforeTimers | kBeforeSources | kBeforeWaiting | kAfterWaiting | kExit, 0, log);
    loop.addTimer(tick, kDefaultModeId);
    loop.addObserver(observer, kDefaultModeId);

    const Log pass = {"before timers", "before sources", "before waiting", "after waiting"};
    const struct {
        uint64_t from;
        std::vector<uint64_t> ticks;
        bool lastPassTicks; // else the last wait ends at the timeout, before the next tick
    } runs[] = {{0, {20, 40}, false}, {50, {60, 80, 100}, true}};
    for (const auto& run : runs) {
        SCOPED_TRACE("the run from " + std::to_string(run.from) + " ms");
        log.clear();
        EXPECT_EQ(RunResult::TimedOut, loop.run(kDefaultModeId, 50 * kMillis, false));
        Log expected = {"entry"};
        for (uint64_t tickAt : run.ticks) {
            expected.insert(expected.end(), pass.begin(), pass.end());
            expected.push_back("tick fires at " + std::to_string(tickAt));
        }
        if (!run.lastPassTicks)
            expected.insert(expected.end(), pass.begin(), pass.end());
        expected.push_back("exit");
        EXPECT_EQ(expected, log);
        EXPECT_EQ(std::to_string(run.from + 50), at(start));
    }

    // The loop holds one reference per mode; invalidating gives it back.
    EXPECT_EQ(1, tick.references);
    EXPECT_EQ(1, observer.references);
    tick.invalidate();
    observer.invalidate();
    EXPECT_EQ(0, tick.references);
    EXPECT_EQ(0, observer.references);
}

// Order sorts ascending, equal orders by first insertion: for observers of one activity, and for
// timers due in the same pass once their fire dates are equal (an earlier date fires first
// whatever its order).
TEST(RunLoopEngine, OrderSortsAscendingThenByFirstInsertion)
{
    ScopedVirtualTime time;
    const uint64_t start = time.clock().monotonicNanos();
    Log log;
    RunLoop loop(false);
    LoggingObserver late("late ", kBeforeWaiting, 2, log);
    LoggingObserver first("first ", kBeforeWaiting, 1, log);
    LoggingObserver second("second ", kBeforeWaiting, 1, log);
    LoggingTimer earliest("earliest", start + 5 * kMillis, 0, 9, log, start);
    LoggingTimer high("high", start + 10 * kMillis, 0, 5, log, start);
    LoggingTimer low("low", start + 10 * kMillis, 0, 1, log, start);
    for (LoggingObserver* observer : {&late, &first, &second})
        loop.addObserver(*observer, kDefaultModeId);
    for (LoggingTimer* timer : {&high, &low, &earliest})
        loop.addTimer(*timer, kDefaultModeId);

    time.clock().advanceTo(start + 10 * kMillis); // all three due at once
    EXPECT_EQ(RunResult::Finished, loop.run(kDefaultModeId, 100 * kMillis, false));
    EXPECT_EQ((Log{"earliest fires at 10", "low fires at 10", "high fires at 10"}), log);

    // A mode with no timer and no source has nothing to run: the observers are heard in a run
    // until idle of a mode that also holds a timer.
    log.clear();
    LoggingTimer ahead("ahead", start + 1000 * kMillis, 0, 0, log, start);
    loop.addTimer(ahead, kDefaultModeId);
    EXPECT_EQ(RunResult::TimedOut, loop.runUntilIdle(kDefaultModeId));
    EXPECT_EQ((Log{"first before waiting", "second before waiting", "late before waiting"}), log);

    // One-shot timers are invalid once fired, and the loop gave their references back.
    for (LoggingTimer* timer : {&earliest, &high, &low})
        EXPECT_EQ(0, timer->references);
    for (LoggingObserver* observer : {&late, &first, &second})
        observer->invalidate();
    ahead.invalidate();
}

} // namespace
