// The control panel's figures, each beside a baseline measured in the same run, on an Xvfb of the
// benchmark's own with private home and XDG folders:
//   - start: from starting the program (the demo on the simulated interface, on X11) until its
//     window shows what it paints, and its resident memory then, beside the minimal Xlib program
//     (probes/XlibWindowProbe.cpp) showing a window of the same size. Both are watched from
//     outside through a connection of the benchmark's: a window counts as shown once a row of its
//     pixels is the one it settles on (taken from a first run of each program);
//   - idle: the CPU time per minute of the program with its window shown, polling the simulated
//     interface every 0.8 s, beside a bare program waking every 40 ms (mirra/tests/idle/BareWake.cpp),
//     over the same seconds;
//   - click: the master ticks from a click on a switch until its new pixels are in the window's
//     back buffer (probes/ControlPanelClickProbe.cpp, on a virtual clock).
// Targets: start within 3 times the minimal program, resident memory under 20 MiB, idle within 1.5
// times the bare program, a click painted within the next master tick.
#include "ProbeProcess.h"

#include <OrvoTesting/XvfbServer.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The programs come from the control panel's and the idle check's builds (bench/CMakeLists.txt).
#if defined(ORVO_CONTROLPANEL_PROGRAM) && defined(ORVO_BARE_WAKE) && defined(ORVO_CLICK_PROBE)
namespace {

using namespace orvo_bench;
using Clock = std::chrono::steady_clock;

// The largest viewable top-level window, 0 when there is none.
Window shownWindow(Display* dpy, XWindowAttributes& found)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window best = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(dpy, children[i], &attributes) && attributes.map_state == IsViewable &&
            (!best || attributes.width * attributes.height > found.width * found.height)) {
            best = children[i];
            found = attributes;
        }
    }
    if (children)
        XFree(children);
    return best;
}

