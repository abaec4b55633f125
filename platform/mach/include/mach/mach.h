#pragma once
// The Mach services of the platform layer: tasks, result codes and semaphores.
#include <mach/kern_return.h>
#include <mach/mach_types.h>
#include <mach/mach_port.h>
#include <mach/semaphore.h>
#include <mach/sync_policy.h>
