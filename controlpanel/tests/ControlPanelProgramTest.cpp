// The control panel as a process: the built program started on the simulated interface without a
// screen or on an X server of its own, ended as a desktop session ends it.
#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/OtherRunningCopy.h>
#include <OrvoTesting/SilentDisplay.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <OrvoTesting/XvfbServer.h>

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <OrvoTesting/X11WindowQueries.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orvo_test::ChildProgram;

class ControlPanelProgramTest : public orvo_test::TemporaryFolderTest {
protected:
    // The program's environment: its own folders below the test's, the headless display.
    ChildProgram::Environment environment() const
    {
        ChildProgram::Environment environment = ChildProgram::privateFolders(m_root.string());
        environment.emplace_back("ORVO_DISPLAY_BACKEND", "headless");
        return environment;
    }
    // The running-application lock of `program`, its folders below `root`.
    static std::filesystem::path lockOf(const ChildProgram& program, const std::filesystem::path& root)
    {
        return root / "run/orvo/running" /
               ("com.orvo.kessa.controlpanel." + std::to_string(program.pid()) + ".lock");
    }
    // Waits until the program runs: its start is over (it holds its running-application lock) and
    // its run loop idles, so that a termination signal quits it; false when it did not within 20 s
    // or ended before.
    static bool waitUntilRunning(ChildProgram& program) { return program.waitUntilIdle(20s); }
    // Starts the demo with its folders below `root` (as environment() puts them below the test's),
    // its output in root/log.txt.
    static std::unique_ptr<ChildProgram> startDemoBelow(const std::filesystem::path& root)
    {
        std::filesystem::create_directories(root / "run");
        ChildProgram::Environment environment = ChildProgram::privateFolders(root.string());
        environment.emplace_back("ORVO_DISPLAY_BACKEND", "headless");
        return std::make_unique<ChildProgram>(CONTROLPANEL_PROGRAM, std::vector<std::string>{"--demo"},
                                              environment, (root / "log.txt").string());
    }
    // The files a program with its folders below `root` wrote in its state and preferences' folders,
    // one a line.
    static std::string filesWritten(const std::filesystem::path& root)
    {
        std::string files;
        for (const char* folder : {"state", "config"})
            if (std::filesystem::exists(root / folder))
                for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder))
                    if (!entry.is_directory())
                        files += entry.path().string() + "\n";
        return files;
    }
    // What a program that should have quit cleanly did instead.
    static std::string howItEnded(const std::optional<int>& status)
    {
        if (!status)
            return "still running";
        if (WIFSIGNALED(*status))
            return "ended by signal " + std::to_string(WTERMSIG(*status));
        return "exited with " + std::to_string(WEXITSTATUS(*status));
    }
    // Expects the program to end at once by `sig`'s default action (within a few seconds, for a
    // loaded machine), having written nothing in its folders below `root`.
    static void expectEndedBy(ChildProgram& program, int sig, const std::filesystem::path& root)
    {
        const std::optional<int> status = program.wait(5s);
        EXPECT_EQ(howItEnded(status), "ended by signal " + std::to_string(sig)) << program.log();
        EXPECT_EQ(filesWritten(root), "");
    }
};

TEST_F(ControlPanelProgramTest, TerminationSignalsQuitCleanly)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::filesystem::create_directories(m_root / "run");
        ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "log.txt").string());
        std::filesystem::remove_all(m_root / "state");
        ASSERT_TRUE(waitUntilRunning(program)) << program.log();
        program.signal(sig);
        EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << "signal " << sig << "\n"
                                                                    << program.log();
        // The demo keeps its interface's flash memory when it quits.
        EXPECT_TRUE(std::filesystem::exists(m_root / "state/orvo-kessa-control-panel/flash"))
            << "signal " << sig;
        // The layout's notes on the shipped skin are not the user's business.
        EXPECT_EQ(program.log().find("Layout contradiction"), std::string::npos) << program.log();
    }
}

