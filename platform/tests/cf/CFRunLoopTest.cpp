// Tests run loops: one per thread, modes and common modes, sources, stopping and results.
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoTesting/VirtualTime.h"
#include "cf/CFRunLoopTestSupport.h"

namespace {

using cf_test::Timer;
using orvo_test::ScopedVirtualTime;

// Test items whose callouts are std::functions, like the timer of CFRunLoopTestSupport.h; the
// destructors invalidate and release, so no test leaves anything in the main loop.
struct Source {
    explicit Source(std::function<void()> fn, CFIndex order = 0) : perform(std::move(fn))
    {
        CFRunLoopSourceContext context{};
        context.info = this;
        context.perform = [](void* info) { static_cast<Source*>(info)->perform(); };
        ref = CFRunLoopSourceCreate(kCFAllocatorDefault, order, &context);
    }
    ~Source()
    {
        CFRunLoopSourceInvalidate(ref);
        CFRelease(ref);
    }
    std::function<void()> perform;
    CFRunLoopSourceRef ref;
};

struct Observer {
    Observer(CFOptionFlags activities, bool repeats, std::function<void(CFRunLoopActivity)> fn,
             CFIndex order = 0)
        : observe(std::move(fn))
    {
        CFRunLoopObserverContext context{0, this, nullptr, nullptr, nullptr};
        ref = CFRunLoopObserverCreate(
            kCFAllocatorDefault, activities, repeats, order,
            [](CFRunLoopObserverRef, CFRunLoopActivity activity, void* info) {
                static_cast<Observer*>(info)->observe(activity);
            },
            &context);
    }
    ~Observer()
    {
        CFRunLoopObserverInvalidate(ref);
        CFRelease(ref);
    }
    std::function<void(CFRunLoopActivity)> observe;
    CFRunLoopObserverRef ref;
};

std::string currentModeName()
{
    CFStringRef mode = CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent());
    if (!mode)
        return "none";
    char name[64];
    CFStringGetCString(mode, name, sizeof name, kCFStringEncodingUTF8);
    CFRelease(mode);
    return name;
}

TEST(CFRunLoop, LoopsArePerThreadAndTheMainLoopIsSharedByAll)
{
    CFRunLoopRef main = CFRunLoopGetMain();
    EXPECT_EQ(main, CFRunLoopGetCurrent());
    CFRunLoopRef workerLoop = nullptr;
    CFRunLoopRef workerMain = nullptr;
    std::thread([&] {
        workerLoop = CFRunLoopGetCurrent();
        workerMain = CFRunLoopGetMain();
        EXPECT_EQ(workerLoop, CFRunLoopGetCurrent());
    }).join();
    EXPECT_NE(main, workerLoop);
    EXPECT_EQ(main, workerMain);
    EXPECT_EQ(CFRunLoopGetTypeID(), CFGetTypeID(main));
}

// A source in the loops of two threads: taken out of the loop it was added to first, it stays in
// the other one until it is invalidated.
TEST(CFRunLoop, SourceInTwoThreadsLoopsLeavesEachOnItsOwn)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.two-loops");
    int performed = 0;
    Source source([&] { ++performed; });
    CFRunLoopRef main = CFRunLoopGetCurrent();
    CFRunLoopRunResult workerAfterRemoval = kCFRunLoopRunStopped;
    std::thread([&] {
        CFRunLoopRef own = CFRunLoopGetCurrent();
        CFRunLoopAddSource(own, source.ref, mode);
        CFRunLoopAddSource(main, source.ref, mode);
        CFRunLoopRemoveSource(own, source.ref, mode);
        workerAfterRemoval = CFRunLoopRunInMode(mode, 0, false);
    }).join();
    EXPECT_EQ(kCFRunLoopRunFinished, workerAfterRemoval);

    CFRunLoopSourceSignal(source.ref);
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, false));
    EXPECT_EQ(1, performed);
    CFRunLoopSourceInvalidate(source.ref);
    EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(mode, 0, false));
}

// The modal panel mode is a common mode: a common-mode timer fires in a nested run of it, while a
// default-mode timer and a default-mode source wait for the default mode again.
TEST(CFRunLoop, NestedRunInAnotherModeServesOnlyItsItems)
{
    ScopedVirtualTime time;
    std::vector<std::string> log;
    Timer common(0.020, 0, [&](CFRunLoopTimerRef) { log.push_back("common in " + currentModeName()); });
    Timer plain(0.020, 0, [&](CFRunLoopTimerRef) { log.push_back("default timer"); });
    Source source([&] { log.push_back("default source"); });
    Timer outer(0.010, 0, [&](CFRunLoopTimerRef) {
        log.push_back("outer in " + currentModeName());
        CFRunLoopSourceSignal(source.ref);
        EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(_kCFRunLoopModalPanelMode, 0.1, false));
        log.push_back("outer done");
    });
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), common.ref, kCFRunLoopCommonModes);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), plain.ref, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), outer.ref, kCFRunLoopDefaultMode);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source.ref, kCFRunLoopDefaultMode);

    orvo_test::advanceBy(std::chrono::milliseconds(10));
    EXPECT_EQ(currentModeName(), "none");
    std::vector<std::string> expected{"outer in kCFRunLoopDefaultMode", "common in NSModalPanelRunLoopMode",
                                      "outer done", "default source", "default timer"};
    EXPECT_EQ(expected, log);
}

