// The control panel's figures, each beside a baseline measured in the same run, on X servers of the
// benchmark's own with private home and XDG folders. The benchmark uses two cores (ORVO_BENCH_CPUS
// "A,B", else the first two this process may use): the programs it times start on the first, while
// the benchmark and its X server run on the second; programs compared idling run one on each.
// Each figure is printed as the median of its samples with a bootstrap 95 % interval (MedianInterval.h),
// and each goal as met, MISSED or not measured (and why). A goal on a figure that varies from run
// to run is met only when the whole interval lies within it.
//   - start: from starting the program (the demo on the simulated interface, on X11) until its
//     whole window, menu strip included, shows the pixels it settles on (taken from a first run),
//     beside the minimal Xlib program (probes/XlibWindowProbe.cpp) showing a window of the same
//     size, started the same way (same core, same X server, same watcher) in interleaved rounds,
//     the order turned each round; with it whether the first image of the mapped window already had
//     the strip's pixels and how many different images the window showed before it settled. The
//     ratio to the minimal program is a figure without a goal (from run to run it moves more than a
//     tenth of the program's start). Goals: the strip in the first image, at most two images before
//     the settled one;
//   - memory: the resident and proportional set size 5 s after the map of every start, and whether
//     ICU is mapped. Goal: under 16 MiB resident at every start, no ICU;
//   - idle: paired rounds. In each round two programs idle at the same time, each from a fresh
//     start, pinned to its own core under its own Xvfb with its own private folders, and their CPU
//     time (/proc/<pid>/task/*/schedstat) is counted over the same seconds, from a while after both
//     came up; the cores swap every round, and rounds with the window shown (polling the simulated
//     interface every 0.8 s) and hidden (started as from the login item) come two by two in turn.
//     The figure is the median of the per-round ratios. Against a bare program waking every 40 ms
//     (mirra/tests/idle/BareWake.cpp) also the CPU time a wake the program spends beyond the
//     waker, round by round, a figure without a goal (its report says why);
//   - instructions: with valgrind on the machine, the instructions per master tick (callgrind over
//     a few seconds of idling, beside the bare program's per wake), a figure without a goal;
//   - click: through XTest, the wall-clock time from a click on a Direct Thru switch until its
//     pixels change on the X server, over many clicks, each once the pointer rests on the switch and
//     its hover look has been painted, after a random pause (seeded) of up to two master periods, so
//     that the clicks fall at every phase of the master tick. The fastest click is the work a click
//     costs with no wait for a tick, the slowest add the wait. Goals: the fastest within 5 ms, 95 % of
//     them within one master period (40 ms) plus 5 ms (the worst alone is printed: on a loaded machine
//     one click in 60 can wait for a core); and the master ticks the same click takes on the headless
//     display (probes/ControlPanelClickProbe.cpp, on a virtual clock): the next tick.
// ORVO_BENCH_BEFORE=<program> (scripts/bench.sh --compare) takes the start and memory figures of that
// program too, an earlier build's, in the same rounds as this build's, and idles it paired with this
// build. Goal: idle within 10 % of the build before, that is the upper end of the interval of
// after/before at most 1.1. The clicks and the instruction counts are this build's only.
// ORVO_BENCH_FULL=1 (scripts/bench.sh) takes the full samples, the idle figures from 12 paired rounds
// of 20 s each (ORVO_BENCH_IDLE_ROUNDS, made a multiple of 4, and ORVO_BENCH_IDLE_SECONDS change
// them, e.g. for a dry run); without it a short run checks that everything runs. ORVO_BENCH_SEED
// seeds the clicks' pauses.
#include "MedianInterval.h"
#include "PinnedCore.h"
#include "ProbeProcess.h"

