#pragma once
// Wake-up order of the threads waiting on a semaphore.

using sync_policy_t = int;

enum : sync_policy_t {
    SYNC_POLICY_FIFO = 0x0, // the longest waiter wakes first
};