TEST(CFRunLoop, ModeAddedToTheCommonModesGetsTheCommonItems)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.later-common");
    int fired = 0;
    Timer timer(0, 0, [&](CFRunLoopTimerRef) { ++fired; });
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.ref, kCFRunLoopCommonModes);
    // Names are compared by value, not by identity.
    CFStringRef sameName =
        CFStringCreateWithCString(kCFAllocatorDefault, "test.later-common", kCFStringEncodingUTF8);
    CFRunLoopAddCommonMode(CFRunLoopGetCurrent(), sameName);
    CFRelease(sameName);
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, false));
    EXPECT_EQ(1, fired);
}

TEST(CFRunLoop, RunInModeResults)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.results");
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(mode, 1.0, false)) << "a mode with nothing in it";

    int performed = 0;
    Source source([&] { ++performed; });
    CFRunLoopAddSource(rl, source.ref, mode);
    uint64_t start = time.clock().monotonicNanos();
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0.5, false));
    EXPECT_EQ(start + 500'000'000u, time.clock().monotonicNanos()) << "waited on the virtual clock";

    CFRunLoopSourceSignal(source.ref);
    EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(mode, 10.0, true));
    EXPECT_EQ(1, performed);
    CFRunLoopSourceSignal(source.ref);
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, false))
        << "without returnAfterSourceHandled";
    EXPECT_EQ(2, performed);

    CFRunLoopRemoveSource(rl, source.ref, mode);
    int fired = 0;
    Timer once(0.2, 0, [&](CFRunLoopTimerRef) { ++fired; });
    CFRunLoopAddTimer(rl, once.ref, mode);
    start = time.clock().monotonicNanos();
    EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(mode, 10.0, true))
        << "a fired one-shot timer leaves the mode empty; a timer is no handled source";
    EXPECT_EQ(1, fired);
    EXPECT_FALSE(CFRunLoopTimerIsValid(once.ref));
    EXPECT_EQ(start + 200'000'000u, time.clock().monotonicNanos());

    EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(kCFRunLoopCommonModes, 0, false))
        << "the common modes are no mode to run in";
}

TEST(CFRunLoop, StopFromACalloutEndsTheInnermostRun)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.stop");
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    CFRunLoopRunResult nested = 0;
    Timer stopper(0.3, 0, [&](CFRunLoopTimerRef) { CFRunLoopStop(rl); });
    Timer outer(0.1, 0, [&](CFRunLoopTimerRef) { nested = CFRunLoopRunInMode(mode, 10.0, false); });
    Timer keepAlive(100.0, 0, [](CFRunLoopTimerRef) {});
    CFRunLoopAddTimer(rl, stopper.ref, mode);
    CFRunLoopAddTimer(rl, outer.ref, mode);
    CFRunLoopAddTimer(rl, keepAlive.ref, mode);

    uint64_t start = time.clock().monotonicNanos();
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 1.0, false));
    EXPECT_EQ(kCFRunLoopRunStopped, nested);
    EXPECT_EQ(start + 1'000'000'000u, time.clock().monotonicNanos())
        << "the outer run went on to its deadline";

    CFRunLoopStop(rl);
    EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(mode, 1.0, false))
        << "a stop before the run ends the next one";
}

TEST(CFRunLoop, SignalledSourcesRunInOrderOncePerSignal)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.sources");
    std::vector<std::string> log;
    Source late([&] { log.push_back("order 5"); }, 5);
    Source first([&] { log.push_back("order 0, first"); }, 0);
    Source second([&] { log.push_back("order 0, second"); }, 0);
    for (Source* source : {&late, &first, &second}) {
        CFRunLoopAddSource(CFRunLoopGetCurrent(), source->ref, mode);
        CFRunLoopSourceSignal(source->ref);
    }
    CFRunLoopSourceSignal(first.ref);
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, false));
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, false));
    std::vector<std::string> expected{"order 0, first", "order 0, second", "order 5"};
    EXPECT_EQ(expected, log);

    CFRunLoopSourceInvalidate(late.ref);
    CFRunLoopSourceSignal(late.ref);
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, false));
    EXPECT_EQ(3u, log.size()) << "an invalidated source is never performed";
    EXPECT_FALSE(CFRunLoopSourceIsValid(late.ref));
}

// A source whose last reference the loop gives up (it invalidates itself in its perform) goes
// then, its context released once.
TEST(CFRunLoop, SourceHeldByTheLoopAloneGoesWithItsLastReference)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.sources.last");
    struct State {
        CFRunLoopSourceRef source = nullptr;
        int performs = 0, releases = 0;
    } state;
    CFRunLoopSourceContext context{};
    context.info = &state;
    context.release = [](const void* info) { ++static_cast<State*>(const_cast<void*>(info))->releases; };
    context.perform = [](void* info) {
        auto* s = static_cast<State*>(info);
        ++s->performs;
        CFRunLoopSourceInvalidate(s->source);
    };
    state.source = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), state.source, mode);
    CFRelease(state.source); // the loop's reference is the only one left
    EXPECT_EQ(0, state.releases);
    CFRunLoopSourceSignal(state.source);
    CFRunLoopRunInMode(mode, 0, false);
    EXPECT_EQ(1, state.performs);
    EXPECT_EQ(1, state.releases) << "gone with the loop's reference";
}