#include <OrvoTesting/XvfbServer.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The programs come from the control panel's and the idle check's builds (bench/CMakeLists.txt).
#if defined(ORVO_CONTROLPANEL_PROGRAM) && defined(ORVO_BARE_WAKE) && defined(ORVO_CLICK_PROBE)
namespace {

using namespace orvo_bench;
using Clock = std::chrono::steady_clock;
using Image = std::vector<unsigned long>;

constexpr double kMasterPeriodMs = 40;
// The pause after a painted click before the next one, for the write's read-back.
constexpr int kClickReadBackMs = 60;
// The master periods a click target's pixels must hold still under the pointer before the click:
// its hover look is painted by then. A random pause of up to two master periods follows.
constexpr int kHoverQuietPeriods = 5;

bool fullRun()
{
    const char* full = std::getenv("ORVO_BENCH_FULL");
    return full && *full && std::string(full) != "0";
}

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

// The pixels of a rectangle of the window (all of it when `height` is 0); empty when it cannot be read.
Image grab(Display* dpy, Window window, int x, int y, int width, int height)
{
    Image pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    XImage* image = XGetImage(dpy, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(size_t(width) * size_t(height));
    // 32 bits a pixel, the common case, read straight from the rows: a watcher that polls every
    // half millisecond must cost less than the programs it times.
    const bool direct = image->bits_per_pixel == 32 &&
                        image->byte_order == (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? MSBFirst : LSBFirst);
    for (int row = 0; row < height; ++row) {
        const char* line = image->data + size_t(row) * size_t(image->bytes_per_line);
        for (int column = 0; column < width; ++column) {
            uint32_t pixel = 0;
            if (direct)
                std::memcpy(&pixel, line + size_t(column) * 4, 4);
            pixels.push_back(direct ? pixel & 0xFFFFFF : XGetPixel(image, column, row) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return pixels;
}

Image grabWindow(Display* dpy, Window window, const XWindowAttributes& attributes)
{
    return grab(dpy, window, 0, 0, attributes.width, attributes.height);
}

struct Program {
    std::string path;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int endSignal; // 0: ends when its standard input closes
};

// Starts `program` with `env` on `core` alone, its output going nowhere.
Probe launchOn(int core, const Program& program, const std::vector<std::string>& env)
{
    const PinnedCore pin(core);
    return launch(program.path.c_str(), program.args, env, false);
}

// What one start showed.
struct Start {
    double millis = 0;       // to the settled image
    bool stripFirst = false; // the first image had the top `stripRows` rows of the settled one
    int imagesBefore = 0;    // different images shown before the settled one
    Window window = 0;
    XWindowAttributes attributes{};
};

// Waits until the program's window shows `reference` (when empty: until the window has stayed the
// same for half a second, and `reference` becomes it); answers false after 20 s.
bool awaitSettled(Display* dpy, Image& reference, int stripRows, Clock::time_point start, Start& shown)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    Image last;
    bool first = true;
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        XWindowAttributes found{};
        if (const Window window = shownWindow(dpy, found)) {
            Image image = grabWindow(dpy, window, found);
            const auto now = Clock::now();
            if (!image.empty() && image != last) {
                if (first && !reference.empty() && stripRows > 0 && image.size() == reference.size()) {
                    const size_t stripPixels = size_t(stripRows) * size_t(found.width);
                    shown.stripFirst =
                        std::equal(image.begin(), image.begin() + stripPixels, reference.begin());
                }
                first = false;
                if (image != reference)
                    ++shown.imagesBefore;
                last = image;
                since = now;
            }
            const bool settled = reference.empty()
                                     ? !last.empty() && now - since > std::chrono::milliseconds(500)
                                     : image == reference;
            if (settled) {
                if (reference.empty()) {
                    reference = image;
                    shown.millis = std::chrono::duration<double, std::milli>(since - start).count();
                } else {
                    shown.millis = std::chrono::duration<double, std::milli>(now - start).count();
                }
                shown.window = window;
                shown.attributes = found;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// The resident and proportional set sizes in KiB and whether a library named `name` is mapped.
struct Memory {
    long rssKib = -1;
    long pssKib = -1;
    bool icu = false;
};

Memory memoryOf(pid_t pid)
{
    Memory memory;
    memory.rssKib = residentKib(pid);
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Pss:", 0) == 0)
            memory.pssKib = std::atol(line.c_str() + 4);
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        memory.icu = memory.icu || line.find("libicu") != std::string::npos;
    return memory;
}

// A figure's samples: the median with its 95 % interval, and the least and the most of them.
struct Figure {
    std::vector<double> samples;
    void add(double value) { samples.push_back(value); }
    MedianInterval interval() const { return medianInterval(samples); }
    double mid() const { return interval().median; }
    double least() const { return samples.empty() ? 0 : *std::min_element(samples.begin(), samples.end()); }
    double most() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
    // The least sample that at least `share` of the samples do not exceed.
    double percentile(double share) const
    {
        if (samples.empty())
            return 0;
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        const size_t rank = size_t(std::ceil(share * double(sorted.size())));
        return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
    }
};

// Prints a figure, its median and 95 % interval, with one column for each build (the build before,
// then this one) and after/before side by side, and sets the benchmark's counters: `name` for this
// build, `name`_before for the other.
void report(benchmark::State& state, const std::string& name, const std::vector<Figure>& perBuild)
{
    const Figure& after = perBuild.back();
    const MedianInterval a = after.interval();
    state.counters[name] = a.median;
    if (perBuild.size() == 1) {
        std::printf("  %-34s %10.3f  (95 %%: %.3f .. %.3f, %zu samples)\n", name.c_str(), a.median, a.low,
                    a.high, after.samples.size());
        return;
    }
    const Figure& before = perBuild.front();
    state.counters[name + "_before"] = before.mid();
    std::printf("  %-28s", name.c_str());
    for (const Figure* figure : {&before, &after}) {
        const MedianInterval i = figure->interval();
        std::printf(" %9.2f (%8.2f .. %8.2f)", i.median, i.low, i.high);
    }
    std::printf(" %7.3f  (%zu samples)\n", a.median / std::max(before.mid(), 1e-9), after.samples.size());
}

// Prints a figure's samples in the order taken.
void samplesOf(const std::string& name, const Figure& figure)
{
    std::printf("  %-34s", (name + " by round").c_str());
    for (double sample : figure.samples)
        std::printf(" %.3f", sample);
    std::printf("\n");
}

// A goal's verdict: met, missed, or not measured and why.
struct Verdict {
    enum class Kind { Met, Missed, NotMeasured } kind;
    std::string why; // what was missing, when not measured
};

Verdict verdict(bool met)
{
    return {met ? Verdict::Kind::Met : Verdict::Kind::Missed, {}};
}

Verdict notMeasured(const std::string& why)
{
    return {Verdict::Kind::NotMeasured, why};
}

// Prints a goal with its verdict for each build ("before met, after MISSED" side by side).
void goal(const std::string& text, const std::vector<Verdict>& verdicts)
{
    std::string said;
    for (size_t i = 0; i < verdicts.size(); ++i) {
        if (verdicts.size() > 1)
            said += i ? ", after " : "before ";
        switch (verdicts[i].kind) {
        case Verdict::Kind::Met:
            said += "met";
            break;
        case Verdict::Kind::Missed:
            said += "MISSED";
            break;
        case Verdict::Kind::NotMeasured:
            said += "not measured: " + verdicts[i].why;
            break;
        }
    }
    std::printf("  goal %-72s %s\n", text.c_str(), said.c_str());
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
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "ORVO_RUNNING_BASE"}) {
            std::filesystem::create_directories(m_root / name);
            std::filesystem::permissions(m_root / name, std::filesystem::perms::owner_all);
            env.push_back(std::string(name) + "=" + (m_root / name).string());
        }
        return env;
    }
    std::filesystem::path root() const { return m_root; }
    bool valid() const { return !m_root.empty(); }

private:
    std::filesystem::path m_root;
};

// How many samples the run takes, and on which cores.
struct Settings {
    int starts = 2; // of each program
    // Of those, the first ones whose memory is read 5 s after the map: of the control panel every
    // start, as its memory must stay within its goal at every one; of the minimal Xlib program, a
    // figure to set beside it, a few.
    int memoryStarts = 1;
    int xlibMemoryStarts = 1;
    int clicks = 6;
    int idleRounds = 4; // paired, a multiple of 4: shown and hidden, each with the cores both ways
    double idleSeconds = 0.5;
    double idleSettle = 0.5; // from a start (its window settled) to the count
    unsigned seed = 1;       // of the clicks' pauses
    std::array<int, 2>
        cores{}; // the programs under measure start on the first; the benchmark runs on the second
};

// A positive number from the environment, `fallback` when it is not set or not one.
double positiveFromEnvironment(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    char* end = nullptr;
    const double value = text ? std::strtod(text, &end) : 0;
    return text && *text && !*end && value > 0 ? value : fallback;
}

// The two cores of ORVO_BENCH_CPUS ("A,B", both ones this process may use), else the first two
// this process may use (the one twice when there is only one).
std::array<int, 2> coresToUse()
{
    const std::vector<int> allowed = allowedCores();
    const auto isAllowed = [&](int core) {
        return std::find(allowed.begin(), allowed.end(), core) != allowed.end();
    };
    int first = -1, second = -1;
    if (const char* text = std::getenv("ORVO_BENCH_CPUS");
        text && std::sscanf(text, "%d,%d", &first, &second) == 2 && first != second && isAllowed(first) &&
        isAllowed(second))
        return {first, second};
    if (allowed.empty())
        return {0, 0};
    return {allowed.front(), allowed.size() > 1 ? allowed[1] : allowed.front()};
}

Settings settings(bool full)
{
    Settings s;
    if (full) {
        s.starts = 9;
        s.memoryStarts = s.starts;
        s.xlibMemoryStarts = 3;
        s.clicks = 60;
        s.idleRounds = 12;
        s.idleSeconds = 20;
        s.idleSettle = 2;
    }
    s.idleRounds = (int(positiveFromEnvironment("ORVO_BENCH_IDLE_ROUNDS", s.idleRounds)) + 3) / 4 * 4;
    s.idleSeconds = positiveFromEnvironment("ORVO_BENCH_IDLE_SECONDS", s.idleSeconds);
    s.seed = unsigned(positiveFromEnvironment("ORVO_BENCH_SEED", s.seed));
    s.cores = coresToUse();
    return s;
}

// Samples taken by turns: a row for each round, a column for each program.
using Rounds = std::vector<std::vector<double>>;

// Column `i` over column `base`, round by round.
Figure ratioOf(const Rounds& rounds, size_t i, size_t base)
{
    Figure figure;
    for (const auto& row : rounds)
        figure.add(row[i] / std::max(row[base], 1e-9));
    return figure;
}

// Round by round, the CPU time a wake of the bare waker (one each master period) the first side
// spent beyond the second, in microseconds, from each side's milliseconds a minute.
Figure excessPerWake(const std::array<Figure, 2>& sides)
{
    constexpr double kWakesPerMinute = 60'000 / kMasterPeriodMs;
    Figure figure;
    for (size_t k = 0; k < sides[0].samples.size() && k < sides[1].samples.size(); ++k)
        figure.add((sides[0].samples[k] - sides[1].samples[k]) * 1000 / kWakesPerMinute);
    return figure;
}

// The program that runs `k`th in round `round` of `count`: the order turns by one each round.
size_t turn(int round, size_t k, size_t count)
{
    return (size_t(round) + k) % count;
}

// A build of the control panel under measure, and what its first run found.
struct Build {
    Program panel;
    Image settled;     // what its window settles on
    Start first;       // its first run's window
    int stripRows = 0; // the menu strip's rows
};

// The start figures of one program.
struct StartFigures {
    Figure millis, imagesBefore, rss, pss;
    int stripFirst = 0;
    bool icu = false;
};

// Starts the minimal Xlib program (figures[0], column 0 of `millis`) and each build (figures[1 + i])
// by turns, and reads their memory 5 s after the map in the first rounds.
bool startsByTurns(Display* dpy, const Program& xlib, Image& xlibImage, std::vector<Build>& builds,
                   const Settings& s, std::vector<StartFigures>& figures, Rounds& millis)
{
    const size_t count = builds.size() + 1;
    figures.assign(count, {});
    for (int round = 0; round < s.starts; ++round) {
        std::vector<double> row(count);
        for (size_t k = 0; k < count; ++k) {
            const size_t i = turn(round, k, count);
            const Program& program = i ? builds[i - 1].panel : xlib;
            const auto start = Clock::now();
            Probe run = launchOn(s.cores[0], program, program.env);
            Start shown;
            if (run.pid <= 0 || !awaitSettled(dpy, i ? builds[i - 1].settled : xlibImage,
                                              i ? builds[i - 1].stripRows : 0, start, shown)) {
                finish(run, program.endSignal);
                return false;
            }
            StartFigures& figure = figures[i];
            if (round <
                (i ? s.memoryStarts
                   : s.xlibMemoryStarts)) { // 5 s after the map: the settled time is within a few ms of it
                std::this_thread::sleep_until(start + std::chrono::milliseconds(5000));
                const Memory memory = memoryOf(run.pid);
                figure.rss.add(double(memory.rssKib) / 1024);
                figure.pss.add(double(memory.pssKib) / 1024);
                figure.icu = figure.icu || memory.icu;
            }
            finish(run, program.endSignal);
            figure.millis.add(shown.millis);
            figure.imagesBefore.add(shown.imagesBefore);
            figure.stripFirst += shown.stripFirst;
            row[i] = shown.millis;
        }
        millis.push_back(row);
    }
    return true;
}

// Moves the pointer to the screen's bottom right corner, off the windows (without a window manager
// they lie where they ask to, away from it), so that no control is hovered and no tooltip comes up.
void parkPointer(Display* dpy)
{
    const int screen = DefaultScreen(dpy);
    XTestFakeMotionEvent(dpy, screen, DisplayWidth(dpy, screen) - 1, DisplayHeight(dpy, screen) - 1, 0);
    XSync(dpy, False);
}
// One side of a paired idle round: a program, and whether it shows a window that must settle
// before the count. Its environment lacks DISPLAY and the private folders: each side gets its own.
struct Idler {
    Program program;
    bool shows;
};

// One paired round: both sides start at once, each on its own core (`cores`) under an Xvfb of its
// own, started on that core, with private folders of its own (so that two copies of the control
// panel do not meet as a second start), and are counted over the same `seconds`, from `settle`
// seconds after both came up. Answers each side's CPU time per minute; false when a side did not
// come up or its time could not be read.
bool pairedRound(const std::array<const Idler*, 2>& sides, const std::array<int, 2>& cores, double settle,
                 double seconds, std::array<double, 2>& perMinute)
{
    struct Side {
        std::unique_ptr<orvo_test::XvfbServer> server;
        PrivateFolders folders;
        std::unique_ptr<Display, int (*)(Display*)> dpy{nullptr, XCloseDisplay};
        Probe probe;
    };
    std::array<Side, 2> run;
    bool up = true;
    for (size_t i = 0; i < 2 && up; ++i) {
        Side& side = run[i];
        {
            const PinnedCore pin(cores[i]);
            side.server = std::make_unique<orvo_test::XvfbServer>(1280, 1024);
        }
        if (side.server->running())
            side.dpy.reset(XOpenDisplay(side.server->name().c_str()));
        up = side.dpy && side.folders.valid();
        if (!up)
            break;
        parkPointer(side.dpy.get());
        std::vector<std::string> env = side.folders.environment();
        env.push_back("DISPLAY=" + side.server->name());
        env.insert(env.end(), sides[i]->program.env.begin(), sides[i]->program.env.end());
        side.probe = launchOn(cores[i], sides[i]->program, env);
        up = side.probe.pid > 0;
    }
    for (size_t i = 0; i < 2 && up; ++i) {
        Image reference;
        Start shown;
        up = !sides[i]->shows || awaitSettled(run[i].dpy.get(), reference, 0, Clock::now(), shown);
    }
    if (up) {
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        const std::array<long long, 2> before{cpuNanos(run[0].probe.pid), cpuNanos(run[1].probe.pid)};
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const std::array<long long, 2> after{cpuNanos(run[0].probe.pid), cpuNanos(run[1].probe.pid)};
        const double minutes = std::chrono::duration<double>(Clock::now() - from).count() / 60;
        for (size_t i = 0; i < 2; ++i) {
            up = up && before[i] >= 0 && after[i] > before[i];
            perMinute[i] = double(after[i] - before[i]) / 1e6 / minutes;
        }
    }
    for (size_t i = 0; i < 2; ++i)
        finish(run[i].probe, sides[i]->program.endSignal);
    return up;
}

// What paired rounds of two programs found, window shown and hidden: each side's CPU time per
// minute and, round by round, the first side's over the second's.
struct PairedIdle {
    std::array<Figure, 2> shown, hidden;
    Figure ratioShown, ratioHidden;
};

// `rounds` paired rounds of `first` beside `second`, each pair given for the window shown ([0]) and
// hidden ([1]): two rounds shown, two hidden, and so on, the cores swapped every round, so that each
// state runs as often with the sides one way round as the other.
bool pairedIdle(const std::array<Idler, 2>& first, const std::array<Idler, 2>& second, const Settings& s,
                PairedIdle& found)
{
    for (int round = 0; round < s.idleRounds; ++round) {
        const bool hidden = round / 2 % 2;
        const std::array<int, 2> cores = round % 2 ? std::array<int, 2>{s.cores[1], s.cores[0]} : s.cores;
        std::array<double, 2> perMinute{};
        if (!pairedRound({&first[hidden], &second[hidden]}, cores, s.idleSettle, s.idleSeconds, perMinute))
            return false;
        std::array<Figure, 2>& sides = hidden ? found.hidden : found.shown;
        sides[0].add(perMinute[0]);
        sides[1].add(perMinute[1]);
        (hidden ? found.ratioHidden : found.ratioShown).add(perMinute[0] / perMinute[1]);
    }
    return true;
}

// The master timer's handler, which runs once a tick: its calls in a callgrind dump count the ticks
// a program ran (under valgrind a program runs a few ticks fewer than the wall clock's periods).
constexpr const char* kTickHandler = "Orvo::Mirra::(anonymous namespace)::onTimer(";

// Instructions per tick of a program idling under callgrind, counted over `seconds` once `ready`
// holds, started on `core`: per tick run when the dump shows the master timer's handler, else per
// master period of the wall clock (`perTickRun` says which); -1 when valgrind is missing or the
// count failed.
double instructionsPerTick(const std::filesystem::path& folder, const std::string& program,
                           const std::vector<std::string>& args, const std::vector<std::string>& env,
                           const std::function<bool()>& ready, double seconds, int core, bool& perTickRun)
{
    perTickRun = false;
    if (std::system("command -v valgrind >/dev/null 2>&1 && command -v callgrind_control >/dev/null 2>&1") !=
        0)
        return -1;
    const std::filesystem::path out = folder / ("callgrind." + std::to_string(std::rand()));
    std::vector<std::string> valgrindArgs{"--tool=callgrind", "--instr-atstart=no", "--compress-strings=no",
                                          "--callgrind-out-file=" + out.string(), program};
    valgrindArgs.insert(valgrindArgs.end(), args.begin(), args.end());
    Probe probe = launchOn(core, Program{"/usr/bin/valgrind", valgrindArgs, {}, 0}, env);
    if (probe.pid <= 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!ready() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(2)); // past start-up's last work
    const std::string control = "callgrind_control " + std::to_string(probe.pid);
    double result = -1;
    if (std::system((control + " -i on >/dev/null 2>&1").c_str()) == 0) {
        const auto on = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        std::system((control + " -i off >/dev/null 2>&1").c_str());
        const double periods =
            std::chrono::duration<double, std::milli>(Clock::now() - on).count() / kMasterPeriodMs;
        std::system((control + " -d >/dev/null 2>&1").c_str());
        // The dump is the out file with a number after it; its "summary:" line is the instruction
        // count, and each "calls=" line after a "cfn=" of the tick handler counts calls of it.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind(out.filename().string() + ".", 0) != 0)
                continue;
            std::ifstream dump(entry.path());
            double total = -1;
            long long ticks = 0;
            bool tickCall = false;
            for (std::string line; std::getline(dump, line);) {
                if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
                    total = std::max(total, std::atof(line.c_str() + line.find(':') + 1));
                else if (line.rfind("cfn=", 0) == 0)
                    tickCall = line.find(kTickHandler) != std::string::npos;
                else if (line.rfind("calls=", 0) == 0 && tickCall)
                    ticks += std::atoll(line.c_str() + 6);
            }
            if (total < 0)
                continue;
            perTickRun = ticks > 0;
            result = std::max(result, total / (perTickRun ? double(ticks) : periods));
        }
    }
    finish(probe, SIGKILL); // the count is dumped; a program under valgrind may be slow to quit
    return result;
}

// Reads the click probe's "click_target" lines and its "click_ticks" line.
struct ClickTarget {
    int x, y, width, height, contentHeight;
};

long readClickProbe(Probe& probe, std::vector<ClickTarget>& targets)
{
    char line[160];
    while (probe.output && std::fgets(line, sizeof line, probe.output)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "click_target") {
            ClickTarget target{};
            if (words >> target.x >> target.y >> target.width >> target.height >> target.contentHeight)
                targets.push_back(target);
        } else if (word == "click_ticks") {
            long ticks = -1;
            words >> ticks;
            return ticks;
        }
    }
    return -1;
}

// Waits until the rectangle has kept the same pixels for `quiet`, at most 2 s; answers them, empty
// when they never held still.
Image awaitStill(Display* dpy, Window window, int x, int y, int width, int height, Clock::duration quiet)
{
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    Image last = grab(dpy, window, x, y, width, height);
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Image now = grab(dpy, window, x, y, width, height);
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        } else if (Clock::now() - since >= quiet) {
            return last;
        }
    }
    return {};
}

