#pragma once
// Result codes of the Mach calls. The numbers are the kernel's own, since callers compare and print them.

using kern_return_t = int;

enum : kern_return_t {
    KERN_SUCCESS = 0,
    KERN_INVALID_ADDRESS = 1,
    KERN_NO_SPACE = 3,
    KERN_INVALID_ARGUMENT = 4,
    KERN_FAILURE = 5,
    KERN_RESOURCE_SHORTAGE = 6,
    KERN_ABORTED = 14,
    KERN_INVALID_NAME = 15,
    KERN_INVALID_TASK = 16,
    KERN_INVALID_VALUE = 18,
    KERN_TERMINATED = 37,
    KERN_OPERATION_TIMED_OUT = 49,
};