// A signal that ends unperformed, with its source invalidated or freed, or the source removed
// from the mode, leaves the signals of other sources served as before.
TEST(CFRunLoop, SignalsThatEndUnperformedLeaveOthersServed)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.sources.ended");
    std::vector<std::string> log;
    Source kept([&] { log.push_back("kept"); });
    CFRunLoopAddSource(CFRunLoopGetCurrent(), kept.ref, mode);
    CFRunLoopSourceSignal(kept.ref); // pending while the others end
    for (const bool signalled : {true, false}) {
        Source invalidated([&] { log.push_back("invalidated"); });
        CFRunLoopAddSource(CFRunLoopGetCurrent(), invalidated.ref, mode);
        if (signalled)
            CFRunLoopSourceSignal(invalidated.ref);
        CFRunLoopSourceInvalidate(invalidated.ref);
    }
    CFRunLoopSourceContext context{};
    context.perform = [](void*) { ADD_FAILURE() << "a freed source is performed"; };
    CFRunLoopSourceRef freed = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    CFRunLoopSourceSignal(freed);
    CFRelease(freed);
    Source removed([&] { log.push_back("removed"); });
    CFRunLoopAddSource(CFRunLoopGetCurrent(), removed.ref, mode);
    CFRunLoopSourceSignal(removed.ref);
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), removed.ref, mode);

    for (const char* round : {"first", "second"}) {
        SCOPED_TRACE(round);
        log.clear();
        EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, false));
        EXPECT_EQ(std::vector<std::string>{"kept"}, log);
        CFRunLoopSourceSignal(kept.ref);
    }
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, false));
    CFRunLoopAddSource(CFRunLoopGetCurrent(), removed.ref, mode);
    log.clear();
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, false));
    EXPECT_EQ(std::vector<std::string>{"removed"}, log) << "a removed source keeps its signal";
}

TEST(CFRunLoop, SourceHearsScheduleAndCancelPerMode)
{
    std::vector<std::string> log;
    CFRunLoopSourceContext context{};
    context.info = &log;
    context.schedule = [](void* info, CFRunLoopRef, CFRunLoopMode mode) {
        char name[64];
        CFStringGetCString(mode, name, sizeof name, kCFStringEncodingUTF8);
        static_cast<std::vector<std::string>*>(info)->push_back(std::string("schedule ") + name);
    };
    context.cancel = [](void* info, CFRunLoopRef, CFRunLoopMode mode) {
        char name[64];
        CFStringGetCString(mode, name, sizeof name, kCFStringEncodingUTF8);
        static_cast<std::vector<std::string>*>(info)->push_back(std::string("cancel ") + name);
    };
    context.perform = [](void*) {};
    CFRunLoopSourceRef source = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, CFSTR("test.schedule"));
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, CFSTR("test.schedule"));
    CFRunLoopSourceInvalidate(source);
    CFRelease(source);
    std::vector<std::string> expected{"schedule test.schedule", "cancel test.schedule"};
    EXPECT_EQ(expected, log);
}

// A descriptor source that reads what it can, counting its calls.
struct ReadingSource {
    explicit ReadingSource(int fd)
    {
        ref = _CFRunLoopSourceCreateForFileDescriptor(
            kCFAllocatorDefault, fd, 0,
            [](CFRunLoopSourceRef, int readable, void* info) {
                auto* self = static_cast<ReadingSource*>(info);
                ++self->calls;
                char buffer[16];
                ssize_t n = read(readable, buffer, sizeof buffer);
                if (n > 0)
                    self->data.append(buffer, static_cast<size_t>(n));
            },
            this);
    }
    ~ReadingSource()
    {
        CFRunLoopSourceInvalidate(ref);
        CFRelease(ref);
    }
    CFRunLoopSourceRef ref;
    int calls = 0;
    std::string data;
};

TEST(CFRunLoop, DescriptorSourceIsPerformedWhileReadable)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.fd");
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC | O_NONBLOCK));
    ReadingSource reader(fds[0]);
    CFRunLoopSourceRef source = reader.ref;
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(nullptr, _CFRunLoopSourceCreateForFileDescriptor(kCFAllocatorDefault, -1, 0, nullptr, nullptr));
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, mode);

    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0, true));
    EXPECT_EQ(0, reader.calls);
    ASSERT_EQ(2, write(fds[1], "hi", 2));
    EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(mode, 1.0, true));
    EXPECT_EQ("hi", reader.data);
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0.1, true)) << "drained: no longer readable";
    EXPECT_EQ(1, reader.calls);

    close(fds[1]);
    EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(mode, 1.0, true)) << "end of file is reported";
    close(fds[0]);
    EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(mode, 1.0, true))
        << "a closed descriptor invalidates its source";
    EXPECT_FALSE(CFRunLoopSourceIsValid(source));
}

TEST(CFRunLoop, ObserversHearEachActivityOfARun)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.observers");
    std::vector<CFRunLoopActivity> seen;
    int onceCalls = 0;
    Observer all(kCFRunLoopAllActivities, true,
                 [&](CFRunLoopActivity activity) { seen.push_back(activity); });
    Observer once(kCFRunLoopBeforeTimers, false, [&](CFRunLoopActivity) { ++onceCalls; });
    Timer timer(0.05, 0, [&](CFRunLoopTimerRef) { seen.push_back(0); });
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), all.ref, mode);
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), once.ref, mode);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.ref, mode);

    EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(mode, 1.0, false));
    std::vector<CFRunLoopActivity> expected{
        kCFRunLoopEntry,        kCFRunLoopBeforeTimers, kCFRunLoopBeforeSources, kCFRunLoopBeforeWaiting,
        kCFRunLoopAfterWaiting, 0 /* the timer */,      kCFRunLoopExit};
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(1, onceCalls);
    EXPECT_FALSE(CFRunLoopObserverIsValid(once.ref));
}