// Two different signals back to back, as `kill -USR1 $p; kill -TERM $p` or a service manager's
// stop (SIGTERM, then SIGHUP) sends them: whichever lands while the other is handled, the program
// quits cleanly. Each pair is sent to several programs side by side, each in folders of its own.
TEST_F(ControlPanelProgramTest, TwoSignalsBackToBackQuitCleanly)
{
    const std::pair<int, int> pairs[] = {
        {SIGUSR1, SIGTERM}, {SIGTERM, SIGHUP}, {SIGHUP, SIGINT}, {SIGUSR1, SIGHUP}, {SIGINT, SIGTERM},
    };
    constexpr size_t kStartsOfEach = 4;
    std::vector<std::pair<int, int>> sent;
    std::vector<std::unique_ptr<ChildProgram>> programs;
    for (size_t start = 0; start < kStartsOfEach; ++start)
        for (const auto& pair : pairs) {
            programs.push_back(startDemoBelow(m_root / std::to_string(programs.size())));
            sent.push_back(pair);
        }
    for (size_t i = 0; i < programs.size(); ++i) {
        ASSERT_TRUE(waitUntilRunning(*programs[i])) << programs[i]->log();
        programs[i]->signal(sent[i].first);
        programs[i]->signal(sent[i].second);
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE("signal " + std::to_string(sent[i].first) + " then " + std::to_string(sent[i].second));
        const std::optional<int> status = programs[i]->wait(20s);
        EXPECT_TRUE(ChildProgram::exitedWith(status, 0)) << howItEnded(status) << "\n" << programs[i]->log();
        EXPECT_TRUE(
            std::filesystem::exists(m_root / std::to_string(i) / "state/orvo-kessa-control-panel/flash"));
    }
}

// 100,000 SIGUSR1 as fast as they can be sent, then SIGTERM: the storm neither freezes the program
// nor keeps the SIGTERM from quitting it.
TEST_F(ControlPanelProgramTest, AStormOfSigUsr1ThenSigTermQuitsCleanly)
{
    std::unique_ptr<ChildProgram> program = startDemoBelow(m_root);
    ASSERT_TRUE(waitUntilRunning(*program)) << program->log();
    for (int i = 0; i < 100000; ++i)
        program->signal(SIGUSR1);
    program->signal(SIGTERM);
    const std::optional<int> status = program->wait(60s);
    EXPECT_TRUE(ChildProgram::exitedWith(status, 0)) << howItEnded(status) << "\n" << program->log();
    EXPECT_TRUE(std::filesystem::exists(m_root / "state/orvo-kessa-control-panel/flash"));
}

// A signal 0 to 20 ms into the program's own start, while it is still starting: a SIGUSR1 (the
// README invites it) is taken once the program runs, and neither ends the program nor keeps a
// later SIGTERM from quitting it; a SIGTERM ends it at once, by the signal, having written nothing
// (or quits it cleanly where its start was over already). The program's own start begins when the
// dynamic loader has loaded its libraries, as its first memory from the heap shows; a signal while
// the loader still runs meets the system's default, as in any program. Each delay twice with
// SIGUSR1 and once with SIGTERM, a few programs side by side.
TEST_F(ControlPanelProgramTest, ASignalRightAfterTheStartIsTakenOrEndsIt)
{
    // Whether process `pid` has a heap yet.
    auto hasHeap = [](pid_t pid) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0)
                return true;
        return false;
    };
    constexpr int kStarts = 63, kSideBySide = 7;
    for (int first = 0; first < kStarts; first += kSideBySide) {
        std::vector<std::unique_ptr<ChildProgram>> programs;
        std::vector<std::pair<int, int>> sent; // the signal, its delay in ms
        for (int i = first; i < first + kSideBySide; ++i) {
            const std::filesystem::path root = m_root / std::to_string(i);
            programs.push_back(startDemoBelow(root));
            ChildProgram& program = *programs.back();
            const auto end = std::chrono::steady_clock::now() + 20s;
            while (!hasHeap(program.pid()) && !program.wait(0ms) &&
                   !std::filesystem::exists(lockOf(program, root)) &&
                   std::chrono::steady_clock::now() < end) {
            }
            if (!hasHeap(program.pid()) && program.running())
                GTEST_SKIP() << "the program takes no memory from the heap (a sanitizer's allocator): "
                                "the end of its dynamic loader cannot be told";
            sent.emplace_back(i < 42 ? SIGUSR1 : SIGTERM, i % 21);
            std::this_thread::sleep_for(std::chrono::milliseconds(sent.back().second));
            program.signal(sent.back().first);
        }
        for (size_t i = 0; i < programs.size(); ++i) {
            SCOPED_TRACE("signal " + std::to_string(sent[i].first) + " " + std::to_string(sent[i].second) +
                         " ms into the start");
            const std::filesystem::path root = m_root / std::to_string(first + static_cast<int>(i));
            if (sent[i].first == SIGUSR1) {
                EXPECT_TRUE(waitUntilRunning(*programs[i])) << howItEnded(programs[i]->wait(0ms));
                programs[i]->signal(SIGTERM);
            }
            const std::optional<int> status = programs[i]->wait(20s);
            if (sent[i].first == SIGTERM && status && WIFSIGNALED(*status)) {
                EXPECT_EQ(WTERMSIG(*status), SIGTERM);
                EXPECT_EQ(filesWritten(root), "");
            } else {
                EXPECT_TRUE(ChildProgram::exitedWith(status, 0)) << howItEnded(status) << "\n"
                                                                 << programs[i]->log();
            }
        }
    }
}

