// Tests run-loop timers: firing order, repeats, fire dates, invalidation and callouts.
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrvoTesting/VirtualTime.h"
#include "cf/CFRunLoopTestSupport.h"

namespace {

using namespace std::chrono_literals;
using cf_test::Timer;
using orvo_test::advanceBy;
using orvo_test::runFor;
using orvo_test::runUntilIdle;
using orvo_test::ScopedVirtualTime;
using orvo_test::VirtualClock;

uint64_t elapsedSince(uint64_t start)
{
    return orvo::platform::currentClock().monotonicNanos() - start;
}

TEST(CFRunLoopTimer, TimersDueTogetherFireByDateThenOrderThenInsertion)
{
    ScopedVirtualTime time;
    std::vector<std::string> log;
    auto note = [&](const char* name) { return [&log, name](CFRunLoopTimerRef) { log.push_back(name); }; };
    Timer orderOne(0.010, 0, note("10ms order 1"), 1);
    Timer firstAdded(0.010, 0, note("10ms order 0 first"), 0);
    Timer secondAdded(0.010, 0, note("10ms order 0 second"), 0);
    Timer earlier(0.005, 0, note("5ms order 9"), 9);
    for (Timer* timer : {&orderOne, &firstAdded, &secondAdded, &earlier})
        timer->addTo(kCFRunLoopDefaultMode);

    time.clock().advanceBy(20'000'000); // all four are due when the loop looks
    runUntilIdle();
    std::vector<std::string> expected{"5ms order 9", "10ms order 0 first", "10ms order 0 second",
                                      "10ms order 1"};
    EXPECT_EQ(expected, log);
}

TEST(CFRunLoopTimer, RepeatingTimerFiresAtEachIntervalAndSkipsMissedOnes)
{
    ScopedVirtualTime time;
    uint64_t start = time.clock().monotonicNanos();
    std::vector<uint64_t> firedAt;
    Timer timer(0.040, 0.040, [&](CFRunLoopTimerRef) { firedAt.push_back(elapsedSince(start) / 1'000'000); });
    timer.addTo(kCFRunLoopDefaultMode);
    EXPECT_DOUBLE_EQ(0.040, CFRunLoopTimerGetInterval(timer.ref));

    advanceBy(130ms);
    EXPECT_EQ((std::vector<uint64_t>{40, 80, 120}), firedAt);

    // The loop comes late: one firing, and the next date stays on the 40 ms grid.
    time.clock().advanceBy(100'000'000); // now 230 ms
    runUntilIdle();
    EXPECT_EQ(4u, firedAt.size());
    EXPECT_EQ(start + 240'000'000u, _CFRunLoopTimerGetNextFireNanos(timer.ref));
    EXPECT_TRUE(CFRunLoopTimerIsValid(timer.ref));
}

TEST(CFRunLoopTimer, FireDateMovesAndReadsBackInAbsoluteTime)
{
    ScopedVirtualTime time;
    CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
    EXPECT_NEAR(static_cast<double>(time.clock().wallNanos()) / 1e9 - kCFAbsoluteTimeIntervalSince1970, now,
                1e-6);
    int fired = 0;
    Timer timer(0.040, 0, [&](CFRunLoopTimerRef) { ++fired; });
    EXPECT_EQ(time.clock().monotonicNanos() + 40'000'000u, _CFRunLoopTimerGetNextFireNanos(timer.ref));
    EXPECT_NEAR(now + 0.040, CFRunLoopTimerGetNextFireDate(timer.ref), 1e-6);
    timer.addTo(kCFRunLoopDefaultMode);

    CFRunLoopTimerSetNextFireDate(timer.ref, now + 0.100);
    advanceBy(99ms);
    EXPECT_EQ(0, fired);
    advanceBy(1ms);
    EXPECT_EQ(1, fired);
    EXPECT_FALSE(CFRunLoopTimerIsValid(timer.ref)) << "a one-shot timer ends after its callout";
}

// A clock whose thread is preempted after every read: `step` passes before the next one.
class PreemptedClock final : public orvo::platform::Clock {
public:
    PreemptedClock(VirtualClock& time, uint64_t step) : m_time(time), m_step(step) {}
    uint64_t monotonicNanos() const override
    {
        const uint64_t now = m_time.monotonicNanos();
        m_time.advanceBy(m_step);
        return now;
    }
    int64_t wallNanos() const override
    {
        const int64_t now = m_time.wallNanos();
        m_time.advanceBy(m_step);
        return now;
    }
    bool isVirtual() const override { return true; }

private:
    VirtualClock& m_time;
    uint64_t m_step;
};

// A date converted to the loop's clock while time passes between the reads may only come out
// late, never early: a timer must not fire before its date.
TEST(CFRunLoopTimer, AFireDateReadWhileTimePassesIsNeverEarly)
{
    constexpr uint64_t kStep = 10'000'000;
    const struct {
        const char* what;
        std::function<CFRunLoopTimerRef(CFAbsoluteTime)> give;
    } cases[] = {
        {"created for the date",
         [](CFAbsoluteTime date) {
             return CFRunLoopTimerCreate(
                 kCFAllocatorDefault, date, 0, 0, 0, [](CFRunLoopTimerRef, void*) {}, nullptr);
         }},
        {"moved to the date",
         [](CFAbsoluteTime date) {
             CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
                 kCFAllocatorDefault, date + 3600, 0, 0, 0, [](CFRunLoopTimerRef, void*) {}, nullptr);
             CFRunLoopTimerSetNextFireDate(timer, date);
             return timer;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVirtualTime time;
        // The date one second ahead, and the monotonic time at which the wall clock reaches it.
        const CFAbsoluteTime date = CFAbsoluteTimeGetCurrent() + 1.0;
        const uint64_t due = time.clock().monotonicNanos() + 1'000'000'000;
        PreemptedClock preempted(time.clock(), kStep);
        orvo::platform::setCurrentClock(&preempted);
        CFRunLoopTimerRef timer = c.give(date);
        orvo::platform::setCurrentClock(&time.clock());
        const uint64_t fire = _CFRunLoopTimerGetNextFireNanos(timer);
        // The conversion keeps microseconds: allow a rounding of one either way.
        EXPECT_GE(fire + 1'000, due) << "early by " << (due - fire) / 1'000 << " us";
        EXPECT_LE(fire, due + 4 * kStep + 1'000) << "late by more than the reads took";
        CFRelease(timer);
    }
}

TEST(CFRunLoopTimer, InvalidatedOrRemovedTimerDoesNotFire)
{
    ScopedVirtualTime time;
    int fired = 0;
    Timer invalidated(0.010, 0, [&](CFRunLoopTimerRef) { ++fired; });
    Timer removed(0.010, 0, [&](CFRunLoopTimerRef) { ++fired; });
    Timer removedFromCommon(0.010, 0, [&](CFRunLoopTimerRef) { ++fired; });
    invalidated.addTo(kCFRunLoopDefaultMode);
    removed.addTo(kCFRunLoopDefaultMode);
    removedFromCommon.addTo(kCFRunLoopCommonModes);
    CFRunLoopTimerInvalidate(invalidated.ref);
    CFRunLoopRemoveTimer(CFRunLoopGetCurrent(), removed.ref, kCFRunLoopDefaultMode);
    CFRunLoopRemoveTimer(CFRunLoopGetCurrent(), removedFromCommon.ref, kCFRunLoopCommonModes);
    advanceBy(20ms);
    EXPECT_EQ(0, fired);
    EXPECT_FALSE(CFRunLoopTimerIsValid(invalidated.ref));
    EXPECT_TRUE(CFRunLoopTimerIsValid(removed.ref));
    CFRunLoopTimerInvalidate(invalidated.ref); // twice is harmless
}

// The loop holds the timer, and the timer its info, while the callout runs: the callout may drop
// the last outside reference to both.
TEST(CFRunLoopTimer, TargetReleasedInsideItsOwnCalloutLivesUntilTheCalloutReturns)
{
    ScopedVirtualTime time;
    struct Target {
        int references = 1;
        std::vector<std::string>* log;
    };
    std::vector<std::string> log;
    auto* target = new Target{1, &log};
    CFRunLoopTimerContext context{0, target,
                                  [](const void* info) -> const void* {
                                      ++static_cast<Target*>(const_cast<void*>(info))->references;
                                      return info;
                                  },
                                  [](const void* info) {
                                      auto* t = static_cast<Target*>(const_cast<void*>(info));
                                      if (--t->references == 0) {
                                          t->log->push_back("target freed");
                                          delete t;
                                      }
                                  },
                                  nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + 0.01, 0, 0, 0,
        [](CFRunLoopTimerRef self, void* info) {
            auto* t = static_cast<Target*>(info);
            CFRunLoopTimerInvalidate(self);
            CFRelease(self); // the creator's reference: the last one outside the loop
            t->log->push_back("callout still sees " + std::to_string(t->references) + " references");
        },
        &context);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    context.release(target); // the timer holds the target now

    advanceBy(10ms);
    std::vector<std::string> expected{"callout still sees 2 references", "target freed"};
    EXPECT_EQ(expected, log);
}

TEST(CFRunLoopTimer, TimerDoesNotFireInsideItsOwnCalloutButOthersDoInANestedRun)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.nested-timers");
    std::vector<std::string> log;
    Timer inner(0.020, 0, [&](CFRunLoopTimerRef) {
        CFStringRef current = CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent());
        log.push_back(CFEqual(current, mode) ? "inner in nested run" : "inner elsewhere");
        CFRelease(current);
    });
    Timer outer(0.010, 0.005, [&](CFRunLoopTimerRef) {
        log.push_back("outer");
        CFRunLoopRunInMode(mode, 0.05, false);
    });
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), inner.ref, mode);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), outer.ref, mode);
    CFRunLoopRunInMode(mode, 0.011, false);
    std::vector<std::string> expected{"outer", "inner in nested run"};
    EXPECT_EQ(expected, log) << "the repeating outer timer waited for its callout to return";
}

