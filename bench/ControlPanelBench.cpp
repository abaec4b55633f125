// The control panel's figures, each beside a baseline measured in the same run, on an Xvfb of the
// benchmark's own with private home and XDG folders. Each figure is the median of several samples,
// printed with its spread (lowest and highest), and each goal is reported as met or missed. Programs
// compared with each other run by turns, one at a time, the order turned by one each round:
//   - start: from starting the program (the demo on the simulated interface, on X11) until its
//     whole window, menu strip included, shows the pixels it settles on (taken from a first run),
//     beside the minimal Xlib program (probes/XlibWindowProbe.cpp) showing a window of the same
//     size; with it whether the first image of the mapped window already had the strip's pixels and
//     how many different images the window showed before it settled. Both programs are watched from
//     outside through a connection of the benchmark's. Goal: at most 3 times the minimal program,
//     the strip in the first image, at most two images before the settled one;
//   - memory: the resident and proportional set size 5 s after the map, and whether ICU is mapped.
//     Goal: under 16 MiB resident, no ICU;
//   - idle: the CPU time per minute of the program idling alone, window shown (polling the
//     simulated interface every 0.8 s) and hidden (started as from the login item), in windows
//     taken by turns with a bare program waking every 40 ms (mirra/tests/idle/BareWake.cpp); each
//     window is a fresh start, counted from a while after the window settled, and is set beside the
//     bare program's window of the same round. Goal: at most 1.6 times the bare program; with
//     valgrind on the machine also the instructions per master tick (callgrind over a few seconds
//     of idling, beside the bare program's per wake). Goal: under 3,000;
//   - click: through XTest on the benchmark's Xvfb, the wall-clock time from a click on a Direct Thru
//     switch until its pixels change on the X server, over many clicks, each after a random pause
//     (seeded) of up to two master periods beyond the write's read-back, so that the clicks fall at
//     every phase of the master tick. Goal: the worst within one master period (40 ms) plus 5 ms;
//     and the master ticks the same click takes on the headless display
//     (probes/ControlPanelClickProbe.cpp, on a virtual clock): the next tick.
// ORVO_BENCH_BEFORE=<program> (scripts/bench.sh --compare) takes the start, memory and idle figures
// of that program too, an earlier build's, by turns with this build's, and prints them side by side
// with after/before. Goal: idle within 10 % of the build before. The clicks and the instruction
// counts are this build's only.
// ORVO_BENCH_FULL=1 (scripts/bench.sh) takes the full samples, the idle figures from 6 windows of
// 10 s each (ORVO_BENCH_IDLE_WINDOWS and ORVO_BENCH_IDLE_SECONDS change them, e.g. for a dry run);
// without it a short run checks that everything runs. ORVO_BENCH_SEED seeds the clicks' pauses.
#include "ProbeProcess.h"

#include <OrvoTesting/XvfbServer.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
// The pause after a painted click before the next one, for the write's read-back; a random pause
// of up to two master periods follows it.
constexpr int kClickReadBackMs = 60;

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
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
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

// A figure's samples: the median and the spread.
struct Figure {
    std::vector<double> samples;
    void add(double value) { samples.push_back(value); }
    double mid() const { return median(samples); }
    double low() const { return samples.empty() ? 0 : *std::min_element(samples.begin(), samples.end()); }
    double high() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
};

// Prints a figure with one column for each build (the build before, then this one) and after/before
// side by side, and sets the benchmark's counters: `name` for this build, `name`_before for the other.
void report(benchmark::State& state, const std::string& name, const std::vector<Figure>& perBuild)
{
    const Figure& after = perBuild.back();
    state.counters[name] = after.mid();
    if (perBuild.size() == 1) {
        std::printf("  %-34s %10.2f  (%.2f .. %.2f, %zu samples)\n", name.c_str(), after.mid(), after.low(),
                    after.high(), after.samples.size());
        return;
    }
    const Figure& before = perBuild.front();
    state.counters[name + "_before"] = before.mid();
    std::printf("  %-28s", name.c_str());
    for (const Figure* figure : {&before, &after})
        std::printf(" %9.2f (%8.2f .. %8.2f)", figure->mid(), figure->low(), figure->high());
    std::printf(" %7.3f  (%zu samples)\n", after.mid() / std::max(before.mid(), 1e-9), after.samples.size());
}

// Prints a goal with its verdict for each build ("before met, after MISSED" side by side).
void goal(const std::string& text, const std::vector<bool>& met)
{
    std::string verdicts;
    for (size_t i = 0; i < met.size(); ++i) {
        if (met.size() > 1)
            verdicts += i ? ", after " : "before ";
        verdicts += met[i] ? "met" : "MISSED";
    }
    std::printf("  goal %-64s %s\n", text.c_str(), verdicts.c_str());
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
    std::filesystem::path root() const { return m_root; }
    bool valid() const { return !m_root.empty(); }

private:
    std::filesystem::path m_root;
};