// A start that waits for the lock the running copies are counted under (another process holds
// it and is stuck) ends at once on a termination signal, by the signal, having written nothing.
TEST_F(ControlPanelProgramTest, AQuitSignalEndsAStartWaitingForTheCopiesLock)
{
    const std::filesystem::path locks = m_root / "run/orvo/running";
    std::filesystem::create_directories(locks);
    for (const std::filesystem::path& folder : {m_root / "run/orvo", locks})
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const int guard =
        ::open((locks / "com.orvo.kessa.controlpanel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(guard, 0);
    ASSERT_EQ(::flock(guard, LOCK_EX), 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "log.txt").string());
        EXPECT_TRUE(program.waitUntilInSystemCall({SYS_flock}, 20s))
            << "not waiting for the lock: " << howItEnded(program.wait(0ms)) << "\n"
            << program.log();
        program.signal(sig);
        expectEndedBy(program, sig, m_root);
    }
    ::close(guard);
}

// Likewise a start that waits for a display that took its connection and never answers, as a
// stopped X server does.
TEST_F(ControlPanelProgramTest, AQuitSignalEndsAStartWaitingForTheDisplay)
{
    orvo_test::SilentDisplay display;
    ASSERT_TRUE(display.running()) << "no free display number";
    std::filesystem::create_directories(m_root / "run");
    ChildProgram::Environment onX = environment();
    onX.emplace_back("ORVO_DISPLAY_BACKEND", "x11");
    onX.emplace_back("DISPLAY", display.name());
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, onX, (m_root / "log.txt").string());
        EXPECT_TRUE(display.awaitClient(20s)) << "no connection: " << howItEnded(program.wait(0ms)) << "\n"
                                              << program.log();
        program.signal(sig);
        expectEndedBy(program, sig, m_root);
    }
}

// Started with SIGHUP ignored (under nohup) or SIGINT ignored (a shell's background job), the
// program leaves that signal ignored: it keeps running after one, and quits on SIGTERM.
TEST_F(ControlPanelProgramTest, AnInheritedIgnoredHangUpOrInterruptStaysIgnored)
{
    const std::pair<int, const char*> ignored[] = {{SIGHUP, "HUP"}, {SIGINT, "INT"}};
    for (const auto& [sig, name] : ignored) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(m_root / "state");
        std::filesystem::create_directories(m_root / "run");
        // The shell ignores the signal and becomes the program, which inherits that.
        ChildProgram program(
            "sh", {"-c", std::string("trap '' ") + name + "; exec \"$0\" --demo", CONTROLPANEL_PROGRAM},
            environment(), (m_root / "log.txt").string());
        ASSERT_TRUE(waitUntilRunning(program)) << howItEnded(program.wait(0ms)) << "\n" << program.log();
        program.signal(sig);
        EXPECT_FALSE(program.wait(500ms)) << howItEnded(program.wait(0ms)) << " on an ignored signal";
        program.signal(SIGTERM);
        EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
        EXPECT_TRUE(std::filesystem::exists(m_root / "state/orvo-kessa-control-panel/flash"));
    }
}

// With standard output and error a pipe nobody reads any more, a line the program says (a style
// sheet's error as it starts, a flash that cannot be saved as it quits) fails and changes nothing
// else: the program runs, quits cleanly on SIGTERM and keeps the flash where it can.
TEST_F(ControlPanelProgramTest, AStandardErrorNobodyReadsChangesNothing)
{
    for (const bool flashSaved : {true, false}) {
        SCOPED_TRACE(flashSaved ? "a style sheet's error" : "a flash that cannot be saved");
        const std::filesystem::path root = m_root / (flashSaved ? "sheet" : "flash");
        std::filesystem::create_directories(root / "run");
        ChildProgram::Environment env = ChildProgram::privateFolders(root.string());
        env.emplace_back("ORVO_DISPLAY_BACKEND", "headless");
        if (flashSaved) {
            orvo_test::writeTextWithFolders(
                root / "data/Orvo Kessa Control Panel/skin/stylesheets/DefaultStyles.txt",
                "Label { font-size: 12 }}\n");
            env.emplace_back("XDG_DATA_HOME", (root / "data").string());
        } else {
            std::ofstream(root / "blocked") << "a file, not a folder";
            env.emplace_back("XDG_STATE_HOME", (root / "blocked/state").string());
        }
        int output[2];
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        // The program opens the pipe's write end as its log; the read end goes once it was exec'd.
        ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, env, "/dev/fd/" + std::to_string(output[1]));
        ::close(output[0]);
        ::close(output[1]);
        ASSERT_TRUE(waitUntilRunning(program)) << howItEnded(program.wait(0ms));
        program.signal(SIGTERM);
        const std::optional<int> status = program.wait(20s);
        EXPECT_TRUE(ChildProgram::exitedWith(status, 0)) << howItEnded(status);
        EXPECT_EQ(std::filesystem::exists(root / "state/orvo-kessa-control-panel/flash"), flashSaved);
    }
}

