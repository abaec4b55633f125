// Tests the main dispatch queue: order, modes, cancellation and deadlines on either clock.
#include <Block.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>
#include <dispatch/dispatch.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrvoTesting/VirtualTime.h"

namespace {

using namespace std::chrono_literals;
using orvo_test::advanceBy;
using orvo_test::runUntilIdle;
using orvo_test::ScopedVirtualTime;

TEST(Dispatch, MainQueueRunsBlocksLaterInOrder)
{
    ScopedVirtualTime time;
    std::vector<std::string> log;
    // The inner block joins the queue only when the outer one runs. By then "second" is already
    // waiting, so the inner block comes last.
    dispatch_async(dispatch_get_main_queue(), [&] {
        log.push_back("first");
        dispatch_async(dispatch_get_main_queue(), [&] { log.push_back("posted by first"); });
    });
    // A lambda without captures converts to the plain function pointer this call takes. The log
    // travels as the context pointer and has to outlive the run.
    dispatch_async_f(dispatch_get_main_queue(), &log, [](void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back("second");
    });
    EXPECT_TRUE(log.empty()) << "never inside the posting call";
    runUntilIdle();
    std::vector<std::string> expected{"first", "second", "posted by first"};
    EXPECT_EQ(expected, log);
}

// A block posted while the queue drains waits for the next pass of the loop, so a block that
// posts itself again runs once per pass instead of holding one pass for ever.
TEST(Dispatch, BlockPostedWhileTheQueueDrainsRunsInTheNextPass)
{
    ScopedVirtualTime time;
    int runs = 0;
    // The block refers to runs and to repost itself by reference, so both must outlive the last
    // queued copy. If a pass also ran what was posted during it, runs would reach 1000 in the
    // first pass instead of 1.
    std::function<void()> repost = [&] {
        if (++runs < 1000)
            dispatch_async(dispatch_get_main_queue(), repost);
    };
    dispatch_async(dispatch_get_main_queue(), repost);
    for (int pass = 1; pass <= 3; ++pass) {
        // A timeout of zero with return after one handled source gives a single pass for each
        // call.
        EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true));
        EXPECT_EQ(pass, runs);
    }
    // One block is still queued and refers to the locals of this test. It raises runs to 1001,
    // posts nothing more, and leaves the queue empty before they go out of scope.
    runs = 1000; // the next run ends the chain
    runUntilIdle();
}

TEST(Dispatch, MainQueueIsServedInTheCommonModes)
{
    ScopedVirtualTime time;
    int ran = 0;
    dispatch_async(dispatch_get_main_queue(), [&] { ++ran; });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                   [&] { ++ran; });
    // The span of 20 ms covers both the immediate block and the one due at 10 ms. The result is a
    // timeout, not finished, because the main queue keeps this mode from being empty.
    EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(_kCFRunLoopEventTrackingMode, 0.02, false));
    EXPECT_EQ(2, ran);
    EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(CFSTR("test.not-common"), 0, false))
        << "a mode outside the common modes does not hold the main queue";
}

TEST(Dispatch, CancelledBlocksAreSkipped)
{
    ScopedVirtualTime time;
    std::vector<int> ran;
    std::vector<dispatch_block_t> tasks;
    for (int i = 0; i < 3; ++i) {
        dispatch_block_t block =
            dispatch_block_create(DISPATCH_BLOCK_DETACHED, [&ran, i] { ran.push_back(i); });
        // This handle is kept for cancelling later. Copies of a block share one flag, so it also
        // reaches the copy that waits in the queue.
        tasks.push_back(block);
        dispatch_after(dispatch_walltime(nullptr, 20 * NSEC_PER_MSEC), dispatch_get_main_queue(), block);
        // This gives back the reference from the create call. Blocks 0 and 2 still run later, so
        // the pending call does not depend on it.
        Block_release(block);
    }
    dispatch_block_t queued = dispatch_block_create(0, [&ran] { ran.push_back(99); });
    dispatch_async(dispatch_get_main_queue(), queued);

    // Both kinds of waiting block are cancelled before any pass runs: one with a deadline and one
    // queued at once. Neither 1 nor 99 may appear in the log.
    dispatch_block_cancel(tasks[1]);
    dispatch_block_cancel(queued);
    EXPECT_NE(0, dispatch_block_testcancel(tasks[1]));
    EXPECT_EQ(0, dispatch_block_testcancel(tasks[0]));
    advanceBy(20ms);
    EXPECT_EQ((std::vector<int>{0, 2}), ran);
}