// How many samples the run takes.
struct Settings {
    int starts = 2;       // of each program
    int memoryStarts = 1; // of those, the first ones, whose memory is read 5 s after the map
    int clicks = 6;
    int idleWindows = 1; // of each idling program
    double idleSeconds = 0.5;
    double idleSettle = 0.5; // from a start (its window settled) to its idle window
    unsigned seed = 1;       // of the clicks' pauses
};

// A positive number from the environment, `fallback` when it is not set or not one.
double positiveFromEnvironment(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    char* end = nullptr;
    const double value = text ? std::strtod(text, &end) : 0;
    return text && *text && !*end && value > 0 ? value : fallback;
}

Settings settings(bool full)
{
    Settings s;
    if (full) {
        s.starts = 7;
        s.memoryStarts = 3;
        s.clicks = 60;
        s.idleWindows = 6;
        s.idleSeconds = 10;
        s.idleSettle = 2;
    }
    s.idleWindows = int(positiveFromEnvironment("ORVO_BENCH_IDLE_WINDOWS", s.idleWindows));
    s.idleSeconds = positiveFromEnvironment("ORVO_BENCH_IDLE_SECONDS", s.idleSeconds);
    s.seed = unsigned(positiveFromEnvironment("ORVO_BENCH_SEED", s.seed));
    return s;
}

// Samples taken by turns: a row for each round, a column for each program.
using Rounds = std::vector<std::vector<double>>;

Figure column(const Rounds& rounds, size_t i)
{
    Figure figure;
    for (const auto& row : rounds)
        figure.add(row[i]);
    return figure;
}

