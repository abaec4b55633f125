// Runs a program and reports, from outside it, the CPU time the kernel accounted to it (user plus
// system, all its threads, in microseconds) and the real time that took:
//
//   orvo_cpu_meter [--window <skip> <length>] <program> [arguments...]
//
// Without a window the figures cover the whole run (from wait4). With one they cover only the
// `length` seconds that begin `skip` seconds after the start, read from the program's CPU-time
// clock while it runs: what it costs to keep running, without the dynamic linker, static
// initialisation and exit. The program must still run when the window ends.
//
// The program's own output passes through; the meter prints "cpu_us <n> real_us <n>" as its last
// line on standard output and answers the program's exit status.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long long microsOf(const timeval& t)
{
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

// The CPU time of every thread of `process` so far, in microseconds; -1 when it cannot be read.
long long cpuMicros(clockid_t processClock)
{
    timespec t{};
    if (clock_gettime(processClock, &t) != 0)
        return -1;
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

Clock::duration seconds(const char* text)
{
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::strtod(text, nullptr)));
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    bool windowed = false;
    Clock::duration skip{}, length{};
    if (argc > 3 && std::strcmp(argv[1], "--window") == 0) {
        windowed = true;
        skip = seconds(argv[2]);
        length = seconds(argv[3]);
        first = 4;
    }
    if (argc <= first || (windowed && length <= Clock::duration::zero())) {
        std::fprintf(stderr, "usage: %s [--window <skip> <length>] <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::perror(argv[first]);
        return 2;
    }

    long long windowCpu = -1;
    Clock::duration windowReal{};
    if (windowed) {
        clockid_t processClock;
        if (clock_getcpuclockid(child, &processClock) == 0) {
            std::this_thread::sleep_until(start + skip);
            const auto from = Clock::now();
            const long long cpuFrom = cpuMicros(processClock);
            std::this_thread::sleep_until(from + length);
            const long long cpuTo = cpuMicros(processClock);
            windowReal = Clock::now() - from;
            siginfo_t ended{};
            const bool running =
                waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid == 0;
            if (running && cpuFrom >= 0 && cpuTo >= 0)
                windowCpu = cpuTo - cpuFrom;
        }
    }

    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    const auto real = Clock::now() - start;
    if (windowed && windowCpu < 0) {
        std::fprintf(stderr,
                     "%s: the program ended before its window did, or its CPU time could not be read\n",
                     argv[0]);
        return 2;
    }
    auto micros = [](Clock::duration d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    std::fflush(stdout);
    if (windowed)
        std::printf("cpu_us %lld real_us %lld\n", windowCpu, micros(windowReal));
    else
        std::printf("cpu_us %lld real_us %lld\n", microsOf(usage.ru_utime) + microsOf(usage.ru_stime),
                    micros(real));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
