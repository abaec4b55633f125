#pragma once
// Port names and the few object types built on them. A port name is a 32-bit handle into a table
// of this process; 0 (MACH_PORT_NULL) never names a live object.
#include <cstdint>

using natural_t = uint32_t;
using integer_t = int32_t;
using mach_port_t = natural_t;
using mach_port_name_t = natural_t;
using task_t = mach_port_t;
using semaphore_t = mach_port_t;

#define MACH_PORT_NULL 0u
#define SEMAPHORE_NULL 0u
#define TASK_NULL 0u

// The task of the running process; the only task there is.
task_t mach_task_self();

// A relative time: seconds and nanoseconds (0 to 999 999 999).
using clock_res_t = int;
struct mach_timespec {
    unsigned int tv_sec;
    clock_res_t tv_nsec;
};
using mach_timespec_t = mach_timespec;