TEST(Dispatch, AfterWaitsForItsDeadlineOnEitherClock)
{
    ScopedVirtualTime time;
    std::vector<std::string> log;
    dispatch_queue_t main = dispatch_get_main_queue();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 30 * NSEC_PER_MSEC), main,
                   [&] { log.push_back("mono 30"); });
    // Adding a delta to a wall time stays on the wall clock, so this deadline and the one above it
    // are kept on different clocks.
    dispatch_after(dispatch_time(dispatch_walltime(nullptr, 0), 10 * NSEC_PER_MSEC), main,
                   [&] { log.push_back("wall 10"); });
    dispatch_after_f(DISPATCH_TIME_NOW, main, &log, [](void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back("now");
    });
    dispatch_after(DISPATCH_TIME_FOREVER, main, [&] { log.push_back("never"); });

    // Running until idle does not move the virtual clock, so only the block due now runs.
    runUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"now"}), log);
    // The steps stop just short of each deadline: 9 ms is before 10, one more reaches it, and 19
    // more make 29, one before 30. The hour at the end shows that the block set for ever stays
    // out.
    advanceBy(9ms);
    EXPECT_EQ(1u, log.size());
    advanceBy(1ms);
    EXPECT_EQ("wall 10", log.back());
    advanceBy(19ms);
    EXPECT_EQ(2u, log.size());
    advanceBy(1h);
    EXPECT_EQ((std::vector<std::string>{"now", "wall 10", "mono 30"}), log);
}

// A wall-clock deadline follows the wall clock when it moves apart from the monotonic one (the
// system time is changed, or the machine sleeps, which the monotonic clock does not count).
TEST(Dispatch, WallDeadlineFollowsTheWallClockAlone)
{
    ScopedVirtualTime time;
    std::vector<std::string> log;
    dispatch_queue_t main = dispatch_get_main_queue();
    dispatch_after(dispatch_walltime(nullptr, 10 * static_cast<int64_t>(NSEC_PER_SEC)), main,
                   [&] { log.push_back("wall"); });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC), main, [&] { log.push_back("mono"); });

    // The cast keeps the product signed. With W as the wall time at the start, the deadline is W +
    // 10 s; after the shift and the 10 s advance the wall clock reads W - 3590 s.
    time.clock().shiftWallBy(-3600 * static_cast<int64_t>(NSEC_PER_SEC)); // set back an hour
    advanceBy(10s);
    EXPECT_EQ((std::vector<std::string>{"mono"}), log) << "the wall deadline is an hour away now";

    // From W - 3590 s this leads to W + 10 s and 1 ns, just past the deadline. The monotonic clock
    // does not move, so the wall clock alone makes the block due.
    time.clock().shiftWallBy(3600 * static_cast<int64_t>(NSEC_PER_SEC) + 1); // asleep, or set forward
    runUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"mono", "wall"}), log);

    // A deadline on the wall clock that a jump forward passed runs at the next pass.
    dispatch_after(dispatch_walltime(nullptr, 60 * static_cast<int64_t>(NSEC_PER_SEC)), main,
                   [&] { log.push_back("after the jump"); });
    time.clock().shiftWallBy(61 * static_cast<int64_t>(NSEC_PER_SEC));
    runUntilIdle();
    EXPECT_EQ("after the jump", log.back());
}

// Real clock: a wall-clock deadline wakes the waiting loop.
TEST(Dispatch, WallDeadlineWakesTheWaitingLoopOnTheRealClock)
{
    bool ran = false;
    auto start = std::chrono::steady_clock::now();
    dispatch_after(dispatch_walltime(nullptr, 30 * static_cast<int64_t>(NSEC_PER_MSEC)),
                   dispatch_get_main_queue(), [&] { ran = true; });
    // A run may end before the block has run, so the loop goes on until the flag is set. The 10 s
    // limit turns a missed wake-up into a failure instead of a hang.
    while (!ran && std::chrono::steady_clock::now() - start < 10s)
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10.0, true);
    EXPECT_TRUE(ran);
    // The deadline is on the wall clock but the span is measured on the steady one, so 5 ms of the
    // 30 are left as tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);
}