// Column `i` over column `base`, round by round.
Figure ratioOf(const Rounds& rounds, size_t i, size_t base)
{
    Figure figure;
    for (const auto& row : rounds)
        figure.add(row[i] / std::max(row[base], 1e-9));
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
            Probe run = launch(program.path.c_str(), program.args, program.env, false);
            Start shown;
            if (run.pid <= 0 || !awaitSettled(dpy, i ? builds[i - 1].settled : xlibImage,
                                              i ? builds[i - 1].stripRows : 0, start, shown)) {
                finish(run, program.endSignal);
                return false;
            }
            StartFigures& figure = figures[i];
            if (round < s.memoryStarts) { // 5 s after the map: the settled time is within a few ms of it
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

// A program to idle, and what its window settles on (null when it shows none).
struct Idler {
    Program program;
    const Image* settled;
};

// The CPU time per minute of a fresh start of `idler` over `seconds`, counted from `settle` seconds
// after it came up; -1 when it did not come up or its time could not be read.
double idleWindow(Display* dpy, const Idler& idler, double settle, double seconds)
{
    Probe probe = launch(idler.program.path.c_str(), idler.program.args, idler.program.env, false);
    Image reference = idler.settled ? *idler.settled : Image{};
    Start shown;
    double perMinute = -1;
    if (probe.pid > 0 && (!idler.settled || awaitSettled(dpy, reference, 0, Clock::now(), shown))) {
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        const long long before = cpuNanos(probe.pid);
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const long long after = cpuNanos(probe.pid);
        const double minutes = std::chrono::duration<double>(Clock::now() - from).count() / 60;
        if (before >= 0 && after >= 0)
            perMinute = double(after - before) / 1e6 / minutes;
    }
    finish(probe, idler.program.endSignal);
    return perMinute;
}

// Idle windows by turns: in each round every idler runs one window alone, a row of their CPU
// times per minute.
bool idleByTurns(Display* dpy, const std::vector<Idler>& idlers, const Settings& s, Rounds& rounds)
{
    for (int round = 0; round < s.idleWindows; ++round) {
        std::vector<double> row(idlers.size());
        for (size_t k = 0; k < idlers.size(); ++k) {
            const size_t i = turn(round, k, idlers.size());
            row[i] = idleWindow(dpy, idlers[i], s.idleSettle, s.idleSeconds);
            if (row[i] < 0)
                return false;
        }
        rounds.push_back(row);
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
// The master timer's handler, which runs once a tick: its calls in a callgrind dump count the ticks
// a program ran (under valgrind a program runs a few ticks fewer than the wall clock's periods).
constexpr const char* kTickHandler = "Orvo::Mirra::(anonymous namespace)::onTimer(";

// Instructions per tick of a program idling under callgrind, counted over `seconds` once `ready`
// holds: per tick run when the dump shows the master timer's handler, else per master period of
// the wall clock (`perTickRun` says which); -1 when valgrind is missing or the count failed.
double instructionsPerTick(const std::filesystem::path& folder, const std::string& program,
                           const std::vector<std::string>& args, const std::vector<std::string>& env,
                           const std::function<bool()>& ready, double seconds, bool& perTickRun)
{
    perTickRun = false;
    if (std::system("command -v valgrind >/dev/null 2>&1 && command -v callgrind_control >/dev/null 2>&1") !=
        0)
        return -1;
    const std::filesystem::path out = folder / ("callgrind." + std::to_string(std::rand()));
    std::vector<std::string> valgrindArgs{"--tool=callgrind", "--instr-atstart=no", "--compress-strings=no",
                                          "--callgrind-out-file=" + out.string(), program};
    valgrindArgs.insert(valgrindArgs.end(), args.begin(), args.end());
    Probe probe = launch("/usr/bin/valgrind", valgrindArgs, env, false);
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

// Clicks the targets by turns through XTest and times each until its pixels change on the server.
// The targets lie apart, so no two clicks make a double click. After each painted click comes the
// write and its read-back, then a random part of two master periods: the clicks fall at every phase
// of the master tick.
bool timeClicks(Display* dpy, const Start& shown, const std::vector<ClickTarget>& targets, int clicks,
                std::mt19937& random, Figure& millis)
{
    if (targets.empty())
        return false;
    std::uniform_real_distribution<double> beyond(0, 2 * kMasterPeriodMs);
    for (int i = 0; i < clicks; ++i) {
        const ClickTarget& t = targets[size_t(i) % targets.size()];
        const int strip = shown.attributes.height - t.contentHeight; // the menu strip above the content
        const int y = t.y + strip;
        const Image before = grab(dpy, shown.window, t.x, y, t.width, t.height);
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, shown.window, DefaultRootWindow(dpy), t.x + t.width / 2, y + t.height / 2,
                              &rootX, &rootY, &child);
        XTestFakeMotionEvent(dpy, -1, rootX, rootY, 0);
        XSync(dpy, False);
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
        std::this_thread::sleep_for(
            std::chrono::duration<double, std::milli>(kClickReadBackMs + beyond(random)));
    }
    return true;
}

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
    const bool full = fullRun();
    const Settings s = settings(full);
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
    const auto perBuild = [&](const std::function<bool(size_t)>& met) {
        std::vector<bool> verdicts;
        for (size_t b = 0; b < buildCount; ++b)
            verdicts.push_back(met(b));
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
            Probe first = launch(build.panel.path.c_str(), build.panel.args, build.panel.env, false);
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
        Probe firstXlib = launch(xlib.path.c_str(), xlib.args, xlib.env, false);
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

        // Idle windows by turns: the bare waker (column 0), then each build shown (1 + 2b) and
        // hidden (2 + 2b).
        const Program waker{ORVO_BARE_WAKE, {std::to_string(s.idleSettle + s.idleSeconds + 5)}, {}, SIGTERM};
        std::vector<Idler> idlers{{waker, nullptr}};
        for (const Build& build : builds) {
            Program hidden = build.panel;
            hidden.args.push_back("--orvo-launch-hidden");
            idlers.push_back({build.panel, &build.settled});
            idlers.push_back({hidden, nullptr});
        }
        Rounds idle;
        if (!idleByTurns(dpy, idlers, s, idle)) {
            state.SkipWithError("an idling program did not come up");
            break;
        }

        // Clicks at random phases of the master tick, on this build.
        Figure clickMillis;
        std::mt19937 random(s.seed);
        Probe clicked = launch(current.panel.path.c_str(), current.panel.args, current.panel.env, false);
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
                4, perTickRun);
            bareInstructions = instructionsPerTick(
                folders.root(), ORVO_BARE_WAKE, {"30"}, {}, [] { return true; }, 4, bareTicks);
        }

        // The figures of each build, side by side when there are two.
        std::vector<Figure> startMs, startRatio, imagesBefore, rss, pss, idleShown, idleHidden, ratioShown,
            ratioHidden;
        for (size_t b = 0; b < buildCount; ++b) {
            const StartFigures& start = starts[1 + b];
            startMs.push_back(start.millis);
            startRatio.push_back(ratioOf(startMillis, 1 + b, 0));
            imagesBefore.push_back(start.imagesBefore);
            rss.push_back(start.rss);
            pss.push_back(start.pss);
            idleShown.push_back(column(idle, 1 + 2 * b));
            idleHidden.push_back(column(idle, 2 + 2 * b));
            ratioShown.push_back(ratioOf(idle, 1 + 2 * b, 0));
            ratioHidden.push_back(ratioOf(idle, 2 + 2 * b, 0));
        }
        const double idleSeconds = s.idleSeconds * s.idleWindows;
        std::printf("\nControl panel figures (%s run; idle over %g s a figure in %d windows):\n",
                    full ? "full" : "short", idleSeconds, s.idleWindows);
        if (buildCount > 1) {
            std::printf("  before: %s\n  after:  %s\n", builds.front().panel.path.c_str(),
                        current.panel.path.c_str());
            std::printf("  %-28s %-32s %-32s %s\n", "", "before: median (low .. high)",
                        "after: median (low .. high)", "after/before");
        }
        report(state, "start_ms", startMs);
        report(state, "start_ratio", startRatio);
        report(state, "images_before_settled", imagesBefore);
        report(state, "rss_mib", rss);
        report(state, "pss_mib", pss);
        report(state, "idle_cpu_ms_per_min_shown", idleShown);
        report(state, "idle_cpu_ms_per_min_hidden", idleHidden);
        report(state, "idle_ratio_shown", ratioShown);
        report(state, "idle_ratio_hidden", ratioHidden);
        for (size_t b = 0; b < buildCount; ++b)
            std::printf("  %-34s %d of %zu starts%s\n", "strip_in_first_image", starts[1 + b].stripFirst,
                        starts[1 + b].millis.samples.size(),
                        buildCount == 1 ? ""
                        : b             ? " (after)"
                                        : " (before)");
        state.counters["strip_in_first_image"] = starts.back().stripFirst;
        // The baselines, and the builds' idle window by window.
        report(state, "start_ms_xlib", {starts[0].millis});
        report(state, "rss_mib_xlib", {starts[0].rss});
        report(state, "idle_cpu_ms_per_min_bare", {column(idle, 0)});
        Figure shownAfterBefore, hiddenAfterBefore;
        if (buildCount > 1) {
            shownAfterBefore = ratioOf(idle, 3, 1);
            hiddenAfterBefore = ratioOf(idle, 4, 2);
            report(state, "idle_shown_after_over_before", {shownAfterBefore});
            report(state, "idle_hidden_after_over_before", {hiddenAfterBefore});
        }
        report(state, "click_ms", {clickMillis});
        state.counters["click_ms_worst"] = clickMillis.high();
        state.counters["click_ticks"] = double(ticks);
        state.counters["instructions_per_tick"] = ourInstructions;
        state.counters["instructions_per_wake_bare"] = bareInstructions;
        std::printf("  %-34s after %d ms and a random pause of up to %.0f ms (seed %u)\n", "click_pause",
                    kClickReadBackMs, 2 * kMasterPeriodMs, s.seed);
        std::printf("  %-34s %d (headless, virtual clock)\n", "click_ticks", int(ticks));
        if (ourInstructions < 0)
            std::printf("  %-34s not measured%s\n", "instructions_per_tick",
                        full ? " (no valgrind here)" : " (full run only)");
        else
            std::printf("  %-34s %10.0f  (%s; bare program per wake: %.0f)\n", "instructions_per_tick",
                        ourInstructions, perTickRun ? "per tick run" : "per wall-clock period",
                        bareInstructions);
        goal("start to settled pixels at most 3x the minimal Xlib window",
             perBuild([&](size_t b) { return startRatio[b].mid() <= 3; }));
        goal("the first image of the window has the menu strip", perBuild([&](size_t b) {
                 return starts[1 + b].stripFirst == int(starts[1 + b].millis.samples.size()) &&
                        builds[b].stripRows > 0;
             }));
        goal("at most two images before the settled one",
             perBuild([&](size_t b) { return imagesBefore[b].high() <= 2; }));
        goal("resident memory 5 s after the map under 16 MiB",
             perBuild([&](size_t b) { return rss[b].mid() < 16; }));
        goal("no ICU mapped", perBuild([&](size_t b) { return !starts[1 + b].icu; }));
        goal("idle, window shown, at most 1.6x the bare 40 ms waker",
             perBuild([&](size_t b) { return ratioShown[b].mid() <= 1.6; }));
        goal("idle, window hidden, at most 1.6x the bare 40 ms waker",
             perBuild([&](size_t b) { return ratioHidden[b].mid() <= 1.6; }));
        if (buildCount > 1) {
            goal("idle, window shown, within 10 % of the build before", {shownAfterBefore.mid() <= 1.1});
            goal("idle, window hidden, within 10 % of the build before", {hiddenAfterBefore.mid() <= 1.1});
        }
        if (ourInstructions >= 0)
            goal("an idle tick under 3,000 instructions", {ourInstructions < 3000});
        goal("worst click within one master period plus 5 ms", {clickMillis.high() <= kMasterPeriodMs + 5});
        goal("a click painted by the next master tick (headless)", {ticks >= 0 && ticks <= 1});
        std::fflush(stdout);
    }
}
BENCHMARK(BM_ControlPanelFigures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
#endif
