// The baseline of the idle check: a program that does nothing but wake every 40 ms, on the same
// absolute schedule as a repeating run-loop timer, for the number of seconds given (default 5).
// Prints the number of wakes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 5.0;
    if (!(seconds > 0))
        seconds = 5.0;
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(40);
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long ticks = 0;
    for (auto next = start + period; next <= end; next += period) {
        std::this_thread::sleep_until(next);
        ++ticks;
    }
    std::this_thread::sleep_until(end);
    std::printf("ticks %ld\n", ticks);
    return 0;
}