// A signal watch whose thread cannot be started (at the system's limit of threads) is said in one
// line; the program runs on, and a signal it handles ends it at once by the signal's default
// action rather than being lost. Its first thread start fails through a preloaded library, which
// holds for root too.
TEST_F(ControlPanelProgramTest, AWatchThatCannotStartIsSaidAndSignalsEndTheProgram)
{
    std::filesystem::create_directories(m_root / "run");
    ChildProgram::Environment env = environment();
    env.emplace_back("LD_PRELOAD", FIRST_THREAD_FAILS);
    // AddressSanitizer's runtime then comes second, which it would refuse.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    env.emplace_back("ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0");
    for (int sig : {SIGTERM, SIGUSR1}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, env, (m_root / "log.txt").string());
        ASSERT_TRUE(waitUntilRunning(program)) << howItEnded(program.wait(0ms)) << "\n" << program.log();
        EXPECT_EQ(program.log(),
                  "Signals: their watch could not be started (Resource temporarily unavailable), "
                  "so SIGTERM, SIGINT, SIGHUP and SIGUSR1 end the program at once, without "
                  "saving.\n");
        program.signal(sig);
        expectEndedBy(program, sig, m_root);
    }
}

// Every pipe, socket and event descriptor the program opens itself (the ends of its signal pipe,
// say) is closed on exec, so none passes to a program it starts, such as xdg-open and the browser
// that starts. (The files it reads while it starts are open only while they are read.)
TEST_F(ControlPanelProgramTest, ItsDescriptorsAreClosedOnExec)
{
    auto targetOf = [](const std::filesystem::path& link) {
        std::error_code error;
        return std::filesystem::read_symlink(link, error).string();
    };
    // What this process has open, and so may pass to the program.
    std::set<std::string> inherited;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        inherited.insert(targetOf(entry.path()));

    std::unique_ptr<ChildProgram> program = startDemoBelow(m_root);
    ASSERT_TRUE(waitUntilRunning(*program)) << program->log();
    const std::string proc = "/proc/" + std::to_string(program->pid());
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
        const std::string fd = entry.path().filename().string();
        const std::string target = targetOf(entry.path());
        const bool kept = target.rfind("pipe:", 0) == 0 || target.rfind("socket:", 0) == 0 ||
                          target.rfind("anon_inode:", 0) == 0;
        if (std::stoi(fd) <= STDERR_FILENO || !kept || inherited.count(target))
            continue;
        std::ifstream info(proc + "/fdinfo/" + fd);
        std::optional<unsigned long> flags; // none when the descriptor went meanwhile
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0)
                flags = std::stoul(line.substr(6), nullptr, 8);
        if (!flags)
            continue;
        EXPECT_NE(*flags & O_CLOEXEC, 0u) << "descriptor " << fd << " (" << target << ") is passed on";
        ++checked;
    }
    EXPECT_GT(checked, 0);
    program->signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(program->wait(20s), 0)) << program->log();
}

// A flash that cannot be saved (its folder cannot be made) is said when the demo quits, which it
// still does cleanly.
TEST_F(ControlPanelProgramTest, AFlashThatCannotBeSavedIsSaid)
{
    std::filesystem::create_directories(m_root / "run");
    std::ofstream(m_root / "blocked") << "a file, not a folder";
    ChildProgram::Environment env = environment();
    env.emplace_back("XDG_STATE_HOME", (m_root / "blocked" / "state").string());
    ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, env, (m_root / "log.txt").string());
    ASSERT_TRUE(waitUntilRunning(program)) << program.log();
    program.signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
    EXPECT_NE(
        program.log().find("Demo: the interface's flash memory was not saved: cannot create the folder " +
                           (m_root / "blocked").string()),
        std::string::npos)
        << program.log();
}

