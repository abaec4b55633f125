// Loaded into a program before its libraries (LD_PRELOAD): the program's first pthread_create
// fails as at the system's limit of threads (EAGAIN), the later ones start their threads. Works as
// root too, whom RLIMIT_NPROC does not hold.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
std::atomic<bool> s_failed{false};

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    if (!s_failed.exchange(true))
        return EAGAIN;
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return next ? next(thread, attributes, start, argument) : EAGAIN;
}