// One observer's callout removes or invalidates the next one of the same activity: that one is
// not called for it (nor later).
TEST(CFRunLoop, AnObserverGoneDuringAnEarlierOnesCalloutIsNotCalled)
{
    for (const bool invalidate : {false, true}) {
        SCOPED_TRACE(invalidate ? "invalidated" : "removed");
        ScopedVirtualTime time;
        CFStringRef mode = CFSTR("test.observers.gone");
        int laterCalls = 0;
        Observer later(kCFRunLoopBeforeTimers, true, [&](CFRunLoopActivity) { ++laterCalls; });
        Observer first(kCFRunLoopBeforeTimers, true, [&](CFRunLoopActivity) {
            if (invalidate)
                CFRunLoopObserverInvalidate(later.ref);
            else
                CFRunLoopRemoveObserver(CFRunLoopGetCurrent(), later.ref, mode);
        });
        CFRunLoopAddObserver(CFRunLoopGetCurrent(), first.ref, mode);
        CFRunLoopAddObserver(CFRunLoopGetCurrent(), later.ref, mode);
        Timer timer(0.05, 0, [](CFRunLoopTimerRef) {});
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.ref, mode);
        CFRunLoopRunInMode(mode, 0.2, false);
        EXPECT_EQ(0, laterCalls);
        CFRunLoopRemoveObserver(CFRunLoopGetCurrent(), first.ref, mode);
    }
}

// An observer whose last reference goes while a notice is calling its activity's observers is
// skipped if not yet called, and freed only once the notice is done with it, whoever lets it go:
// an earlier observer's callout, its own callout, a nested run's callout or another thread. It
// happens in the second pass, once the loop knows the activity's observers.
TEST(CFRunLoop, AnObserverLetGoDuringANoticeIsFreedAfterIt)
{
    enum class Who { Earlier, Itself, ItselfOnce, NestedRun, OtherThread };
    const struct {
        const char* name;
        Who who;
    } cases[] = {{"an earlier observer", Who::Earlier},
                 {"itself", Who::Itself},
                 {"itself, not repeating", Who::ItselfOnce},
                 {"a nested run", Who::NestedRun},
                 {"another thread", Who::OtherThread}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVirtualTime time;
        struct State {
            CFRunLoopRef loop = CFRunLoopGetCurrent();
            CFStringRef mode = CFSTR("test.observers.let.go");
            CFRunLoopObserverRef victim = nullptr;
            bool self = false, inCallout = false;
            int selfAt = 2; // the call in which it lets itself go
            int victimCalls = 0, frees = 0, freesInCallout = 0;
            // Removes the victim and drops the test's reference, its last but the loop's.
            void letGo()
            {
                inCallout = true;
                CFRunLoopRemoveObserver(loop, victim, mode);
                CFRelease(victim);
                victim = nullptr;
            }
        } state;
        state.self = c.who == Who::Itself || c.who == Who::ItselfOnce;
        if (c.who == Who::ItselfOnce)
            state.selfAt = 1;
        CFRunLoopObserverContext context{};
        context.info = &state;
        context.release = [](const void* info) {
            auto* s = static_cast<State*>(const_cast<void*>(info));
            ++s->frees;
            s->freesInCallout += s->inCallout;
        };
        state.victim = CFRunLoopObserverCreate(
            kCFAllocatorDefault, kCFRunLoopBeforeTimers, c.who != Who::ItselfOnce, 2,
            [](CFRunLoopObserverRef, CFRunLoopActivity, void* info) {
                auto* s = static_cast<State*>(info);
                if (++s->victimCalls == s->selfAt && s->self) {
                    s->letGo();
                    s->inCallout = false;
                }
            },
            &context);
        int firstCalls = 0;
        Observer first(
            kCFRunLoopBeforeTimers, true,
            [&](CFRunLoopActivity) {
                if (++firstCalls != 2 || state.self)
                    return;
                if (c.who == Who::Earlier) {
                    state.letGo();
                } else if (c.who == Who::NestedRun) {
                    // Let go by an observer of another mode, inside that mode's own notice.
                    CFStringRef inner = CFSTR("test.observers.let.go.inner");
                    Observer letGo(kCFRunLoopBeforeTimers, false, [&](CFRunLoopActivity) { state.letGo(); });
                    CFRunLoopAddObserver(state.loop, letGo.ref, inner);
                    Timer once(0.01, 0, [](CFRunLoopTimerRef) {});
                    once.addTo(inner);
                    CFRunLoopRunInMode(inner, 1.0, false);
                } else {
                    state.inCallout = true;
                    std::thread([&state] { state.letGo(); }).join();
                }
                state.inCallout = false;
            },
            1);
        CFRunLoopAddObserver(state.loop, first.ref, state.mode);
        CFRunLoopAddObserver(state.loop, state.victim, state.mode);
        Timer timer(0.05, 0.05, [](CFRunLoopTimerRef) {});
        timer.addTo(state.mode);
        CFRunLoopRunInMode(state.mode, 0.2, false);
        EXPECT_LE(3, firstCalls);
        EXPECT_EQ(nullptr, state.victim);
        EXPECT_EQ(1, state.frees);
        EXPECT_EQ(0, state.freesInCallout);
        EXPECT_EQ(state.self ? state.selfAt : 1, state.victimCalls);
        CFRunLoopRemoveObserver(state.loop, first.ref, state.mode);
    }
}

