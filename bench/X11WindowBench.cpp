// The X11 back-end's figures, each beside a minimal Xlib program showing the same 640 by 480 window
// (probes/), measured in the same run on an Xvfb of the benchmark's own: the time from starting the
// program to its first painted window and its resident memory then, and the CPU time per minute of
// the window idling with a 40 ms timer (the master timer's period) beside the minimal program
// waking every 40 ms. Counters: each program's figure and the ratio ours / minimal.
#include "ProbeProcess.h"

#include <OrvoTesting/XvfbServer.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace orvo_bench;

Probe launch(const char* path, const std::string& display, const char* idleSeconds)
{
    std::vector<std::string> args;
    if (idleSeconds)
        args = {"idle", idleSeconds};
    return orvo_bench::launch(path, args, {"DISPLAY=" + display});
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
