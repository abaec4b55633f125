#pragma once
// Port rights. The only ports callers hold are the default master port (0) and names handed out by
// other interfaces of the layer, which manage their own objects; giving up a right is a no-op here.
#include <mach/kern_return.h>
#include <mach/mach_types.h>

kern_return_t mach_port_deallocate(task_t task, mach_port_name_t name);