// The observers called for an activity follow every change between passes: one added by a
// callout is called in its order from the next pass on, one removed no longer, and a nested run
// in another mode calls that mode's observers only and leaves the outer mode's intact.
TEST(CFRunLoop, ObserversFollowChangesBetweenPassesAndNestedRuns)
{
    ScopedVirtualTime time;
    CFStringRef outer = CFSTR("test.observers.outer");
    CFStringRef nested = CFSTR("test.observers.nested");
    std::vector<std::string> seen;
    auto note = [&seen](const char* what) {
        return [&seen, what](CFRunLoopActivity) { seen.push_back(what); };
    };
    Observer late(kCFRunLoopBeforeTimers, true, note("late"), 5);
    Observer early(kCFRunLoopBeforeTimers, true, note("early"), 1);
    Observer inner(kCFRunLoopBeforeTimers, true, note("inner"));
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), late.ref, outer);
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), inner.ref, nested);
    int fires = 0;
    Timer ticks(0.05, 0.05, [&](CFRunLoopTimerRef) {
        seen.push_back("tick" + std::to_string(++fires));
        if (fires == 1) {
            CFRunLoopAddObserver(CFRunLoopGetCurrent(), early.ref, outer);
            Timer once(0.01, 0, [](CFRunLoopTimerRef) {});
            once.addTo(nested);
            EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(nested, 1.0, false));
        } else if (fires == 2) {
            CFRunLoopRemoveObserver(CFRunLoopGetCurrent(), late.ref, outer);
        } else {
            CFRunLoopStop(CFRunLoopGetCurrent());
        }
    });
    ticks.addTo(outer);

    EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(outer, 1.0, false));
    std::vector<std::string> expected{"late", "tick1", "inner", "early", "late", "tick2", "early", "tick3"};
    EXPECT_EQ(expected, seen);
    CFRunLoopRemoveObserver(CFRunLoopGetCurrent(), early.ref, outer);
}

// A callout of the first observer runs the loop again in the same mode after changing the
// observers: the nested notice calls the new list, and the outer one goes on with its own list,
// skipping the observer removed meanwhile.
TEST(CFRunLoop, ANestedNoticeInTheSameModeLeavesTheOuterNoticesListAlone)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.observers.renotified");
    std::vector<std::string> seen;
    bool nestedDone = false;
    Observer added(
        kCFRunLoopBeforeTimers, true, [&](CFRunLoopActivity) { seen.push_back("added"); }, 0);
    Observer removed(
        kCFRunLoopBeforeTimers, true, [&](CFRunLoopActivity) { seen.push_back("removed"); }, 3);
    Observer second(
        kCFRunLoopBeforeTimers, true, [&](CFRunLoopActivity) { seen.push_back("second"); }, 2);
    Observer first(
        kCFRunLoopBeforeTimers, true,
        [&](CFRunLoopActivity) {
            seen.push_back("first");
            if (nestedDone)
                return;
            nestedDone = true;
            CFRunLoopAddObserver(CFRunLoopGetCurrent(), added.ref, mode);
            CFRunLoopRemoveObserver(CFRunLoopGetCurrent(), removed.ref, mode);
            Timer once(0.01, 0, [&](CFRunLoopTimerRef) {
                seen.push_back("once");
                CFRunLoopStop(CFRunLoopGetCurrent());
            });
            once.addTo(mode);
            EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(mode, 1.0, false));
        },
        1);
    for (Observer* observer : {&first, &second, &removed})
        CFRunLoopAddObserver(CFRunLoopGetCurrent(), observer->ref, mode);
    int fires = 0;
    Timer ticks(0.05, 0.05, [&](CFRunLoopTimerRef) {
        seen.push_back("tick" + std::to_string(++fires));
        if (fires == 2)
            CFRunLoopStop(CFRunLoopGetCurrent());
    });
    ticks.addTo(mode);

    EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(mode, 1.0, false));
    // The outer pass may end early (the nested stop's wake-up): later notices are the new list.
    std::vector<std::string> expected{"first",  "added", "first", "second", "once",
                                      "second", "added", "first", "second"};
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(seen.begin(), seen.begin() + expected.size()));
    EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), "removed"));
    EXPECT_EQ("tick2", seen.back());
}

// An observer that another thread adds while the loop sleeps is heard at the next pass, which
// the thread's wake-up brings.
TEST(CFRunLoop, AnObserverAddedFromAnotherThreadWhileTheLoopSleepsIsCalledNextPass)
{
    CFStringRef mode = CFSTR("test.observers.fromthread");
    std::atomic<bool> sleeping{false};
    Observer waiting(kCFRunLoopBeforeWaiting, true, [&](CFRunLoopActivity) { sleeping = true; });
    bool heard = false;
    Observer late(kCFRunLoopBeforeTimers, true, [&](CFRunLoopActivity) {
        heard = true;
        CFRunLoopStop(CFRunLoopGetCurrent());
    });
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), waiting.ref, mode);
    Timer far(600, 0, [](CFRunLoopTimerRef) {});
    far.addTo(mode);
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    std::thread other([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!sleeping && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CFRunLoopAddObserver(loop, late.ref, mode);
        CFRunLoopWakeUp(loop);
    });

    EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(mode, 60, false));
    other.join();
    EXPECT_TRUE(heard);
}