TEST(Dispatch, TimeArithmetic)
{
    // The second argument is the offset of the wall clock from the monotonic one, not its reading:
    // the wall clock starts at 1'700'000'005 s. The timespec check below depends on this, since 5
    // s and 500 ns more give 1'700'000'010 s and 500 ns.
    ScopedVirtualTime time(5'000'000'000ULL, 1'700'000'000'000'000'000LL);
    const uint64_t now = 5'000'000'000ULL;
    // A result before the origin, 5 s minus 10 s, is held at 1 and not 0, because 0 is
    // DISPATCH_TIME_NOW. A sum past the range becomes DISPATCH_TIME_FOREVER, and a negative delta
    // does not bring that value back into the range.
    struct Case {
        const char* what;
        dispatch_time_t got;
        dispatch_time_t expected;
    } cases[] = {
        {"now plus a delta", dispatch_time(DISPATCH_TIME_NOW, 7), now + 7},
        {"a time plus a delta", dispatch_time(now, -2 * static_cast<int64_t>(NSEC_PER_SEC)),
         now - 2'000'000'000},
        {"before the origin", dispatch_time(now, -10 * static_cast<int64_t>(NSEC_PER_SEC)), 1},
        {"forever stays", dispatch_time(DISPATCH_TIME_FOREVER, -1), DISPATCH_TIME_FOREVER},
        {"past the range", dispatch_time(now, INT64_MAX), DISPATCH_TIME_FOREVER},
        {"wall time offset", dispatch_time(dispatch_walltime(nullptr, 0), 5), dispatch_walltime(nullptr, 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.what;

    timespec at{1'700'000'010, 500};
    EXPECT_EQ(dispatch_walltime(nullptr, 5'000'000'500LL), dispatch_walltime(&at, 0));
    EXPECT_NE(dispatch_walltime(nullptr, 0), dispatch_time(DISPATCH_TIME_NOW, 0))
        << "the two clocks stay apart";
    EXPECT_EQ(1'000'000'000u, NSEC_PER_SEC);
    EXPECT_EQ(1'000'000u, NSEC_PER_MSEC);
    EXPECT_EQ(1'000u, NSEC_PER_USEC);
    EXPECT_EQ(1'000'000u, USEC_PER_SEC);
}

// Real clock: the main loop waits in poll until another thread posts.
TEST(Dispatch, BlockPostedFromAnotherThreadWakesTheWaitingMainLoop)
{
    std::thread::id ranOn;
    std::thread poster([&] {
        std::this_thread::sleep_for(30ms);
        dispatch_async(dispatch_get_main_queue(), [&] { ranOn = std::this_thread::get_id(); });
    });
    // The 60 s are only an upper limit: a handled source ends the run at once, and a missed
    // wake-up would show as a timeout in the result.
    CFRunLoopRunResult result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 60.0, true);
    poster.join();
    EXPECT_EQ(kCFRunLoopRunHandledSource, result);
    // The block writes ranOn on the thread that runs the loop, the same one that reads it here.
    // The id starts out as that of no thread, so a block that never ran fails too.
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
}

TEST(Dispatch, ThrowingBlockLeavesTheRunAndTheRestStayQueued)
{
    ScopedVirtualTime time;
    std::vector<std::string> log;
    // Calling an empty std::function throws std::bad_function_call, which has to pass through the
    // loop to the caller.
    dispatch_async(dispatch_get_main_queue(), [] { std::function<void()>()(); });
    dispatch_async(dispatch_get_main_queue(), [&] { log.push_back("after"); });
    EXPECT_THROW(runUntilIdle(), std::bad_function_call);
    EXPECT_TRUE(log.empty());
    // The throwing block has already left the queue, otherwise this run would throw again before
    // reaching the second one.
    runUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"after"}), log);
}

TEST(Dispatch, BlockHandlesShareOneFunctionAndFlag)
{
    int calls = 0;
    dispatch_block_t block = [&] { ++calls; };
    dispatch_block_t copy = Block_copy(block);
    EXPECT_TRUE(copy == block);
    copy();
    // Cancelling through one handle stops the other: the second call to copy returns quietly and
    // the count stays at 1.
    block.cancel();
    copy();
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(copy.isCancelled());

    dispatch_block_t wrapped = dispatch_block_create(0, copy);
    EXPECT_FALSE(wrapped.isCancelled()) << "a created block has a flag of its own";
    // An empty handle differs from a cancelled one: calling it throws.
    dispatch_block_t empty;
    EXPECT_THROW(empty(), std::bad_function_call);
}

} // namespace