// Timers made one after another as earlier ones go (as one re-armed on every tick is) are each
// like the first: one reference, valid, their own context retained once and released once, their
// own dates, of the timer class, and served by the loop (which holds the info around a callout).
TEST(CFRunLoopTimer, ATimerMadeAfterOthersWentIsLikeANewOne)
{
    ScopedVirtualTime time;
    struct Info {
        int retains = 0, releases = 0, fired = 0;
    };
    Info infos[4];
    CFRunLoopTimerContext context{};
    context.retain = [](const void* info) {
        ++static_cast<Info*>(const_cast<void*>(info))->retains;
        return info;
    };
    context.release = [](const void* info) { ++static_cast<Info*>(const_cast<void*>(info))->releases; };
    auto callout = [](CFRunLoopTimerRef, void* info) { ++static_cast<Info*>(info)->fired; };
    int released = 0;
    for (int i = 0; i < 4; ++i) {
        context.info = &infos[i];
        CFAbsoluteTime fireDate = CFAbsoluteTimeGetCurrent() + 0.010 * (i + 1);
        CFRunLoopTimerRef timer =
            CFRunLoopTimerCreate(nullptr, fireDate, i % 2 ? 0.5 : 0, 0, 0, callout, &context);
        EXPECT_EQ(1, CFGetRetainCount(timer)) << i;
        EXPECT_EQ(CFRunLoopTimerGetTypeID(), CFGetTypeID(timer)) << i;
        EXPECT_TRUE(CFRunLoopTimerIsValid(timer)) << i;
        EXPECT_EQ(i % 2 ? 0.5 : 0, CFRunLoopTimerGetInterval(timer)) << i;
        EXPECT_NEAR(fireDate, CFRunLoopTimerGetNextFireDate(timer), 1e-6) << i;
        CFRunLoopTimerContext read{};
        CFRunLoopTimerGetContext(timer, &read);
        EXPECT_EQ(&infos[i], read.info) << i;
        EXPECT_EQ(1, infos[i].retains) << i;
        EXPECT_EQ(0, infos[i].releases) << i;
        if (i > 0) {
            EXPECT_EQ(infos[i - 1].retains, infos[i - 1].releases) << i << ": the timer before went";
            EXPECT_EQ(released, infos[i - 1].releases) << i << ": and stays gone";
        }
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
        advanceBy(std::chrono::milliseconds(10 * (i + 1)));
        EXPECT_EQ(1, infos[i].fired) << i;
        EXPECT_EQ(i % 2 == 1, CFRunLoopTimerIsValid(timer)) << i << ": a one-shot timer ends";
        CFRunLoopTimerInvalidate(timer);
        EXPECT_EQ(1, CFGetRetainCount(timer)) << i;
        EXPECT_EQ(1, infos[i].retains - infos[i].releases) << i << ": held by the timer alone";
        CFRelease(timer);
        EXPECT_EQ(infos[i].retains, infos[i].releases) << i;
        released = infos[i].releases;
    }
}

