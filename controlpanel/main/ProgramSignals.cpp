#include "ProgramSignals.h"

#include <dispatch/queue.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1};
constexpr size_t kToggle = 3; // SIGUSR1's place in kSignals

// Set by the handler, taken by the watch. A handler may touch only lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> s_flagged[std::size(kSignals)] = {};
// The wake-up pipe: [0] read by the watch (blocking), [1] written by the handlers (non-blocking).
int s_wake[2] = {-1, -1};

void onSignal(int sig)
{
    const int savedErrno = errno;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == sig)
            s_flagged[i].store(true);
    // EAGAIN: the pipe is full, so a wake-up is pending already and the flag is seen with it.
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(s_wake[1], &byte, 1);
    errno = savedErrno;
}

void setAction(int sig, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == onSignal ? SA_RESTART : 0;
    ::sigaction(sig, &action, nullptr);
}

// Runs before the static constructors: only system calls, on constant-initialised statics.
void installSignalHandlers(int, char**, char**)
{
    setAction(SIGPIPE, SIG_IGN);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        return;
    const int flags = ::fcntl(wake[1], F_GETFL);
    if (flags < 0 || ::fcntl(wake[1], F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(wake[0]);
        ::close(wake[1]);
        return;
    }
    s_wake[0] = wake[0];
    s_wake[1] = wake[1];
    setAction(SIGUSR1, onSignal);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*s_installAtStart)(int, char**,
                                                                       char**) = installSignalHandlers;

// From the main queue's first pass on, the termination signals are taken; a SIGHUP or SIGINT that
// came ignored from the process that started this one stays ignored.
void takeTerminationSignals()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        const bool inheritedIgnored =
            sig != SIGTERM && ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
        if (!inheritedIgnored)
            setAction(sig, onSignal);
    }
}

void watch(void (*terminate)(), void (*toggle)())
{
    char wakeUps[64];
    for (;;) {
        const ssize_t got = ::read(s_wake[0], wakeUps, sizeof wakeUps);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        if (s_flagged[kToggle].exchange(false))
            dispatch_async(dispatch_get_main_queue(), [toggle] { toggle(); });
        bool terminating = false;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            if (i != kToggle && s_flagged[i].exchange(false))
                terminating = true;
        if (terminating)
            dispatch_async(dispatch_get_main_queue(), [terminate] { terminate(); });
    }
}

} // namespace

void startSignalWatch(void (*terminate)(), void (*toggle)())
{
    if (s_wake[0] < 0)
        return;
    // The thread starts with the handled signals blocked, so that they land on the other threads;
    // one that comes meanwhile waits until the mask is restored.
    sigset_t handled, previous;
    sigemptyset(&handled);
    for (int sig : kSignals)
        sigaddset(&handled, sig);
    pthread_sigmask(SIG_BLOCK, &handled, &previous);
    try {
        std::thread(watch, terminate, toggle).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr,
                     "Signals: their watch could not be started (%s), so SIGTERM, SIGINT, SIGHUP and "
                     "SIGUSR1 end the program at once, without saving.\n",
                     error.what());
        // A SIGUSR1 kept meanwhile meets the default action as the mask is restored.
        setAction(SIGUSR1, SIG_DFL);
        if (s_flagged[kToggle].exchange(false))
            ::raise(SIGUSR1);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    dispatch_async(dispatch_get_main_queue(), [] { takeTerminationSignals(); });
}
