#pragma once
// Counting semaphores named by port names.
//
// Any thread may call these. A waiter blocks its thread; waiters are served in the order in which
// they started to wait. Destroying a semaphore wakes its waiters with KERN_TERMINATED. A name
// that is not a live semaphore of this task gives KERN_INVALID_ARGUMENT.
#include <mach/kern_return.h>
#include <mach/mach_types.h>
#include <mach/sync_policy.h>

// Creates a semaphore of `task` (mach_task_self()) with the count `value` (0 or more).
// KERN_INVALID_TASK for another task, KERN_INVALID_ARGUMENT for a null result pointer, an unknown
// policy or a negative value.
kern_return_t semaphore_create(task_t task, semaphore_t* semaphore, int policy, int value);
// Destroys the semaphore; its name becomes invalid.
kern_return_t semaphore_destroy(task_t task, semaphore_t semaphore);
// Wakes the longest waiter, or adds 1 to the count when nobody waits.
kern_return_t semaphore_signal(semaphore_t semaphore);
// Takes 1 from the count, waiting until that is possible.
kern_return_t semaphore_wait(semaphore_t semaphore);
// As semaphore_wait, but gives up after the relative time `wait_time` (measured on the machine's
// clock, since it blocks a real thread) with KERN_OPERATION_TIMED_OUT.
kern_return_t semaphore_timedwait(semaphore_t semaphore, mach_timespec_t wait_time);

// For tests of code built on semaphores: how many threads wait on the semaphore now, or -1 for
// a name that is not a live semaphore.
int _semaphore_waiter_count(semaphore_t semaphore);
