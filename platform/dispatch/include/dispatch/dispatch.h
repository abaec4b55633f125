#pragma once
// Grand Central Dispatch as the layer offers it: the main queue, asynchronous and delayed work,
// dispatch times and cancellable blocks.
#include <dispatch/block.h>
#include <dispatch/queue.h>
#include <dispatch/time.h>
