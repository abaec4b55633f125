#pragma once
// Basic IOKit types. IOKit objects (services, iterators) are named by 32-bit handles, as Mach port
// names are: 0 (IO_OBJECT_NULL) never names a live object, and a handle that was released to its
// end is never handed out again within the process.
#include <cstdint>

#include <mach/kern_return.h>
#include <mach/mach_types.h>

using io_object_t = mach_port_t;
using io_registry_entry_t = io_object_t;
using io_service_t = io_object_t;
using io_iterator_t = io_object_t;
// A connection to a service's user client (IOServiceOpen); released with IOServiceClose.
using io_connect_t = io_object_t;
using task_port_t = mach_port_t;

// Addresses and sizes of memory mapped into the task (IOConnectMapMemory).
using mach_vm_address_t = uint64_t;
using mach_vm_size_t = uint64_t;
// Options of IOConnectMapMemory: place the mapping anywhere (the only placement offered).
enum : uint32_t { kIOMapAnywhere = 0x00000001, kIOMapDefaultCache = 0x00000000 };

// A class or notification name: at most 127 characters and the terminating zero.
using io_name_t = char[128];

using IOOptionBits = uint32_t;
using IOItemCount = uint32_t;
using boolean_t = unsigned int;

#define IO_OBJECT_NULL 0u
