#pragma once
// host_info: facts about the machine. So far HOST_BASIC_INFO, the processor counts and the memory
// size. Any thread.
#include <mach/kern_return.h>
#include <mach/mach_types.h>

#include <cstdint>
#include <string_view>

using host_t = mach_port_t;
using host_flavor_t = integer_t;
using host_info_t = integer_t*; // a buffer of `*count` words
using mach_msg_type_number_t = natural_t;
using cpu_type_t = integer_t;
using cpu_subtype_t = integer_t;
using cpu_threadtype_t = integer_t;

// The host of the running process; the only host there is.
host_t mach_host_self();

#define HOST_BASIC_INFO 1

struct host_basic_info {
    integer_t max_cpus;        // processors configured
    integer_t avail_cpus;      // processors online
    natural_t memory_size;     // bytes, at most 2^31 - 1
    cpu_type_t cpu_type;       // 0: unknown here
    cpu_subtype_t cpu_subtype; // 0: unknown here
    cpu_threadtype_t cpu_threadtype;
    integer_t physical_cpu;     // cores online
    integer_t physical_cpu_max; // cores configured
    integer_t logical_cpu;      // processors online
    integer_t logical_cpu_max;  // processors configured
    uint64_t max_mem;           // bytes
};
using host_basic_info_data_t = host_basic_info;
using host_basic_info_t = host_basic_info*;

#define HOST_BASIC_INFO_COUNT                                                                                \
    static_cast<mach_msg_type_number_t>(sizeof(host_basic_info_data_t) / sizeof(integer_t))

// Fills `info`, a buffer of *count words, with the facts of `flavor` and sets *count to the words
// written. KERN_INVALID_ARGUMENT for another host, a null buffer or count, and an unknown flavor;
// KERN_FAILURE when *count is too small.
kern_return_t host_info(host_t host, host_flavor_t flavor, host_info_t info, mach_msg_type_number_t* count);

namespace orvo::platform {

// For the layer and its tests: the cores that a /proc/cpuinfo text lists, as its distinct pairs of
// "physical id" and "core id"; 0 when it names none.
int countPhysicalCores(std::string_view cpuinfo);

} // namespace orvo::platform