// A timer given the size of its info keeps that many zeroed bytes, aligned for any type, in place
// of the info, and leaves their address in the caller's context: its context's callbacks and its
// callout get that address, and what the caller writes there is what they see.
TEST(CFRunLoopTimer, ATimerGivenItsInfoSizeKeepsTheInfoInItsOwnBytes)
{
    ScopedVirtualTime time;
    struct Record {
        long value;
        char name[13];
    };
    static std::vector<const void*> seen; // by retain, the callout and release, in that order
    static long valueSeen = 0;
    seen.clear();
    CFRunLoopTimerContext context{};
    Record original{42, "record"};
    context.info = &original;
    context.retain = [](const void* info) {
        seen.push_back(info);
        return info;
    };
    context.release = [](const void* info) { seen.push_back(info); };
    auto callout = [](CFRunLoopTimerRef, void* info) {
        seen.push_back(info);
        valueSeen = static_cast<Record*>(info)->value;
    };
    CFRunLoopTimerRef timer =
        _CFRunLoopTimerCreateWithDelay(nullptr, 0.010, 0, 0, 0, callout, &context, sizeof(Record));
    ASSERT_NE(static_cast<void*>(&original), context.info);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(context.info) % alignof(std::max_align_t));
    auto* kept = static_cast<Record*>(context.info);
    EXPECT_EQ(0, kept->value);
    EXPECT_EQ('\0', kept->name[0]);
    CFRunLoopTimerContext read{};
    CFRunLoopTimerGetContext(timer, &read);
    EXPECT_EQ(context.info, read.info);
    kept->value = 7;
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
    CFRelease(timer);
    advanceBy(20ms);
    EXPECT_EQ(7, valueSeen);
    EXPECT_EQ(42, original.value) << "the caller's info is left alone";
    // Retained at creation, around the callout, then the callout, and released twice.
    EXPECT_EQ((std::vector<const void*>{kept, kept, kept, kept, kept}), seen);
}

