// The X11 back-end's figures, each beside a minimal Xlib program showing the same 640 by 480 window
// (probes/), measured in the same run on an Xvfb of the benchmark's own: the time from starting the
// program to its first painted window and its resident memory then, and the CPU time per minute of
// the window idling with a 40 ms timer (the master timer's period) beside the minimal program
// waking every 40 ms. Counters: each program's figure and the ratio ours / minimal.
#include <OrvoTesting/XvfbServer.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Probe {
    pid_t pid = -1;
    int input = -1;  // the probe's standard input
    FILE* output = nullptr;
};

Probe launch(const char* path, const std::string& display, const char* idleSeconds)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> variables{"DISPLAY=" + display};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            variables.push_back(*e);
    std::vector<char*> env;
    for (std::string& v : variables)
        env.push_back(v.data());
    env.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(path)};
    if (idleSeconds) {
        argv.push_back(const_cast<char*>("idle"));
        argv.push_back(const_cast<char*>(idleSeconds));
    }
    argv.push_back(nullptr);
    Probe probe;
    if (posix_spawn(&probe.pid, path, &actions, nullptr, argv.data(), env.data()) != 0)
        probe.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    probe.input = in[1];
    probe.output = fdopen(out[0], "r");
    return probe;
}

// Waits for a line of the probe's that starts with `word`; answers the number after it (0 for none),
// or -1 when the probe ended first.
long awaitLine(Probe& probe, const char* word)
{
    char line[128];
    while (std::fgets(line, sizeof line, probe.output)) {
        const std::string text(line);
        if (text.rfind(word, 0) == 0)
            return std::atol(text.c_str() + std::char_traits<char>::length(word));
    }
    return -1;
}

long residentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void finish(Probe& probe)
{
    if (probe.input >= 0)
        close(probe.input);
    if (probe.output)
        std::fclose(probe.output);
    int status = 0;
    if (probe.pid > 0)
        waitpid(probe.pid, &status, 0);
    probe = {};
}

// Start-up time in milliseconds and resident memory in KiB of one run.
bool startAndMeasure(const char* path, const std::string& display, double& millis, long& kib)
{
    const auto start = std::chrono::steady_clock::now();
    Probe probe = launch(path, display, nullptr);
    const bool painted = probe.pid > 0 && awaitLine(probe, "painted") >= 0;
    millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    kib = painted ? residentKib(probe.pid) : -1;
    finish(probe);
    return painted && kib > 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_X11WindowFigures(benchmark::State& state)
{
    orvo_test::XvfbServer server(1280, 1024);
    if (!server.running()) {
        state.SkipWithError(server.failure().c_str());
        return;
    }
    constexpr int kRuns = 7;
    constexpr double kIdleSeconds = 5;
    for (auto _ : state) {
        std::vector<double> ours, minimal, oursKib, minimalKib;
        for (int i = 0; i < kRuns; ++i) {
            double millis = 0;
            long kib = 0;
            if (!startAndMeasure(ORVO_X11_PROBE, server.name(), millis, kib)) {
                state.SkipWithError("the X11 probe did not paint its window");
                return;
            }
            ours.push_back(millis), oursKib.push_back(double(kib));
            if (!startAndMeasure(ORVO_XLIB_PROBE, server.name(), millis, kib)) {
                state.SkipWithError("the Xlib probe did not paint its window");
                return;
            }
            minimal.push_back(millis), minimalKib.push_back(double(kib));
        }
        // Both idle side by side.
        const std::string seconds = std::to_string(kIdleSeconds);
        Probe idleOurs = launch(ORVO_X11_PROBE, server.name(), seconds.c_str());
        Probe idleMinimal = launch(ORVO_XLIB_PROBE, server.name(), seconds.c_str());
        const long oursMicros = awaitLine(idleOurs, "idle ");
        const long minimalMicros = awaitLine(idleMinimal, "idle ");
        finish(idleOurs);
        finish(idleMinimal);
        if (oursMicros < 0 || minimalMicros < 0) {
            state.SkipWithError("an idling probe ended early");
            return;
        }
        const double perMinute = 60 / kIdleSeconds / 1000; // microseconds per run to milliseconds per minute
        state.counters["start_ms"] = median(ours);
        state.counters["start_ms_xlib"] = median(minimal);
        state.counters["start_ratio"] = median(ours) / median(minimal);
        state.counters["rss_kib"] = median(oursKib);
        state.counters["rss_kib_xlib"] = median(minimalKib);
        state.counters["rss_ratio"] = median(oursKib) / median(minimalKib);
        state.counters["idle_cpu_ms_per_min"] = oursMicros * perMinute;
        state.counters["idle_cpu_ms_per_min_xlib"] = minimalMicros * perMinute;
        state.counters["idle_ratio"] = double(oursMicros) / std::max(1L, minimalMicros);
    }
}
BENCHMARK(BM_X11WindowFigures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