// A FIFO or a folder where the demo keeps its flash is neither waited on nor replaced: the program
// says so once, runs on the factory settings and quits cleanly, and the thing stays as it was.
TEST_F(ControlPanelProgramTest, AFlashFileThatIsNoFileIsLeftAsItIs)
{
    const std::filesystem::path flash = m_root / "state/orvo-kessa-control-panel/flash";
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
        std::filesystem::remove_all(m_root / "state");
        std::filesystem::create_directories(m_root / "run");
        std::filesystem::create_directories(flash.parent_path());
        if (fifo)
            ASSERT_EQ(::mkfifo(flash.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(flash);
        ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "log.txt").string());
        ASSERT_TRUE(waitUntilRunning(program)) << program.log();
        program.signal(SIGTERM);
        EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
        const std::string said = "Demo: the interface's flash memory file " + flash.string() +
                                 " cannot be read (not a regular file): it is left as it is, and the flash "
                                 "memory is not kept.\n";
        EXPECT_EQ(program.log(), said);
        EXPECT_EQ(std::filesystem::status(flash).type(),
                  fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::directory);
    }
}

// A damaged flash file (a value out of range, too short, too long) is said and kept aside before
// the demo writes its factory settings at the quit; an older copy kept aside stays.
TEST_F(ControlPanelProgramTest, ADamagedFlashFileIsKeptAside)
{
    const std::filesystem::path flash = m_root / "state/orvo-kessa-control-panel/flash";
    const std::string good = {'K', 'S', 'F', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::string bytes;
        bool olderKept; // a flash.bak is there already
    } cases[] = {
        {"a value out of range", std::string(good).replace(5, 1, 1, '\x02'), false},
        {"too short", good.substr(0, 15), false},
        {"too long", good + '\0', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_root / "state");
        std::filesystem::create_directories(m_root / "run");
        orvo_test::writeTextWithFolders(flash, c.bytes);
        if (c.olderKept)
            orvo_test::writeText(flash.string() + ".bak", "older");
        const std::string aside = flash.string() + (c.olderKept ? ".bak.1" : ".bak");
        ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "log.txt").string());
        ASSERT_TRUE(waitUntilRunning(program)) << program.log();
        program.signal(SIGTERM);
        EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
        EXPECT_EQ(program.log(), "Demo: the interface's flash memory file " + flash.string() +
                                     " is damaged: it is kept as " + aside +
                                     ", and the interface starts with its factory settings.\n");
        EXPECT_EQ(orvo_test::readText(aside), c.bytes);
        EXPECT_EQ(orvo_test::readText(flash), good) << "the factory settings, written at the quit";
        if (c.olderKept) {
            EXPECT_EQ(orvo_test::readText(flash.string() + ".bak"), "older");
        }
    }
}

TEST_F(ControlPanelProgramTest, TheEndOfTheXServerQuitsCleanly)
{
    auto server = std::make_unique<orvo_test::XvfbServer>();
    if (!server->running())
        GTEST_SKIP() << server->failure();
    std::filesystem::create_directories(m_root / "run");
    ChildProgram::Environment onX = environment();
    onX.emplace_back("ORVO_DISPLAY_BACKEND", "x11");
    onX.emplace_back("DISPLAY", server->name());
    ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, onX, (m_root / "log.txt").string());
    // The program runs once its window is shown (it holds its lock from early in its start). The
    // test's connection goes before the server does, and ignores errors on windows that go.
    Display* driver = orvo_test::openTestClientConnection(server->name());
    ASSERT_NE(driver, nullptr);
    bool shown = false;
    for (auto end = std::chrono::steady_clock::now() + 20s;
         !shown && !program.wait(0ms) && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms))
        for (Window window : orvo_test::childWindows(driver, DefaultRootWindow(driver))) {
            XWindowAttributes attributes{};
            shown = shown ||
                    (orvo_test::windowPid(driver, window) == program.pid() &&
                     XGetWindowAttributes(driver, window, &attributes) && attributes.map_state == IsViewable);
        }
    XCloseDisplay(driver);
    ASSERT_TRUE(shown) << program.log();
    server.reset();
    const std::optional<int> status = program.wait(20s);
    EXPECT_TRUE(ChildProgram::exitedWith(status, 0)) << howItEnded(status) << "\n" << program.log();
    EXPECT_TRUE(std::filesystem::exists(m_root / "state/orvo-kessa-control-panel/flash"));
}