// A row of the window's pixels three quarters down.
std::vector<unsigned long> sampleRow(Display* dpy, Window window, const XWindowAttributes& attributes)
{
    std::vector<unsigned long> row;
    XImage* image = XGetImage(dpy, window, 0, attributes.height * 3 / 4, unsigned(attributes.width), 1,
                              AllPlanes, ZPixmap);
    if (!image)
        return row;
    for (int x = 0; x < attributes.width; ++x)
        row.push_back(XGetPixel(image, x, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return row;
}

struct Program {
    const char* path;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int endSignal; // 0: ends when its standard input closes
};

// Waits until the program's window shows `reference` (any row when empty: then it waits until the
// row has stayed the same for half a second, and `reference` becomes it); answers false after 20 s.
bool awaitShown(Display* dpy, std::vector<unsigned long>& reference, XWindowAttributes& attributes)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::vector<unsigned long> last;
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        XWindowAttributes found{};
        if (const Window window = shownWindow(dpy, found)) {
            const std::vector<unsigned long> row = sampleRow(dpy, window, found);
            if (!reference.empty() && row == reference) {
                attributes = found;
                return true;
            }
            if (reference.empty()) {
                if (row != last)
                    last = row, since = Clock::now();
                else if (Clock::now() - since > std::chrono::milliseconds(500)) {
                    reference = row;
                    attributes = found;
                    return true;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// One start: the milliseconds to the window shown and the resident memory then.
bool startAndMeasure(Display* dpy, const Program& program, std::vector<unsigned long>& reference,
                     XWindowAttributes& attributes, double& millis, long& kib)
{
    const auto start = Clock::now();
    Probe probe = launch(program.path, program.args, program.env, false);
    const bool shown = probe.pid > 0 && awaitShown(dpy, reference, attributes);
    millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    kib = shown ? residentKib(probe.pid) : -1;
    finish(probe, program.endSignal);
    return shown && kib > 0;
}

// Private home and XDG folders below a fresh temporary folder, removed with it.
class PrivateFolders {
public:
    PrivateFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvo-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_root = pattern;
    }
    ~PrivateFolders()
    {
        std::error_code ignored;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
    }
    std::vector<std::string> environment() const
    {
        std::vector<std::string> env;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            std::filesystem::create_directories(m_root / name);
            std::filesystem::permissions(m_root / name, std::filesystem::perms::owner_all);
            env.push_back(std::string(name) + "=" + (m_root / name).string());
        }
        return env;
    }
    bool valid() const { return !m_root.empty(); }

private:
    std::filesystem::path m_root;
};

void BM_ControlPanelFigures(benchmark::State& state)
{
    orvo_test::XvfbServer server(1280, 1024);
    if (!server.running()) {
        state.SkipWithError(server.failure().c_str());
        return;
    }
    PrivateFolders folders;
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(server.name().c_str()),
                                                                 XCloseDisplay);
    Display* dpy = connection.get();
    if (!folders.valid() || !dpy) {
        state.SkipWithError("no private folders or no connection to the X server");
        return;
    }
    constexpr int kRuns = 5;
    constexpr double kIdleSeconds = 5;
    std::vector<std::string> env = folders.environment();
    env.push_back("DISPLAY=" + server.name());
    std::vector<std::string> panelEnv = env;
    panelEnv.push_back("ORVO_DISPLAY_BACKEND=x11");
    const Program panel{ORVO_CONTROLPANEL_PROGRAM, {"--demo"}, panelEnv, SIGTERM};

    for (auto _ : state) {
        // The first runs find what each window settles on, and the control panel's window size.
        std::vector<unsigned long> panelRow, xlibRow;
        XWindowAttributes panelWindow{}, xlibWindow{};
        double millis = 0;
        long kib = 0;
        if (!startAndMeasure(dpy, panel, panelRow, panelWindow, millis, kib)) {
            state.SkipWithError("the control panel did not show its window");
            break;
        }
        const Program xlib{
            ORVO_XLIB_PROBE,
            {"size", std::to_string(panelWindow.width) + "x" + std::to_string(panelWindow.height)},
            env,
            0};
        if (!startAndMeasure(dpy, xlib, xlibRow, xlibWindow, millis, kib)) {
            state.SkipWithError("the Xlib probe did not show its window");
            break;
        }
        std::vector<double> ours, minimal, oursKib, minimalKib;
        for (int i = 0; i < kRuns; ++i) {
            if (!startAndMeasure(dpy, panel, panelRow, panelWindow, millis, kib)) {
                state.SkipWithError("the control panel did not show its window");
                return;
            }
            ours.push_back(millis), oursKib.push_back(double(kib));
            if (!startAndMeasure(dpy, xlib, xlibRow, xlibWindow, millis, kib)) {
                state.SkipWithError("the Xlib probe did not show its window");
                return;
            }
            minimal.push_back(millis), minimalKib.push_back(double(kib));
        }

        // Idling side by side over the same seconds, after the window settled.
        Probe idlePanel = launch(panel.path, panel.args, panel.env, false);
        std::vector<unsigned long> row = panelRow;
        XWindowAttributes attributes{};
        const bool shown = idlePanel.pid > 0 && awaitShown(dpy, row, attributes);
        Probe bare = launch(ORVO_BARE_WAKE, {std::to_string(kIdleSeconds + 3)}, {}, false);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long long panelBefore = cpuNanos(idlePanel.pid), bareBefore = cpuNanos(bare.pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
        const long long panelAfter = cpuNanos(idlePanel.pid), bareAfter = cpuNanos(bare.pid);
        finish(idlePanel, SIGTERM);
        finish(bare, SIGTERM);
        if (!shown || panelBefore < 0 || panelAfter < 0 || bareBefore < 0 || bareAfter < 0) {
            state.SkipWithError("an idling program did not run through");
            break;
        }

        // The click, on the headless display.
        Probe click = launch(ORVO_CLICK_PROBE, {}, env);
        const long ticks = awaitLine(click, "click_ticks ");
        finish(click);

        const double perMinute = 60 / kIdleSeconds / 1e6; // nanoseconds per run to milliseconds per minute
        const double panelIdle = double(panelAfter - panelBefore) * perMinute;
        const double bareIdle = double(bareAfter - bareBefore) * perMinute;
        state.counters["start_ms"] = median(ours);
        state.counters["start_ms_xlib"] = median(minimal);
        state.counters["start_ratio"] = median(ours) / median(minimal);
        state.counters["rss_mib"] = median(oursKib) / 1024;
        state.counters["rss_mib_xlib"] = median(minimalKib) / 1024;
        state.counters["idle_cpu_ms_per_min"] = panelIdle;
        state.counters["idle_cpu_ms_per_min_bare"] = bareIdle;
        state.counters["idle_ratio"] = panelIdle / std::max(bareIdle, 1e-3);
        state.counters["click_ticks"] = double(ticks);
        state.counters["window_width"] = panelWindow.width;
        state.counters["window_height"] = panelWindow.height;
    }
}
BENCHMARK(BM_ControlPanelFigures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
#endif
