// Runs a program and reports, from outside it, the CPU time the kernel accounted to it (user plus
// system, from wait4, in microseconds) and the real time it took:
//
//   orvo_cpu_meter <program> [arguments...]
//
// The program's own output passes through; the meter prints "cpu_us <n> real_us <n>" as its last
// line on standard output and answers the program's exit status.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    auto real = std::chrono::steady_clock::now() - start;
    auto micros = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
    std::fflush(stdout);
    std::printf("cpu_us %lld real_us %lld\n", micros(usage.ru_utime) + micros(usage.ru_stime),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(real).count()));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
