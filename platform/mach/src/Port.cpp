#include <mach/mach_port.h>

kern_return_t mach_port_deallocate(task_t task, mach_port_name_t /*name*/)
{
    return task == mach_task_self() ? KERN_SUCCESS : KERN_INVALID_TASK;
}