// The loop's reference, given up as the last one, finalizes the timer at once (its context is
// released) and leaves its memory fit for the next timer.
TEST(CFRunLoopTimer, TheLoopsLastReferenceEndsTheTimer)
{
    ScopedVirtualTime time;
    enum class End { Fires, InvalidatedInCallout };
    struct Info {
        int releases = 0, fired = 0;
        End end;
    };
    for (End end : {End::Fires, End::InvalidatedInCallout}) {
        for (int round = 0; round < 3; ++round) { // the later rounds reuse the memory of the first
            Info info{0, 0, end};
            CFRunLoopTimerContext context{};
            context.info = &info;
            context.release = [](const void* p) { ++static_cast<Info*>(const_cast<void*>(p))->releases; };
            auto callout = [](CFRunLoopTimerRef timer, void* p) {
                auto* i = static_cast<Info*>(p);
                ++i->fired;
                if (i->end == End::InvalidatedInCallout)
                    CFRunLoopTimerInvalidate(timer);
            };
            CFTimeInterval interval = end == End::Fires ? 0 : 0.010;
            CFRunLoopTimerRef timer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 0.010,
                                                           interval, 0, 0, callout, &context);
            ASSERT_EQ(1, CFGetRetainCount(timer));
            EXPECT_TRUE(CFRunLoopTimerIsValid(timer));
            CFRunLoopTimerContext read{};
            CFRunLoopTimerGetContext(timer, &read);
            EXPECT_EQ(&info, read.info);
            CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
            CFRelease(timer); // the loop's reference is the only one left
            EXPECT_EQ(0, info.releases);
            advanceBy(10ms);
            EXPECT_EQ(1, info.fired) << int(end) << "/" << round;
            EXPECT_EQ(1, info.releases) << int(end) << "/" << round << ": finalized once, at once";
            advanceBy(30ms);
            EXPECT_EQ(1, info.fired) << int(end) << "/" << round;
            EXPECT_EQ(1, info.releases) << int(end) << "/" << round;
        }
    }
}

