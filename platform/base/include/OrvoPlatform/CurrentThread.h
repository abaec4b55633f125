#pragma once
// A number for the calling thread, never 0 and distinct between running threads (one that has
// ended may see its number taken by a new thread): its thread pointer where the compiler reads
// that in one instruction, so that asking costs no call, else the C library's thread handle.
#include <pthread.h>

#include <cstdint>
#include <type_traits>

namespace orvo::platform {

inline uintptr_t currentThreadId()
{
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__aarch64__))
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
    static_assert(std::is_integral_v<pthread_t> || std::is_pointer_v<pthread_t>,
                  "pthread_t converts to a number");
    return (uintptr_t)pthread_self();
#endif
}

} // namespace orvo::platform