// A second copy hands over to the running one, which runs without a screen here: it says so, with
// the running copy's pid, and ends; the first keeps running.
TEST_F(ControlPanelProgramTest, ASecondCopySaysTheFirstRunsWithoutAScreenAndEnds)
{
    std::filesystem::create_directories(m_root / "run");
    ChildProgram first(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "first.txt").string());
    ASSERT_TRUE(waitUntilRunning(first)) << first.log();

    ChildProgram copy(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "second.txt").string());
    EXPECT_TRUE(ChildProgram::exitedWith(copy.wait(20s), 0)) << copy.log();
    EXPECT_EQ(copy.log(), "Another copy of this program runs without a screen (pid " +
                              std::to_string(first.pid()) + "): this one ends.\n");
    EXPECT_FALSE(first.wait(300ms).has_value()) << "the first copy ended\n" << first.log();

    first.signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(first.wait(20s), 0)) << first.log();
}

// What a running copy's lock file records of where it shows, as a second copy (without a screen,
// so it reaches none) says it. A record not of ours (an older copy's empty file, garbage) is not
// repeated: the line names only the pid, and no control character from the file reaches the
// terminal.
TEST_F(ControlPanelProgramTest, ASecondCopySaysWhereTheRecordSaysTheFirstShows)
{
    const struct {
        std::string record;
        std::string where; // in "Another copy of this program runs<where> (pid N): this one ends."
    } cases[] = {
        {"no display\n", " without a screen"},
        {"display :7\n", " on display :7"},
        {"display remote.example:12.0\n", " on display remote.example:12.0"},
        {"", ""},
        {"display :7\x1b]2;owned\x07\n", ""},
        {"display \x1b[2J\n", ""},
        {"\xff\xfe\x07garbage without a line\r", ""},
        {"display " + std::string(5000, 'x') + "\n", ""},
    };
    // The lock folder as the program makes it: the user's own, open to nobody else.
    const std::filesystem::path locks = m_root / "run/orvo/running";
    std::filesystem::create_directories(locks);
    for (const std::filesystem::path& folder : {m_root / "run/orvo", locks})
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.record));
        orvo_test::OtherRunningCopy other(locks.string(), "com.orvo.kessa.controlpanel", c.record);
        ASSERT_TRUE(other.running());
        ChildProgram copy(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "log.txt").string());
        EXPECT_TRUE(ChildProgram::exitedWith(copy.wait(20s), 0)) << copy.log();
        EXPECT_EQ(copy.log(), "Another copy of this program runs" + c.where + " (pid " +
                                  std::to_string(other.number()) + "): this one ends.\n");
    }
}

// A copy that hands over reads and writes nothing of the user's, so what the running copy stores
// meanwhile is never written over with what the second read: while it starts and ends, nothing in
// its home, its demo's flash folder or its preferences' folder is opened, changed or made. (It has
// folders of its own beside the shared base of the locks, so that what the running copy does there
// is not counted.) The running copy then still quits cleanly and keeps its flash.
TEST_F(ControlPanelProgramTest, ACopyThatHandsOverTouchesNoFile)
{
    // Direct Thru on channel A, Phono on B, Multicore Cable on D.
    const std::string stored("KSF\x01\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x01", 16);
    const std::filesystem::path home = m_root / "second";
    const std::filesystem::path flash = "state/orvo-kessa-control-panel/flash";
    for (const std::filesystem::path& root : {m_root, home}) {
        orvo_test::writeTextWithFolders(root / flash, stored);
        std::filesystem::create_directories(root / "config");
    }
    std::filesystem::create_directories(m_root / "run");
    ChildProgram first(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "first.txt").string());
    ASSERT_TRUE(waitUntilRunning(first)) << first.log();

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    std::map<int, std::filesystem::path> watched;
    for (const std::filesystem::path& folder :
         {home, home / "state", (home / flash).parent_path(), home / "config"}) {
        const int wd = inotify_add_watch(
            watch, folder.c_str(), IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_MOVED_TO | IN_DELETE);
        ASSERT_GE(wd, 0) << folder;
        watched[wd] = folder;
    }
    // Folders of its own but the base of the locks, where it meets the running copy.
    ChildProgram::Environment second = ChildProgram::privateFolders(home.string());
    for (auto& [name, value] : second)
        if (name == "ORVO_RUNNING_BASE")
            value = (m_root / "run").string();
    second.emplace_back("ORVO_DISPLAY_BACKEND", "headless");
    ChildProgram copy(CONTROLPANEL_PROGRAM, {"--demo"}, second, (m_root / "second.txt").string());
    EXPECT_TRUE(ChildProgram::exitedWith(copy.wait(20s), 0)) << copy.log();
    // What happened in the folders: one "folder/name mask" a line.
    std::string happened;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            happened += watched[event->wd].string() + "/" + (event->len ? event->name : "") + " " +
                        std::to_string(event->mask) + "\n";
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    close(watch);
    EXPECT_EQ(happened, "");

    first.signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(first.wait(20s), 0)) << first.log();
    EXPECT_EQ(orvo_test::readText(m_root / flash), stored);
}

