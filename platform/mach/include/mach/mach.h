#pragma once
// The Mach services of the platform layer: tasks, the host, result codes and semaphores.
#include <mach/host_info.h>
#include <mach/kern_return.h>
#include <mach/mach_port.h>
#include <mach/mach_types.h>
#include <mach/semaphore.h>
#include <mach/sync_policy.h>