TEST(CFRunLoopTimer, TimerBelongsToOneLoop)
{
    ScopedVirtualTime time;
    int fired = 0;
    Timer timer(0, 0, [&](CFRunLoopTimerRef) { ++fired; });
    timer.addTo(CFSTR("test.one-loop"));
    std::thread([&] {
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.ref, CFSTR("test.one-loop"));
        EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(CFSTR("test.one-loop"), 0, false));
    }).join();
    EXPECT_EQ(0, fired);
    CFRunLoopRunInMode(CFSTR("test.one-loop"), 0, false);
    EXPECT_EQ(1, fired);
}

// Another thread re-dates timers, into the past, while the loop fires them: the loop keeps serving
// them and its run ends on its own date. Sorting the due timers by dates that change under the
// sort ran off its array and crashed; they are sorted by the dates read when found due.
TEST(CFRunLoopTimer, TimersReDatedByAnotherThreadWhileDueAreServed)
{
    CFStringRef mode = CFSTR("test.redated");
    std::atomic<int> fired{0};
    std::vector<std::unique_ptr<Timer>> timers;
    for (int i = 0; i < 64; ++i) {
        timers.push_back(std::make_unique<Timer>(0.0005, 0.0005, [&](CFRunLoopTimerRef) { ++fired; }));
        timers.back()->addTo(mode);
    }
    std::atomic<bool> done{false};
    std::thread redating([&] {
        std::minstd_rand random(7);
        while (!done) {
            CFRunLoopTimerRef timer = timers[random() % timers.size()]->ref;
            CFRunLoopTimerSetNextFireDate(timer, CFAbsoluteTimeGetCurrent() - 0.001 * double(random() % 100));
        }
    });
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 1.0, false));
    done = true;
    redating.join();
    EXPECT_GE(fired.load(), 64);
}

// Enough named modes that some have high ids: a timer is taken out of each mode it is in, and
// kept in the others, wherever its mode lies.
TEST(CFRunLoopTimer, TimerLeavesExactlyTheModesItIsTakenFromAmongMany)
{
    ScopedVirtualTime time;
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    std::vector<CFStringRef> modes;
    for (int i = 0; i < 80; ++i)
        modes.push_back(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("test.many-modes.%d"), i));
    auto timersIn = [&](CFStringRef mode) {
        CFIndex timers = -1;
        _CFRunLoopGetItemCounts(loop, mode, &timers, nullptr, nullptr);
        return timers;
    };
    int fired = 0;
    Timer timer(0.010, 0.010, [&](CFRunLoopTimerRef) { ++fired; });
    for (CFStringRef mode : modes)
        timer.addTo(mode);
    timer.addTo(kCFRunLoopCommonModes);
    CFRunLoopRemoveTimer(loop, timer.ref, modes.front());
    CFRunLoopRemoveTimer(loop, timer.ref, modes.back());
    for (size_t i = 0; i < modes.size(); ++i)
        EXPECT_EQ(i == 0 || i + 1 == modes.size() ? 0 : 1, timersIn(modes[i])) << i;
    CFRunLoopRunInMode(modes.back(), 0.02, false);
    EXPECT_EQ(0, fired) << "not in the mode it was taken from";
    CFRunLoopRunInMode(modes[modes.size() - 2], 0.02, false);
    EXPECT_LT(0, fired);

    CFRunLoopTimerInvalidate(timer.ref);
    for (size_t i = 0; i < modes.size(); ++i)
        EXPECT_EQ(0, timersIn(modes[i])) << i;
    EXPECT_EQ(0, timersIn(kCFRunLoopDefaultMode));

    // Taken out of its only mode, a high one, it belongs to no loop and may join another.
    Timer moved(0, 0, [&](CFRunLoopTimerRef) { fired = -1; });
    moved.addTo(modes.back());
    CFRunLoopRemoveTimer(loop, moved.ref, modes.back());
    std::thread([&] {
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), moved.ref, kCFRunLoopDefaultMode);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    }).join();
    EXPECT_EQ(-1, fired);
    for (CFStringRef mode : modes)
        CFRelease(mode);
}

