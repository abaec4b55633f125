#include <mach/mach_types.h>

namespace {
// Any fixed non-zero name will do: there is one task, and no other port has this name.
constexpr task_t kTaskSelf = 0x103;
} // namespace

task_t mach_task_self()
{
    return kTaskSelf;
}
