// The main() of every test executable of the project.
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/HeadlessDisplay.h>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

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

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!getenv("ORVO_LONG_TESTS")) {
        g_mainThread = static_cast<pid_t>(syscall(SYS_gettid));
        signal(SIGALRM, reportHang);
        ::testing::UnitTest::GetInstance()->listeners().Append(new HangReport);
    }
    // Tests run without a screen, whatever the environment says; USB back-ends are theirs to install.
    orvo::platform::display::installDisplayBackend(
        std::make_unique<orvo::platform::headless::HeadlessDisplay>());
    return RUN_ALL_TESTS();
}