// Timers in each of the main loop's common modes, and in the common set itself.
struct CommonCounts {
    CFIndex defaultMode, modalPanel, eventTracking, extra;
    bool operator==(const CommonCounts& o) const
    {
        return defaultMode == o.defaultMode && modalPanel == o.modalPanel &&
               eventTracking == o.eventTracking && extra == o.extra;
    }
};

CommonCounts commonCounts()
{
    auto timersIn = [](CFStringRef mode) {
        CFIndex timers = -1;
        _CFRunLoopGetItemCounts(CFRunLoopGetCurrent(), mode, &timers, nullptr, nullptr);
        return timers;
    };
    return CommonCounts{timersIn(kCFRunLoopDefaultMode), timersIn(CFSTR("NSModalPanelRunLoopMode")),
                        timersIn(CFSTR("NSEventTrackingRunLoopMode")),
                        timersIn(CFSTR("test.successor.extra"))};
}

// A one-shot timer of the common modes that invalidates itself in its callout and makes its
// successor there, as a timer re-armed on every tick does: wherever the successor goes, the first
// timer is gone from every mode, it never fires again, and the successor is where it was put.
TEST(CFRunLoopTimer, ATimerEndedInItsCalloutLeavesOnlyItsSuccessor)
{
    ScopedVirtualTime time;
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    enum class Twist {
        None,
        NewCommon,        // the callout first adds a common mode
        OtherInvalidates, // another thread invalidates the timer during its callout
        OtherAdds,        // another thread adds the successor to this loop
        InExtra,          // the first timer is also in the extra mode, not yet common
    };
    struct Case {
        const char* name;
        CFStringRef successorMode; // null: no successor
        Twist twist;
        CommonCounts during, after; // more timers than before the test, in the callout and after it
    };
    const Case cases[] = {
        {"successor in the common modes", kCFRunLoopCommonModes, Twist::None, {0, 0, 0, 0}, {1, 1, 1, 0}},
        {"successor in the default mode", kCFRunLoopDefaultMode, Twist::None, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"no successor", nullptr, Twist::None, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"invalidated by another thread", kCFRunLoopCommonModes, Twist::OtherInvalidates, {}, {1, 1, 1, 0}},
        {"successor added by another thread", kCFRunLoopCommonModes, Twist::OtherAdds, {}, {1, 1, 1, 0}},
        {"first also in another mode", kCFRunLoopCommonModes, Twist::InExtra, {0, 0, 0, 0}, {1, 1, 1, 0}},
        // Last: the mode stays common.
        {"a common mode added first", kCFRunLoopCommonModes, Twist::NewCommon, {0, 0, 0, 0}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const CommonCounts before = commonCounts();
        auto less = [&](CommonCounts n) {
            return CommonCounts{n.defaultMode - before.defaultMode, n.modalPanel - before.modalPanel,
                                n.eventTracking - before.eventTracking, n.extra - before.extra};
        };
        int firstFired = 0, successorFired = 0;
        CommonCounts during{};
        std::unique_ptr<Timer> successor;
        Timer first(0.010, 0, [&](CFRunLoopTimerRef self) {
            ++firstFired;
            if (c.twist == Twist::OtherInvalidates)
                std::thread([self] { CFRunLoopTimerInvalidate(self); }).join();
            else
                CFRunLoopTimerInvalidate(self);
            during = less(commonCounts());
            if (c.twist == Twist::NewCommon)
                CFRunLoopAddCommonMode(loop, CFSTR("test.successor.extra"));
            if (c.successorMode) {
                successor = std::make_unique<Timer>(0.010, 0, [&](CFRunLoopTimerRef) { ++successorFired; });
                if (c.twist == Twist::OtherAdds)
                    std::thread([&] { CFRunLoopAddTimer(loop, successor->ref, c.successorMode); }).join();
                else
                    successor->addTo(c.successorMode);
            }
        });
        first.addTo(kCFRunLoopCommonModes);
        if (c.twist == Twist::InExtra)
            first.addTo(CFSTR("test.successor.extra"));
        advanceBy(10ms);
        EXPECT_EQ(1, firstFired) << c.name;
        EXPECT_EQ(c.during, during) << c.name << ": counted in the callout";
        EXPECT_EQ(c.after, less(commonCounts())) << c.name;
        EXPECT_FALSE(CFRunLoopTimerIsValid(first.ref)) << c.name;
        EXPECT_EQ(1, CFGetRetainCount(first.ref)) << c.name << ": only its owner holds it";
        if (successor) {
            EXPECT_TRUE(CFRunLoopTimerIsValid(successor->ref)) << c.name;
            // As many references as the loop takes for a timer added there afresh.
            Timer fresh(1.0, 0, [](CFRunLoopTimerRef) {});
            fresh.addTo(c.successorMode);
            EXPECT_EQ(CFGetRetainCount(fresh.ref), CFGetRetainCount(successor->ref)) << c.name;
            CFRunLoopRunInMode(c.successorMode == kCFRunLoopCommonModes ? CFSTR("NSEventTrackingRunLoopMode")
                                                                        : c.successorMode,
                               0.02, false);
            EXPECT_EQ(1, successorFired) << c.name;
        }
        EXPECT_EQ(1, firstFired) << c.name;
        successor.reset();
        EXPECT_EQ((CommonCounts{0, 0, 0, 0}), less(commonCounts())) << c.name;
    }
}

// Virtual time ---------------------------------------------------------------------------

TEST(CFRunLoopVirtualTime, AdvanceByStepsToEachTimerWithinTheSpan)
{
    ScopedVirtualTime time;
    uint64_t start = time.clock().monotonicNanos();
    std::vector<uint64_t> firedAt;
    auto record = [&](CFRunLoopTimerRef) { firedAt.push_back(elapsedSince(start) / 1'000'000); };
    Timer chained(0.015, 0, record);
    Timer first(0.010, 0, [&](CFRunLoopTimerRef) {
        record(nullptr);
        CFRunLoopTimerSetNextFireDate(chained.ref, CFAbsoluteTimeGetCurrent() + 0.005); // now due at 15 ms
        chained.addTo(kCFRunLoopDefaultMode);
    });
    Timer beyond(0.031, 0, record);
    first.addTo(kCFRunLoopDefaultMode);
    beyond.addTo(kCFRunLoopDefaultMode);

    runUntilIdle();
    EXPECT_EQ(start, time.clock().monotonicNanos()) << "running until idle keeps the clock";
    advanceBy(30ms);
    EXPECT_EQ((std::vector<uint64_t>{10, 15}), firedAt);
    EXPECT_EQ(start + 30'000'000u, time.clock().monotonicNanos());
    advanceBy(1ms);
    EXPECT_EQ((std::vector<uint64_t>{10, 15, 31}), firedAt);
}

// An hour of virtual time with a timer each second: the loop advances the clock itself instead of
// sleeping, so this returns at once (on the real clock it would take the hour).
TEST(CFRunLoopVirtualTime, LoopAdvancesTheClockInsteadOfSleeping)
{
    ScopedVirtualTime time;
    uint64_t start = time.clock().monotonicNanos();
    int ticks = 0;
    int waits = 0;
    Timer timer(1.0, 1.0, [&](CFRunLoopTimerRef) { ++ticks; });
    timer.addTo(kCFRunLoopDefaultMode);
    CFRunLoopObserverContext context{0, &waits, nullptr, nullptr, nullptr};
    CFRunLoopObserverRef observer = CFRunLoopObserverCreate(
        kCFAllocatorDefault, kCFRunLoopBeforeWaiting, true, 0,
        [](CFRunLoopObserverRef, CFRunLoopActivity, void* info) { ++*static_cast<int*>(info); }, &context);
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), observer, kCFRunLoopDefaultMode);

    EXPECT_EQ(kCFRunLoopRunTimedOut, runFor(std::chrono::hours(1)));
    EXPECT_EQ(3600, ticks);
    EXPECT_EQ(3600, waits) << "one wait before each tick (the last one ends at the deadline)";
    EXPECT_EQ(start + 3'600'000'000'000u, time.clock().monotonicNanos());
    CFRunLoopObserverInvalidate(observer);
    CFRelease(observer);
}

