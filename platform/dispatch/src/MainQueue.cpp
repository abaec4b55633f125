#include <dispatch/queue.h>

#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "DispatchDeadline.h"

// The main queue: blocks waiting for the main run loop, which performs the queue's source in its
// common modes. The queue lives until the process ends.
struct dispatch_queue_s {
    std::mutex lock;
    std::deque<dispatch_block_t> pending;
    CFRunLoopSourceRef source = nullptr;
};

namespace {

[[noreturn]] void fatal(const char* function, const char* message)
{
    std::fprintf(stderr, "%s: %s\n", function, message);
    std::abort();
}

void enqueue(dispatch_queue_t queue, dispatch_block_t block)
{
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        queue->pending.push_back(std::move(block));
    }
    CFRunLoopSourceSignal(queue->source);
    CFRunLoopWakeUp(CFRunLoopGetMain());
}

// Runs the blocks queued before this pass; blocks they post run in a later pass, so a block that
// posts itself again cannot hold the loop.
void drain(void* info)
{
    auto* queue = static_cast<dispatch_queue_t>(info);
    std::deque<dispatch_block_t> batch;
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        batch.swap(queue->pending);
    }
    // When a block throws, what is left of the batch goes back to the front of the queue.
    struct Requeue {
        dispatch_queue_t queue;
        std::deque<dispatch_block_t>& rest;
        ~Requeue()
        {
            if (rest.empty())
                return;
            {
                std::lock_guard<std::mutex> lock(queue->lock);
                queue->pending.insert(queue->pending.begin(), rest.begin(), rest.end());
            }
            CFRunLoopSourceSignal(queue->source);
        }
    } requeue{queue, batch};
    while (!batch.empty()) {
        dispatch_block_t block = std::move(batch.front());
        batch.pop_front();
        block(); // a cancelled block returns at once
    }
}

dispatch_queue_t makeMainQueue()
{
    auto* queue = new dispatch_queue_s;
    CFRunLoopSourceContext context{0,       queue,   nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, drain};
    queue->source = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetMain(), queue->source, CFSTR("kCFRunLoopCommonModes"));
    return queue;
}

void checked(dispatch_queue_t queue, const dispatch_block_t& block, const char* function)
{
    if (!queue)
        fatal(function, "NULL queue");
    if (!block)
        fatal(function, "null block");
}

// The block and queue of a dispatch_after, held by its timer.
struct Delayed {
    dispatch_queue_t queue;
    dispatch_block_t block;
};

void fireDelayed(CFRunLoopTimerRef, void* info)
{
    auto* delayed = static_cast<Delayed*>(info);
    enqueue(delayed->queue, delayed->block);
}

void releaseDelayed(const void* info)
{
    delete static_cast<const Delayed*>(info);
}

} // namespace

dispatch_queue_t dispatch_get_main_queue()
{
    static const dispatch_queue_t main = makeMainQueue();
    return main;
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block)
{
    checked(queue, block, __func__);
    enqueue(queue, std::move(block));
}

void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work)
{
    if (!work)
        fatal(__func__, "NULL function");
    dispatch_async(queue, [context, work] { work(context); });
}

void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block)
{
    checked(queue, block, __func__);
    uint64_t deadline = orvo::platform::dispatch::monotonicDeadline(when);
    if (deadline == orvo::platform::dispatch::kNoDeadline)
        return;
    CFRunLoopTimerContext context{0, new Delayed{queue, std::move(block)}, nullptr, releaseDelayed, nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(kCFAllocatorDefault, 0, 0, 0, 0, fireDelayed, &context);
    // A wall-clock deadline stays on the wall clock: time asleep and changes of the system time count.
    if (int64_t wallNanos = 0; orvo::platform::dispatch::wallDeadline(when, wallNanos))
        _CFRunLoopTimerSetNextFireWallNanos(timer, wallNanos);
    else
        _CFRunLoopTimerSetNextFireNanos(timer, deadline);
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer, CFSTR("kCFRunLoopCommonModes"));
    CFRelease(timer);
}

void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context, dispatch_function_t work)
{
    if (!work)
        fatal(__func__, "NULL function");
    dispatch_after(when, queue, [context, work] { work(context); });
}