// Clicks the targets by turns through XTest and times each until its pixels change on the server.
// The targets lie apart, so no two clicks make a double click. The pointer goes to the target first
// and the target's pixels are taken once its hover look has been painted and has held for a few
// master periods: what the click is timed to is its own paint, not the hover's. After each painted
// click comes the write and its read-back; before each click a random part of two master periods,
// so that the clicks fall at every phase of the master tick.
bool timeClicks(Display* dpy, const Start& shown, const std::vector<ClickTarget>& targets, int clicks,
                std::mt19937& random, Figure& millis)
{
    if (targets.empty())
        return false;
    std::uniform_real_distribution<double> beyond(0, 2 * kMasterPeriodMs);
    const auto hoverQuiet = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(kHoverQuietPeriods * kMasterPeriodMs));
    for (int i = 0; i < clicks; ++i) {
        const ClickTarget& t = targets[size_t(i) % targets.size()];
        const int strip = shown.attributes.height - t.contentHeight; // the menu strip above the content
        const int y = t.y + strip;
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, shown.window, DefaultRootWindow(dpy), t.x + t.width / 2, y + t.height / 2,
                              &rootX, &rootY, &child);
        XTestFakeMotionEvent(dpy, -1, rootX, rootY, 0);
        XSync(dpy, False);
        if (awaitStill(dpy, shown.window, t.x, y, t.width, t.height, hoverQuiet).empty())
            return false;
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(beyond(random)));
        const Image before = grab(dpy, shown.window, t.x, y, t.width, t.height);
        const auto start = Clock::now();
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XFlush(dpy);
        bool changed = false;
        while (!changed && Clock::now() - start < std::chrono::seconds(2)) {
            changed = grab(dpy, shown.window, t.x, y, t.width, t.height) != before;
            if (!changed)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!changed)
            return false;
        millis.add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(kClickReadBackMs));
    }
    return true;
}