// The loop keeps its descriptors between passes: one that another thread adds while the loop
// sleeps on others is polled from the pass that the addition's wake-up brings.
TEST(CFRunLoop, ADescriptorSourceAddedFromAnotherThreadWhileTheLoopSleepsIsPolled)
{
    CFStringRef mode = CFSTR("test.descriptors.fromthread");
    int quiet[2], loud[2];
    ASSERT_EQ(0, pipe(quiet));
    ASSERT_EQ(0, pipe(loud));
    auto makeSource = [](int fd, void* info) {
        return _CFRunLoopSourceCreateForFileDescriptor(
            kCFAllocatorDefault, fd, 0,
            [](CFRunLoopSourceRef, int readable, void* heard) {
                char buffer[8];
                (void)!read(readable, buffer, sizeof buffer);
                static_cast<std::atomic<int>*>(heard)->fetch_add(1);
                CFRunLoopStop(CFRunLoopGetCurrent());
            },
            info);
    };
    std::atomic<int> quietHeard{0}, loudHeard{0};
    CFRunLoopSourceRef quietSource = makeSource(quiet[0], &quietHeard);
    CFRunLoopSourceRef loudSource = makeSource(loud[0], &loudHeard);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), quietSource, mode);
    std::atomic<bool> sleeping{false};
    Observer waiting(kCFRunLoopBeforeWaiting, true, [&](CFRunLoopActivity) { sleeping = true; });
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), waiting.ref, mode);
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    std::thread other([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!sleeping && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(1, write(loud[1], "x", 1));
        CFRunLoopAddSource(loop, loudSource, mode);
    });

    EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(mode, 30, false));
    other.join();
    EXPECT_EQ(1, loudHeard.load());
    EXPECT_EQ(0, quietHeard.load());
    for (CFRunLoopSourceRef source : {quietSource, loudSource}) {
        CFRunLoopSourceInvalidate(source);
        CFRelease(source);
    }
    for (int fd : {quiet[0], quiet[1], loud[0], loud[1]})
        close(fd);
}

// On the real clock: readable descriptors wake a timed wait, and a wait on a timer alone ends at
// its date, not before (a wake before it would wait a second time).
TEST(CFRunLoop, OnTheRealClockAReadableDescriptorWakesAndATimedWaitEndsAtItsDate)
{
    CFStringRef mode = CFSTR("test.descriptors.real");
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC | O_NONBLOCK));
    {
        ReadingSource source(fds[0]);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), source.ref, mode);
        // After a long wait, then after short ones.
        for (CFTimeInterval timeout : {10.0, 0.5, 0.5}) {
            ASSERT_EQ(1, write(fds[1], "x", 1));
            EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(mode, timeout, true));
        }
        EXPECT_EQ("xxx", source.data);

        int waits = 0;
        Observer waiting(kCFRunLoopBeforeWaiting, true, [&](CFRunLoopActivity) { ++waits; });
        CFRunLoopAddObserver(CFRunLoopGetCurrent(), waiting.ref, mode);
        bool fired = false;
        Timer timer(0.0305, 0, [&](CFRunLoopTimerRef) {
            fired = true;
            CFRunLoopStop(CFRunLoopGetCurrent());
        });
        timer.addTo(mode);
        EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(mode, 10, false));
        EXPECT_TRUE(fired);
        EXPECT_EQ(1, waits);
        EXPECT_EQ(3, source.calls);
    }
    close(fds[0]);
    close(fds[1]);
}

#if defined(__x86_64__) && defined(SYS_epoll_pwait2)
// Makes the calling thread's system calls `refused` fail with EPERM, as a sandbox whose allow-list
// lacks them does; false when the filter cannot be installed.
bool refuseWithEperm(const std::vector<long>& refused)
{
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (size_t i = 0; i < refused.size(); ++i) // to the last statement, the refusal
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(refused[i]),
                                  static_cast<uint8_t>(refused.size() - i), 0));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs a repeating timer for 20 ticks with the calls `refused`, and exits 0 when the loop waited
// about once per tick.
[[noreturn]] void tickWithWaitsRefused(const std::vector<long>& refused)
{
    if (!refuseWithEperm(refused)) {
        std::fprintf(stderr, "no seccomp filter\n");
        _exit(2);
    }
    CFStringRef mode = CFSTR("test.wait.refused");
    int waits = 0;
    int ticks = 0;
    Observer waiting(kCFRunLoopBeforeWaiting, true, [&](CFRunLoopActivity) { ++waits; });
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), waiting.ref, mode);
    Timer timer(0.005, 0.005, [&](CFRunLoopTimerRef) {
        if (++ticks == 20)
            CFRunLoopStop(CFRunLoopGetCurrent());
    });
    timer.addTo(mode);
    CFRunLoopRunInMode(mode, 60, false);
    std::fprintf(stderr, "%d waits for %d ticks\n", waits, ticks);
    _exit(ticks == 20 && waits <= 3 * ticks ? 0 : 1);
}

// A timed wait whose calls the kernel refuses (not as missing, but as not allowed) still sleeps
// until its date: about one wait per tick of a repeating timer, not a pass after a pass. Refused
// are the nanosecond wait alone, or every epoll wait while the instance can still be made.
TEST(CFRunLoop, AWaitRefusedBySeccompStillSleepsToItsDate)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::vector<long> refused;
    } cases[] = {{"epoll_pwait2", {SYS_epoll_pwait2}},
                 {"every epoll wait", {SYS_epoll_pwait2, SYS_epoll_wait, SYS_epoll_pwait}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(tickWithWaitsRefused(c.refused), ::testing::ExitedWithCode(0), "");
    }
}
#endif