// A timer added or given a new date just before the loop sleeps (by a before-waiting observer, or
// by another thread meanwhile) sets the wait's end: the loop does not sleep to the date it found
// before the observers ran.
TEST(CFRunLoopVirtualTime, TimerChangedJustBeforeTheWaitFiresAtItsDate)
{
    enum class Change { AddedByObserver, RedatedByObserver, AddedFromAnotherThread };
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"added by a before-waiting observer", Change::AddedByObserver},
        {"re-dated by a before-waiting observer", Change::RedatedByObserver},
        {"added from another thread before the wait", Change::AddedFromAnotherThread},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVirtualTime time;
        uint64_t start = time.clock().monotonicNanos();
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        Timer anchor(3600.0, 0, [](CFRunLoopTimerRef) {}); // keeps the mode from running out of items
        anchor.addTo(kCFRunLoopDefaultMode);
        uint64_t firedAt = 0;
        Timer late(c.change == Change::RedatedByObserver ? 1800.0 : 0.005, 0, [&](CFRunLoopTimerRef) {
            firedAt = elapsedSince(start);
            CFRunLoopStop(loop);
        });
        if (c.change == Change::RedatedByObserver)
            late.addTo(kCFRunLoopDefaultMode);

        std::function<void()> beforeWaiting = [&] {
            switch (c.change) {
            case Change::AddedByObserver:
                late.addTo(kCFRunLoopDefaultMode);
                break;
            case Change::RedatedByObserver:
                CFRunLoopTimerSetNextFireDate(late.ref, CFAbsoluteTimeGetCurrent() + 0.005);
                break;
            case Change::AddedFromAnotherThread:
                std::thread([&] { CFRunLoopAddTimer(loop, late.ref, kCFRunLoopDefaultMode); }).join();
                break;
            }
        };
        CFRunLoopObserverContext context{0, &beforeWaiting, nullptr, nullptr, nullptr};
        CFRunLoopObserverRef observer = CFRunLoopObserverCreate(
            kCFAllocatorDefault, kCFRunLoopBeforeWaiting, false, 0,
            [](CFRunLoopObserverRef, CFRunLoopActivity, void* info) {
                (*static_cast<std::function<void()>*>(info))();
            },
            &context);
        CFRunLoopAddObserver(loop, observer, kCFRunLoopDefaultMode);

        EXPECT_EQ(kCFRunLoopRunStopped, runFor(std::chrono::hours(2)));
        EXPECT_NEAR(5'000'000.0, static_cast<double>(firedAt), 1'000'000.0);
        CFRunLoopObserverInvalidate(observer);
        CFRelease(observer);
    }
}

