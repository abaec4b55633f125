#pragma once
// The main dispatch queue: work for the main thread, posted from any thread.
//
// The main thread's run loop serves the queue in its common modes: work posted with dispatch_async
// runs in a later pass of that loop, in the order posted, never inside the posting call (also on the
// main thread). Posting locks the queue, signals its run-loop source and wakes the loop. Work given
// to dispatch_after is held by a one-shot timer in the main loop's common modes and joins the queue
// when the time comes. A cancelled block is skipped when it is dequeued. An exception thrown by a
// block leaves the run loop; the blocks behind it stay queued for the next pass.
#include <dispatch/block.h>
#include <dispatch/time.h>

using dispatch_queue_t = struct dispatch_queue_s*;
using dispatch_function_t = void (*)(void* context);

dispatch_queue_t dispatch_get_main_queue();

// A NULL queue or a null block is fatal, as on the platform.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
// DISPATCH_TIME_FOREVER never comes: the block is dropped.
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);
void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context, dispatch_function_t work);