// A descriptor closed under its source invalidates the source soon on the real clock, whether
// the loop waits long or briefly or wakes often for a timer, and also while another descriptor of
// the same file stays open and readable: the loop does not keep waking for that file (one wait
// sees the source gone), and the source is not performed.
TEST(CFRunLoop, ADescriptorClosedUnderItsSourceInvalidatesItSoonOnTheRealClock)
{
    const struct {
        const char* name;
        bool dupKept;
        bool timer;
        CFTimeInterval timeout;
    } cases[] = {{"the only item", false, false, 10},
                 {"beside a repeating timer", false, true, 10},
                 {"a duplicate kept open", true, false, 0.5},
                 {"a duplicate kept open, beside a repeating timer", true, true, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFStringRef mode = CFSTR("test.descriptors.closed");
        int fds[2];
        ASSERT_EQ(0, pipe2(fds, O_CLOEXEC | O_NONBLOCK));
        ReadingSource source(fds[0]);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), source.ref, mode);
        Timer timer(0.01, 0.01, [&](CFRunLoopTimerRef) {
            if (!CFRunLoopSourceIsValid(source.ref))
                CFRunLoopStop(CFRunLoopGetCurrent());
        });
        if (c.timer)
            timer.addTo(mode);
        // Served once after a long wait and once after a short one, which watches the descriptor.
        for (CFTimeInterval timeout : {10.0, 0.5}) {
            ASSERT_EQ(1, write(fds[1], "x", 1));
            ASSERT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(mode, timeout, true));
        }

        int kept = c.dupKept ? fcntl(fds[0], F_DUPFD_CLOEXEC, 0) : -1;
        close(fds[0]);
        if (c.dupKept) {
            ASSERT_EQ(1, write(fds[1], "y", 1));
        }
        int waits = 0;
        Observer waiting(kCFRunLoopBeforeWaiting, true, [&](CFRunLoopActivity) { ++waits; });
        CFRunLoopAddObserver(CFRunLoopGetCurrent(), waiting.ref, mode);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.timer ? kCFRunLoopRunStopped : kCFRunLoopRunFinished,
                  CFRunLoopRunInMode(mode, c.timeout, false));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        if (!c.timer) {
            EXPECT_EQ(1, waits);
        }
        EXPECT_FALSE(CFRunLoopSourceIsValid(source.ref));
        EXPECT_EQ(2, source.calls);
        if (kept >= 0)
            close(kept);
        close(fds[1]);
    }
}

// A source's descriptor number given to another file, while the first file stays open and is
// readable: the loop watches the new file, and does not keep waking for the first.
TEST(CFRunLoop, ADescriptorNumberGivenToAnotherFileIsWatchedForThatFile)
{
    CFStringRef mode = CFSTR("test.descriptors.reused");
    int first[2], second[2];
    ASSERT_EQ(0, pipe2(first, O_CLOEXEC | O_NONBLOCK));
    ASSERT_EQ(0, pipe2(second, O_CLOEXEC | O_NONBLOCK));
    int kept = fcntl(first[0], F_DUPFD_CLOEXEC, 0);
    {
        ReadingSource source(first[0]);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), source.ref, mode);
        for (CFTimeInterval timeout : {10.0, 0.5}) {
            ASSERT_EQ(1, write(first[1], "x", 1));
            ASSERT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(mode, timeout, true));
        }
        ASSERT_EQ(first[0], dup3(second[0], first[0], O_CLOEXEC));
        ASSERT_EQ(1, write(first[1], "y", 1));
        int waits = 0;
        Observer waiting(kCFRunLoopBeforeWaiting, true, [&](CFRunLoopActivity) { ++waits; });
        CFRunLoopAddObserver(CFRunLoopGetCurrent(), waiting.ref, mode);
        EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0.5, false));
        EXPECT_LE(waits, 2);
        EXPECT_EQ(2, source.calls);
        ASSERT_EQ(1, write(second[1], "z", 1));
        EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(mode, 0.5, true));
        EXPECT_EQ("xxz", source.data);
    }
    for (int fd : {kept, first[0], first[1], second[0], second[1]})
        close(fd);
}

// The descriptors a loop waits on follow its sources: a source removed is no longer watched, one
// added is.
TEST(CFRunLoop, TheWatchedDescriptorsFollowASourceRemovedAndOneAdded)
{
    CFStringRef mode = CFSTR("test.descriptors.follow");
    int a[2], b[2], c[2];
    for (int* fds : {a, b, c})
        ASSERT_EQ(0, pipe2(fds, O_CLOEXEC | O_NONBLOCK));
    {
        ReadingSource first(a[0]), second(b[0]), third(c[0]);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), first.ref, mode);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), second.ref, mode);
        ASSERT_EQ(1, write(a[1], "a", 1));
        EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(mode, 10, true));
        EXPECT_EQ(1, first.calls);

        CFRunLoopRemoveSource(CFRunLoopGetCurrent(), first.ref, mode);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), third.ref, mode);
        ASSERT_EQ(1, write(c[1], "c", 1));
        EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(mode, 0.5, true));
        EXPECT_EQ("c", third.data);
        ASSERT_EQ(1, write(a[1], "a", 1));
        EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(mode, 0.05, true));
        EXPECT_EQ(1, first.calls);
        EXPECT_EQ(0, second.calls);
    }
    for (int* fds : {a, b, c}) {
        close(fds[0]);
        close(fds[1]);
    }
}