// An error from the X server (a window gone between the look for it and its pixels) fails that
// read alone: the benchmark goes on.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

void BM_ControlPanelFigures(benchmark::State& state)
{
    XSetErrorHandler(ignoreXError);
    const bool full = fullRun();
    const Settings s = settings(full);
    // The benchmark, and the X server it starts, on the second core: the programs it times start
    // on the first.
    const PinnedCore harness(s.cores[1]);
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
    std::vector<std::string> env = folders.environment();
    env.push_back("DISPLAY=" + server.name());
    std::vector<std::string> panelEnv = env;
    panelEnv.push_back("ORVO_DISPLAY_BACKEND=x11");
    // The build before (when compared), then this one.
    std::vector<Build> builds;
    if (const char* before = std::getenv("ORVO_BENCH_BEFORE"); before && *before)
        builds.push_back({Program{before, {"--demo"}, panelEnv, SIGTERM}, {}, {}, 0});
    builds.push_back({Program{ORVO_CONTROLPANEL_PROGRAM, {"--demo"}, panelEnv, SIGTERM}, {}, {}, 0});
    const size_t buildCount = builds.size();
    const Build& current = builds.back();
    // A verdict for each build.
    const auto perBuild = [&](const std::function<Verdict(size_t)>& verdictOf) {
        std::vector<Verdict> verdicts;
        for (size_t b = 0; b < buildCount; ++b)
            verdicts.push_back(verdictOf(b));
        return verdicts;
    };

    for (auto _ : state) {
        parkPointer(dpy);
        // The click probe names the switches to click and the content's height; the difference to
        // the X11 window's height is the menu strip, whose rows the first image must already have.
        Probe probe = launch(ORVO_CLICK_PROBE, {}, env);
        std::vector<ClickTarget> targets;
        const long ticks = readClickProbe(probe, targets);
        finish(probe);

        // First runs find what each window settles on, and the control panel's window size.
        bool shown = true;
        for (Build& build : builds) {
            Probe first = launchOn(s.cores[0], build.panel, build.panel.env);
            shown = shown && awaitSettled(dpy, build.settled, 0, Clock::now(), build.first);
            finish(first, build.panel.endSignal);
            build.stripRows =
                targets.empty() ? 0 : build.first.attributes.height - targets.front().contentHeight;
        }
        if (!shown) {
            state.SkipWithError("the control panel did not show its window");
            break;
        }
        const Program xlib{ORVO_XLIB_PROBE,
                           {"size", std::to_string(current.first.attributes.width) + "x" +
                                        std::to_string(current.first.attributes.height)},
                           env,
                           0};
        Image xlibImage;
        Probe firstXlib = launchOn(s.cores[0], xlib, xlib.env);
        Start xlibShown;
        const bool xlibOk = awaitSettled(dpy, xlibImage, 0, Clock::now(), xlibShown);
        finish(firstXlib, xlib.endSignal);
        if (!xlibOk) {
            state.SkipWithError("the Xlib probe did not show its window");
            break;
        }

        std::vector<StartFigures> starts;
        Rounds startMillis;
        if (!startsByTurns(dpy, xlib, xlibImage, builds, s, starts, startMillis)) {
            state.SkipWithError("a program did not show its window");
            break;
        }

        // Paired idle rounds: this build beside the bare waker, and beside the build before.
        const auto idlers = [](const Program& panel) {
            Program shownPanel{panel.path, panel.args, {"ORVO_DISPLAY_BACKEND=x11"}, panel.endSignal};
            Program hiddenPanel = shownPanel;
            hiddenPanel.args.push_back("--orvo-launch-hidden");
            return std::array<Idler, 2>{Idler{shownPanel, true}, Idler{hiddenPanel, false}};
        };
        const Idler waker{
            Program{ORVO_BARE_WAKE, {std::to_string(s.idleSettle + s.idleSeconds + 60)}, {}, SIGTERM}, false};
        PairedIdle overBare, overBefore;
        if (!pairedIdle(idlers(current.panel), {waker, waker}, s, overBare) ||
            (buildCount > 1 &&
             !pairedIdle(idlers(current.panel), idlers(builds.front().panel), s, overBefore))) {
            state.SkipWithError("an idling program did not come up");
            break;
        }

        // Clicks at random phases of the master tick, on this build.
        Figure clickMillis;
        std::mt19937 random(s.seed);
        Probe clicked = launchOn(s.cores[0], current.panel, current.panel.env);
        Image reference = current.settled;
        Start clickedShown;
        const bool clicksPainted = awaitSettled(dpy, reference, 0, Clock::now(), clickedShown) &&
                                   timeClicks(dpy, clickedShown, targets, s.clicks, random, clickMillis);
        finish(clicked, current.panel.endSignal);
        parkPointer(dpy);
        if (!clicksPainted) {
            state.SkipWithError("a click was not painted");
            break;
        }

        // Instructions per tick under callgrind, ours (window shown) beside the bare waker's per wake.
        double ourInstructions = -1, bareInstructions = -1;
        bool perTickRun = false, bareTicks = false;
        if (full) {
            ourInstructions = instructionsPerTick(
                folders.root(), current.panel.path, current.panel.args, current.panel.env,
                [&] {
                    XWindowAttributes found{};
                    return shownWindow(dpy, found) != 0;
                },
                4, s.cores[0], perTickRun);
            bareInstructions = instructionsPerTick(
                folders.root(), ORVO_BARE_WAKE, {"30"}, {}, [] { return true; }, 4, s.cores[0], bareTicks);
        }

        // The figures of each build, side by side when there are two.
        std::vector<Figure> startMs, startRatio, imagesBefore, rss, pss;
        for (size_t b = 0; b < buildCount; ++b) {
            const StartFigures& start = starts[1 + b];
            startMs.push_back(start.millis);
            startRatio.push_back(ratioOf(startMillis, 1 + b, 0));
            imagesBefore.push_back(start.imagesBefore);
            rss.push_back(start.rss);
            pss.push_back(start.pss);
        }
        std::printf(
            "\nControl panel figures (%s run on cores %d and %d; idle in %d paired rounds of %g s):\n",
            full ? "full" : "short", s.cores[0], s.cores[1], s.idleRounds, s.idleSeconds);
        std::printf("  each figure: median (95 %% interval, bootstrap)%s\n",
                    buildCount > 1 ? "; start and memory of each build, idle paired" : "");
        if (s.cores[0] == s.cores[1])
            std::printf("  only one core to run on: the paired programs share it\n");
        if (buildCount > 1) {
            std::printf("  before: %s\n  after:  %s\n", builds.front().panel.path.c_str(),
                        current.panel.path.c_str());
            std::printf("  %-28s %-32s %-32s %s\n", "", "before: median (interval)",
                        "after: median (interval)", "after/before");
        }
        report(state, "start_ms", startMs);
        report(state, "start_ratio", startRatio);
        samplesOf("start_ratio", startRatio.back());
        report(state, "images_before_settled", imagesBefore);
        report(state, "rss_mib", rss);
        for (size_t b = 0; b < buildCount; ++b)
            std::printf("  %-34s %10.3f  highest of %zu starts%s\n", "rss_mib", rss[b].most(),
                        rss[b].samples.size(),
                        buildCount == 1 ? ""
                        : b             ? " (after)"
                                        : " (before)");
        report(state, "pss_mib", pss);
        for (size_t b = 0; b < buildCount; ++b)
            std::printf("  %-34s %d of %zu starts%s\n", "strip_in_first_image", starts[1 + b].stripFirst,
                        starts[1 + b].millis.samples.size(),
                        buildCount == 1 ? ""
                        : b             ? " (after)"
                                        : " (before)");
        state.counters["strip_in_first_image"] = starts.back().stripFirst;
        report(state, "start_ms_xlib", {starts[0].millis});
        report(state, "rss_mib_xlib", {starts[0].rss});
        // Idle, paired: this build beside the bare waker, then beside the build before.
        report(state, "idle_cpu_ms_per_min_shown", {overBare.shown[0]});
        report(state, "idle_cpu_ms_per_min_hidden", {overBare.hidden[0]});
        report(state, "idle_cpu_ms_per_min_bare", {overBare.shown[1]});
        report(state, "idle_ratio_shown", {overBare.ratioShown});
        report(state, "idle_ratio_hidden", {overBare.ratioHidden});
        samplesOf("idle_ratio_shown", overBare.ratioShown);
        samplesOf("idle_ratio_hidden", overBare.ratioHidden);
        const Figure excessShown = excessPerWake(overBare.shown),
                     excessHidden = excessPerWake(overBare.hidden);
        report(state, "idle_us_per_wake_over_bare_shown", {excessShown});
        report(state, "idle_us_per_wake_over_bare_hidden", {excessHidden});
        samplesOf("idle_us_per_wake_over_bare_shown", excessShown);
        samplesOf("idle_us_per_wake_over_bare_hidden", excessHidden);
        Figure excessBoth = excessShown;
        excessBoth.samples.insert(excessBoth.samples.end(), excessHidden.samples.begin(),
                                  excessHidden.samples.end());
        // No goal on the CPU time a tick costs beyond a wake of the waker: the same build read 31.2
        // (28.8 to 33.3) us on one day, 36.9 (34.2 to 37.7) and 41.5 (39.8 to 43.4) on another, as
        // the machine moved the waker's own cost from 37 to 84 ms a minute, while 7 us spun in every
        // tick (a tenth of the idle cost) read 37.5: no fixed limit passes the build and fails that
        // tenth. A regression shows in the goal paired with the build before (--compare).
        report(state, "idle_us_per_wake_over_bare", {excessBoth});
        if (buildCount > 1) {
            report(state, "idle_cpu_ms_per_min_shown_before", {overBefore.shown[1]});
            report(state, "idle_cpu_ms_per_min_hidden_before", {overBefore.hidden[1]});
            report(state, "idle_shown_after_over_before", {overBefore.ratioShown});
            report(state, "idle_hidden_after_over_before", {overBefore.ratioHidden});
            samplesOf("idle_shown_after_over_before", overBefore.ratioShown);
            samplesOf("idle_hidden_after_over_before", overBefore.ratioHidden);
        }
        report(state, "click_ms", {clickMillis});
        state.counters["click_ms_fastest"] = clickMillis.least();
        state.counters["click_ms_95"] = clickMillis.percentile(0.95);
        state.counters["click_ms_worst"] = clickMillis.most();
        state.counters["click_ticks"] = double(ticks);
        state.counters["instructions_per_tick"] = ourInstructions;
        state.counters["instructions_per_wake_bare"] = bareInstructions;
        std::printf("  %-34s %10.3f  fastest, %.3f at 95 %%, %.3f worst\n", "click_ms", clickMillis.least(),
                    clickMillis.percentile(0.95), clickMillis.most());
        std::printf("  %-34s the hover held for %.0f ms, then a random pause of up to %.0f ms (seed %u)\n",
                    "click_pause", kHoverQuietPeriods * kMasterPeriodMs, 2 * kMasterPeriodMs, s.seed);
        std::printf("  %-34s %d (headless, virtual clock)\n", "click_ticks", int(ticks));
        if (ourInstructions < 0)
            std::printf("  %-34s not measured: %s\n", "instructions_per_tick",
                        full ? "no valgrind and callgrind_control here, or the count failed"
                             : "full run only");
        else
            std::printf("  %-34s %10.0f  (%s; bare program per wake: %.0f; no goal)\n",
                        "instructions_per_tick", ourInstructions,
                        perTickRun ? "per tick run" : "per wall-clock period", bareInstructions);
        std::printf("  goals on a figure's interval are met only when all of it lies within the limit\n");
        goal("the first image of the window has the menu strip", perBuild([&](size_t b) {
                 return verdict(starts[1 + b].stripFirst == int(starts[1 + b].millis.samples.size()) &&
                                builds[b].stripRows > 0);
             }));
        goal("at most two images before the settled one",
             perBuild([&](size_t b) { return verdict(imagesBefore[b].most() <= 2); }));
        goal("resident memory 5 s after the map under 16 MiB at every start",
             perBuild([&](size_t b) { return verdict(!rss[b].samples.empty() && rss[b].most() < 16); }));
        goal("no ICU mapped", perBuild([&](size_t b) { return verdict(!starts[1 + b].icu); }));
        if (buildCount > 1) {
            goal("idle, window shown, within 10 % of the build before (interval)",
                 {verdict(overBefore.ratioShown.interval().high <= 1.1)});
            goal("idle, window hidden, within 10 % of the build before (interval)",
                 {verdict(overBefore.ratioHidden.interval().high <= 1.1)});
        }
        goal("fastest click within 5 ms (the work a click adds)", {verdict(clickMillis.least() <= 5)});
        goal("95 % of the clicks within one master period plus 5 ms",
             {verdict(clickMillis.percentile(0.95) <= kMasterPeriodMs + 5)});
        goal("a click painted by the next master tick (headless)",
             {ticks < 0 ? notMeasured("the click probe gave no count") : verdict(ticks <= 1)});
        std::fflush(stdout);
    }
}
BENCHMARK(BM_ControlPanelFigures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
#endif
