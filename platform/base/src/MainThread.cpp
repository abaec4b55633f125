#include "OrvoPlatform/MainThread.h"

#include <unistd.h>

namespace orvo::platform {

[[gnu::hot]] bool isMainThread()
{
    thread_local const bool t_main = gettid() == getpid();
    return t_main;
}

} // namespace orvo::platform