// A descriptor source that left the mode, however it left, is no longer waited on once it is
// freed, while the loop keeps waiting on the mode's other descriptors: its data stays unread and
// nothing touches the freed source (which the sanitizer builds would report).
TEST(CFRunLoop, ASourceThatLeftTheModeIsNotWaitedOnOnceFreed)
{
    enum class Leave { Removed, RemovedFromTheCommonModes, Invalidated };
    for (Leave leave : {Leave::Removed, Leave::RemovedFromTheCommonModes, Leave::Invalidated}) {
        SCOPED_TRACE(static_cast<int>(leave));
        const bool common = leave == Leave::RemovedFromTheCommonModes;
        CFStringRef added = common ? kCFRunLoopCommonModes : CFSTR("test.descriptors.left");
        CFStringRef run = common ? kCFRunLoopDefaultMode : added;
        int gone[2], kept[2];
        for (int* fds : {gone, kept})
            ASSERT_EQ(0, pipe2(fds, O_CLOEXEC | O_NONBLOCK));
        {
            ReadingSource keeper(kept[0]);
            auto leaving = std::make_unique<ReadingSource>(gone[0]);
            CFRunLoopAddSource(CFRunLoopGetCurrent(), keeper.ref, added);
            CFRunLoopAddSource(CFRunLoopGetCurrent(), leaving->ref, added);
            ASSERT_EQ(1, write(gone[1], "g", 1));
            EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(run, 10, true));
            EXPECT_EQ(1, leaving->calls);

            if (leave != Leave::Invalidated)
                CFRunLoopRemoveSource(CFRunLoopGetCurrent(), leaving->ref, added);
            leaving.reset(); // invalidates and frees it
            ASSERT_EQ(1, write(gone[1], "g", 1));
            EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(run, 0.05, true));
            char unread;
            EXPECT_EQ(1, read(gone[0], &unread, 1));

            ASSERT_EQ(1, write(kept[1], "k", 1));
            EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(run, 10, true));
            EXPECT_EQ("k", keeper.data);
        }
        for (int* fds : {gone, kept}) {
            close(fds[0]);
            close(fds[1]);
        }
    }
}

TEST(CFRunLoop, EachPassDrainsAnAutoreleasePool)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.pool");
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, "autoreleased", kCFStringEncodingUTF8);
    CFIndex inCallout = 0;
    Timer timer(0, 0, [&](CFRunLoopTimerRef) {
        CFAutorelease(CFRetain(text));
        inCallout = CFGetRetainCount(text);
    });
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.ref, mode);
    CFRunLoopRunInMode(mode, 0, false);
    EXPECT_EQ(2, inCallout);
    EXPECT_EQ(1, CFGetRetainCount(text));
    CFRelease(text);
}

// What a headless test calls instead of sleeping: the before-waiting observers (the display pass)
// run, and work they post is done before the run ends; the clock stands still.
TEST(CFRunLoop, RunUntilIdleRunsTheBeforeWaitingObserversAndWhatTheyPost)
{
    ScopedVirtualTime time;
    CFStringRef mode = CFSTR("test.idle");
    int displayPasses = 0;
    bool posted = false;
    Source work([&] { posted = true; });
    Observer display(kCFRunLoopBeforeWaiting, true, [&](CFRunLoopActivity) {
        if (++displayPasses == 1)
            CFRunLoopSourceSignal(work.ref);
    });
    Timer later(5.0, 0, [](CFRunLoopTimerRef) {});
    CFRunLoopAddSource(CFRunLoopGetCurrent(), work.ref, mode);
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), display.ref, mode);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), later.ref, mode);

    uint64_t start = time.clock().monotonicNanos();
    EXPECT_EQ(kCFRunLoopRunTimedOut, _CFRunLoopRunUntilIdle(mode));
    EXPECT_TRUE(posted);
    EXPECT_EQ(2, displayPasses);
    EXPECT_EQ(start, time.clock().monotonicNanos());
    EXPECT_EQ(start + 5'000'000'000u, _CFRunLoopGetNextTimerFireNanos(CFRunLoopGetCurrent(), mode));
}

// Real clock: a loop of another thread waits in poll until this thread signals and wakes it, or
// stops it.
TEST(CFRunLoop, AnotherThreadWakesAndStopsAWaitingLoop)
{
    std::promise<CFRunLoopRef> loopReady;
    std::promise<void> handled;
    std::atomic<int> performed{0};
    CFRunLoopSourceContext context{};
    context.info = &performed;
    context.perform = [](void* info) { ++*static_cast<std::atomic<int>*>(info); };
    CFRunLoopSourceRef source = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    CFRunLoopRunResult first = 0, second = 0, third = 0;

    std::thread worker([&] {
        CFRunLoopRef rl = CFRunLoopGetCurrent();
        CFRetain(rl);
        CFRunLoopAddSource(rl, source, kCFRunLoopDefaultMode);
        loopReady.set_value(rl);
        first = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 60.0, true);
        handled.set_value();
        second = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e10, false);
        CFRunLoopRemoveSource(rl, source, kCFRunLoopDefaultMode);
        third = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 60.0, false);
    });
    CFRunLoopRef rl = loopReady.get_future().get();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CFRunLoopSourceSignal(source);
    CFRunLoopWakeUp(rl);
    handled.get_future().get();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CFRunLoopStop(rl);
    worker.join();

    EXPECT_EQ(kCFRunLoopRunHandledSource, first);
    EXPECT_EQ(1, performed.load());
    EXPECT_EQ(kCFRunLoopRunStopped, second);
    EXPECT_EQ(kCFRunLoopRunFinished, third) << "only the main loop always holds the main queue";
    CFRelease(rl);
    CFRelease(source);
}

} // namespace