// The start checks that its preferences folder takes new files without giving anything there a
// name, even for a moment: on the libusb back-end (the default) the back-end's threads take a quit
// signal the main thread holds back, and a start ended while a name existed would leave it there
// for good.
TEST_F(ControlPanelProgramTest, TheStartNamesNothingInThePreferencesFolder)
{
    std::filesystem::create_directories(m_root / "config");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (m_root / "config").c_str(), IN_CREATE | IN_MOVED_TO), 0);
    ChildProgram::Environment env = environment();
    env.emplace_back("ORVO_USB_BACKEND", "libusb");
    ChildProgram program(CONTROLPANEL_PROGRAM, {}, env, (m_root / "log.txt").string());
    ASSERT_TRUE(waitUntilRunning(program)) << program.log();
    std::string named;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            named += std::string(event->len ? event->name : "") + "\n";
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    close(watch);
    EXPECT_EQ(named, "");
    program.signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
}

// The environment variables the program reads at start, with odd values: empty, huge, not UTF-8,
// relative paths, numbers out of range. Each program starts with the defaults (or without what it
// cannot have, such as a screen or a place to store) and quits cleanly when asked, or refuses to
// start with a message: it never crashes, and a relative path never makes it write below the
// folder it was started from. The programs run side by side, each in folders of its own.
TEST_F(ControlPanelProgramTest, OddEnvironmentValuesStartWithTheDefaults)
{
    const std::string huge(100000, 'f');
    const std::string notUtf8 = "\xff\xfe\x80";
    const std::string relative = "orvo-env-relative-" + std::to_string(getpid());
    orvo_test::XvfbServer servers[3];
    struct Case {
        const char* name;
        ChildProgram::Environment env;
        bool demo = true;
    };
    std::vector<Case> cases = {
        {"vendor id empty", {{"ORVO_VENDOR_ID", ""}}},
        {"vendor id 0x", {{"ORVO_VENDOR_ID", "0x"}}},
        {"vendor id above 16 bits", {{"ORVO_VENDOR_ID", "0x10000"}}},
        {"vendor id negative", {{"ORVO_VENDOR_ID", "-1"}}},
        {"vendor id beyond 64 bits", {{"ORVO_VENDOR_ID", "184467440737095516160000"}}},
        {"vendor id huge", {{"ORVO_VENDOR_ID", "0x" + huge}}},
        {"vendor id not UTF-8", {{"ORVO_VENDOR_ID", notUtf8}}},
        {"USB back-end empty", {{"ORVO_USB_BACKEND", ""}}, false},
        {"USB back-end upper case", {{"ORVO_USB_BACKEND", "SIM"}}, false},
        {"USB back-end huge", {{"ORVO_USB_BACKEND", huge}}, false},
        {"USB back-end not UTF-8", {{"ORVO_USB_BACKEND", notUtf8}}, false},
        {"USB back-end libusb", {{"ORVO_USB_BACKEND", "libusb"}}, false},
        {"display back-end empty, no display", {{"ORVO_DISPLAY_BACKEND", ""}, {"DISPLAY", ""}}},
        {"display back-end unknown", {{"ORVO_DISPLAY_BACKEND", notUtf8 + huge}}},
        {"x11 without a display", {{"ORVO_DISPLAY_BACKEND", "x11"}, {"DISPLAY", ""}}},
        {"x11 on a display number out of range",
         {{"ORVO_DISPLAY_BACKEND", "x11"}, {"DISPLAY", ":99999999999"}}},
        {"x11 on a huge display name", {{"ORVO_DISPLAY_BACKEND", "x11"}, {"DISPLAY", huge + ":0"}}},
        {"x11 on a relative socket", {{"ORVO_DISPLAY_BACKEND", "x11"}, {"DISPLAY", relative + "/x:0"}}},
        {"display not UTF-8", {{"ORVO_DISPLAY_BACKEND", ""}, {"DISPLAY", notUtf8 + ":0"}}},
        {"config home relative", {{"XDG_CONFIG_HOME", relative}}},
        {"config home empty, config dirs odd",
         {{"XDG_CONFIG_HOME", ""}, {"XDG_CONFIG_DIRS", ":::" + relative + ":"}}},
        {"config home huge", {{"XDG_CONFIG_HOME", "/" + huge}}},
        {"state home relative", {{"XDG_STATE_HOME", relative}}},
        {"state home not UTF-8", {{"XDG_STATE_HOME", "/tmp/" + notUtf8 + "/" + relative}}},
        {"data home relative, data dirs huge", {{"XDG_DATA_HOME", relative}, {"XDG_DATA_DIRS", huge}}},
        {"home empty", {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}}},
        {"home relative", {{"HOME", relative}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}}},
        {"home huge", {{"HOME", "/" + huge}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}}},
        {"home a file", {{"HOME", "/proc/version"}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}}},
    };
    // On a screen of its own each, as a second copy on one display would only activate the first.
    const std::string noShm[] = {"", huge, notUtf8};
    for (size_t i = 0; i < std::size(servers); ++i)
        if (servers[i].running())
            cases.push_back({"x11 with the shared-memory switch odd",
                             {{"ORVO_DISPLAY_BACKEND", "x11"},
                              {"DISPLAY", servers[i].name()},
                              {"ORVO_X11_NO_SHM", noShm[i]}}});

    std::vector<std::unique_ptr<ChildProgram>> programs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::filesystem::path root = m_root / std::to_string(i);
        std::filesystem::create_directories(root / "run");
        ChildProgram::Environment env = ChildProgram::privateFolders(root.string());
        env.insert(env.end(),
                   {{"XDG_DATA_HOME", (root / "data").string()}, {"ORVO_DISPLAY_BACKEND", "headless"}});
        for (const auto& [name, value] : cases[i].env) {
            bool replaced = false;
            for (auto& [known, old] : env)
                if (known == name)
                    old = value, replaced = true;
            if (!replaced)
                env.emplace_back(name, value);
        }
        const std::vector<std::string> args =
            cases[i].demo ? std::vector<std::string>{"--demo"} : std::vector<std::string>{};
        programs.push_back(
            std::make_unique<ChildProgram>(CONTROLPANEL_PROGRAM, args, env, (root / "log.txt").string()));
    }
    // Each runs until it holds its lock (or has ended), then is asked to quit.
    std::vector<bool> started;
    for (size_t i = 0; i < cases.size(); ++i)
        started.push_back(waitUntilRunning(*programs[i]));
    for (auto& program : programs)
        program->signal(SIGTERM);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::optional<int> status = programs[i]->wait(30s);
        ASSERT_TRUE(status) << "still running\n" << programs[i]->log();
        // A program that ran quits with 0 when asked; one that refused to start exited by itself.
        if (started[i])
            EXPECT_TRUE(ChildProgram::exitedWith(status, 0)) << programs[i]->log();
        else
            EXPECT_TRUE(WIFEXITED(*status)) << "signal " << WTERMSIG(*status) << "\n" << programs[i]->log();
        EXPECT_EQ(programs[i]->log().find("Sanitizer"), std::string::npos) << programs[i]->log();
        EXPECT_EQ(programs[i]->log().find("runtime error"), std::string::npos) << programs[i]->log();
    }
    EXPECT_FALSE(std::filesystem::exists(relative))
        << "a relative path was used below " << std::filesystem::current_path();
    std::error_code ignored;
    std::filesystem::remove_all(relative, ignored);
}

// A style sheet of the user's skin folder with errors: each error is one line on standard error
// with its line.
TEST_F(ControlPanelProgramTest, StyleSheetErrorsGoToStandardError)
{
    std::filesystem::create_directories(m_root / "run");
    const std::filesystem::path sheet =
        m_root / "data/Orvo Kessa Control Panel/skin/stylesheets/DefaultStyles.txt";
    std::filesystem::create_directories(sheet.parent_path());
    std::ofstream(sheet) << "Label { font-size: 12; }\n"
                            "\n"
                            "Label { font-size: 12 }}\n";
    ChildProgram::Environment env = environment();
    env.emplace_back("XDG_DATA_HOME", (m_root / "data").string());
    ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, env, (m_root / "log.txt").string());
    ASSERT_TRUE(waitUntilRunning(program)) << program.log();
    program.signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
    // A sheet read through the skin's resource lookup is filed under no file name, only its line.
    EXPECT_NE(program.log().find("Stylesheet error: :3 - PARSER ERROR at line 3"), std::string::npos)
        << program.log();
}

} // namespace