// A timer on the wall clock sets the wait's end as any other does, wherever it stands among the
// timers on the monotonic clock.
TEST(CFRunLoopVirtualTime, AWallClockTimerAmongOthersEndsTheWaitAtItsDate)
{
    for (const bool wallFirst : {true, false}) {
        SCOPED_TRACE(wallFirst ? "added before a monotonic timer" : "added after a monotonic timer");
        ScopedVirtualTime time;
        uint64_t start = time.clock().monotonicNanos();
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        Timer anchor(3600.0, 0, [](CFRunLoopTimerRef) {});
        uint64_t firedAt = 0;
        Timer wall(1800.0, 0, [&](CFRunLoopTimerRef) {
            firedAt = elapsedSince(start);
            CFRunLoopStop(loop);
        });
        _CFRunLoopTimerSetNextFireWallNanos(wall.ref, time.clock().wallNanos() + 5'000'000);
        if (!wallFirst)
            anchor.addTo(kCFRunLoopDefaultMode);
        wall.addTo(kCFRunLoopDefaultMode);
        if (wallFirst)
            anchor.addTo(kCFRunLoopDefaultMode);

        EXPECT_EQ(kCFRunLoopRunStopped, runFor(std::chrono::hours(2)));
        EXPECT_NEAR(5'000'000.0, static_cast<double>(firedAt), 1'000'000.0);
    }
}

TEST(CFRunLoopVirtualTime, AdvanceByNeedsAVirtualClock)
{
    EXPECT_THROW(advanceBy(1ms), std::logic_error);
}

} // namespace
