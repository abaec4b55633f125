// The main() of every test executable of the project.
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/TestBundle.h>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

// Executables without a bundled copy; orvo_bundle_tests builds TestBundle.cpp into the others.
__attribute__((weak)) const orvo_test::TestBundle* orvo_test::testBundle()
{
    return nullptr;
}

namespace {

// A case that runs for longer than this says where the main thread is and ends the executable: a
// hang in CI then shows where it hung, where the run's own limit (twice this) only says that it did.
// The long runs, which have limits of their own, are left alone.
constexpr unsigned kHangSeconds = 300;

char g_running[512];
pid_t g_mainThread;

void writeText(const char* text)
{
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

// Names the case's child processes on standard error and ends them: a server or a program a case
// started must not outlive it.
void endChildren()
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(g_mainThread));
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return;
    char pids[1024];
    const ssize_t n = read(fd, pids, sizeof pids - 1);
    close(fd);
    if (n <= 0)
        return;
    pids[n] = 0;
    for (char* p = pids; *p;) {
        char* end = nullptr;
        const long pid = strtol(p, &end, 10);
        if (end == p)
            break;
        p = end;
        char line[600], command[400] = {0};
        snprintf(path, sizeof path, "/proc/%ld/cmdline", pid);
        const int cmd = open(path, O_RDONLY);
        if (cmd >= 0) {
            const ssize_t got = read(cmd, command, sizeof command - 1);
            for (ssize_t i = 0; i + 1 < got; ++i)
                if (!command[i])
                    command[i] = ' ';
            close(cmd);
        }
        snprintf(line, sizeof line, "  child %ld: %s\n", pid, command);
        writeText(line);
        kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

void reportHang(int)
{
    if (static_cast<pid_t>(syscall(SYS_gettid)) != g_mainThread) {
        syscall(SYS_tgkill, getpid(), g_mainThread, SIGALRM);
        return;
    }
    char line[640];
    snprintf(line, sizeof line, "\n%s still runs after %u s; the main thread is at:\n", g_running,
             kHangSeconds);
    writeText(line);
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    }
    endChildren();
    _exit(124);
}

class HangReport : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        snprintf(g_running, sizeof g_running, "%s.%s", test.test_suite_name(), test.name());
        alarm(kHangSeconds);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { alarm(0); }
};

// Whether `name` matches the pattern from `pattern` to `end`: '*' any run of characters, '?' any one.
bool globMatches(const char* pattern, const char* end, const char* name)
{
    if (pattern == end)
        return !*name;
    if (*pattern == '*')
        return globMatches(pattern + 1, end, name) || (*name && globMatches(pattern, end, name + 1));
    return *name && (*pattern == '?' || *pattern == *name) && globMatches(pattern + 1, end, name + 1);
}

bool matchesAny(const std::string& name, const std::string& patterns)
{
    for (size_t begin = 0;;) {
        const size_t end = std::min(patterns.find(':', begin), patterns.size());
        if (globMatches(patterns.data() + begin, patterns.data() + end, name.c_str()))
            return true;
        if (end == patterns.size())
            return false;
        begin = end + 1;
    }
}

// Whether `name` ("Suite.Case") is one that the GoogleTest filter selects: ':'-separated
// patterns, those after the first '-' leaving cases out.
bool selects(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    const std::string positive = filter.substr(0, dash);
    return matchesAny(name, positive.empty() ? "*" : positive) &&
           (dash == std::string::npos || !matchesAny(name, filter.substr(dash + 1)));
}

// Whether the executable sits in <Name>.app/Contents/MacOS/, the test bundle's or one a case made.
bool runsFromABundle()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    return folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents" &&
           folder.parent_path().parent_path().extension() == ".app";
}

// Runs the bundled copy with `arguments` (its own filter in place of theirs); whether it passed.
bool runTheCopy(const orvo_test::TestBundle& bundle, const std::vector<std::string>& arguments,
                const std::string& filter)
{
    std::vector<std::string> childArguments{bundle.executable};
    for (size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].find("gtest_filter=") == std::string::npos)
            childArguments.push_back(arguments[i]);
    childArguments.push_back("--gtest_filter=" + filter);
    std::vector<char*> argv;
    for (std::string& argument : childArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        execv(bundle.executable, argv.data());
        fprintf(stderr, "Cannot start %s: %s (build the test target again to copy it there)\n",
                bundle.executable, strerror(errno));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the selected cases of an executable started outside its bundle: those that need the bundle
// from the bundled copy, after the others here, one process per suite. The suites that need the
// bundle share a process with no other suite, as CTest runs them, since they start the application
// and its singletons stay for the rest of the process.
int runBesideTheBundle(const orvo_test::TestBundle& bundle, const std::vector<std::string>& arguments)
{
    const std::string filter = GTEST_FLAG_GET(filter);
    std::vector<std::string> bundled; // one filter per suite
    bool others = false;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *tests.GetTestSuite(i);
        std::string cases;
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
            if (!selects(filter, name))
                continue;
            if (selects(bundle.cases, name))
                cases += (cases.empty() ? "" : ":") + name;
            else
                others = true;
        }
        if (!cases.empty())
            bundled.push_back(cases);
    }
    if (bundled.empty())
        return RUN_ALL_TESTS();
    int result = 0;
    if (others) {
        const std::string needed = std::string(bundle.cases).substr(0, std::string(bundle.cases).find('-'));
        GTEST_FLAG_SET(filter, filter + (filter.find('-') == std::string::npos ? "-" : ":") + needed);
        result = RUN_ALL_TESTS();
    }
    printf("\nThe cases that need the application bundle run from its copy %s, one process per suite\n",
           bundle.executable);
    for (const std::string& cases : bundled)
        if (!runTheCopy(bundle, arguments, cases))
            result = 1;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    if (!getenv("ORVO_LONG_TESTS")) {
        g_mainThread = static_cast<pid_t>(syscall(SYS_gettid));
        signal(SIGALRM, reportHang);
        ::testing::UnitTest::GetInstance()->listeners().Append(new HangReport);
    }
    // Tests run without a screen, whatever the environment says; USB back-ends are theirs to install.
    orvo::platform::display::installDisplayBackend(
        std::make_unique<orvo::platform::headless::HeadlessDisplay>());
    const orvo_test::TestBundle* bundle = orvo_test::testBundle();
    if (bundle && !GTEST_FLAG_GET(list_tests) && !runsFromABundle())
        return runBesideTheBundle(*bundle, arguments);
    return RUN_ALL_TESTS();
}
