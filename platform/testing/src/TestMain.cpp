// The main() of every test executable of the project.
#include <OrvoPlatform/AtomicFile.h>
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoPlatform/RegularFile.h>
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
#include <map>
#include <memory>
#include <regex>
#include <sstream>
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

// The XML report file that --gtest_output names, empty when it names none or a folder (where each
// process writes a file of its own name).
std::string xmlReportFile(const std::string& output)
{
    if (output == "xml")
        return "test_detail.xml";
    if (output.rfind("xml:", 0) != 0 || output.size() == 4 || output.back() == '/')
        return std::string();
    return output.substr(4);
}

// One XML report file for the processes of a run: each process writes a part of its own, and the
// parts are joined into the named file at the end, so that no process's report replaces another's.
class XmlReport {
public:
    explicit XmlReport(const std::string& file)
    {
        if (file.empty())
            return;
        std::error_code error;
        m_file = std::filesystem::absolute(file, error).string();
        if (error) {
            fprintf(stderr, "Cannot tell where the report %s goes: %s\n", file.c_str(),
                    error.message().c_str());
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "orvo-test-report-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_parts = pattern;
        else
            fprintf(stderr, "Cannot make a folder for the report's parts: %s\n", strerror(errno));
    }
    ~XmlReport()
    {
        std::error_code ignored;
        if (!m_parts.empty())
            std::filesystem::remove_all(m_parts, ignored);
    }
    XmlReport(const XmlReport&) = delete;
    XmlReport& operator=(const XmlReport&) = delete;

    bool joins() const { return !m_parts.empty(); }
    // The --gtest_output value of the next child's part.
    std::string nextPart()
    {
        m_written.push_back(m_parts + "/" + std::to_string(m_written.size()) + ".xml");
        return "xml:" + m_written.back();
    }
    // This process's own cases, reported to the named file itself (the flag is read at start).
    void addOwnPart() { m_written.push_back(m_file); }
    // Writes the named file from the parts written; whether it was written.
    bool join() const;

private:
    std::string m_file;
    std::string m_parts;
    std::vector<std::string> m_written;
};

bool XmlReport::join() const
{
    static const char* const kSums[] = {"tests", "failures", "disabled", "errors"};
    std::map<std::string, long> sums;
    double time = 0;
    std::string timestamp, suites;
    for (const std::string& part : m_written) {
        std::FILE* in = orvo::platform::openRegularFileStream(part);
        if (!in) {
            fprintf(stderr, "The report %s has no part %s: %s\n", m_file.c_str(), part.c_str(),
                    strerror(errno));
            continue;
        }
        std::string text;
        char buffer[8192];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, in)) > 0;)
            text.append(buffer, got);
        fclose(in);
        const size_t open = text.find("<testsuites");
        const size_t body = open == std::string::npos ? open : text.find('>', open);
        const size_t close = text.rfind("</testsuites>");
        if (body == std::string::npos || close == std::string::npos || close < body) {
            fprintf(stderr, "The report's part %s is no test report\n", part.c_str());
            continue;
        }
        const std::string tag = text.substr(open, body - open);
        static const std::regex attribute("(\\w+)=\"([^\"]*)\"");
        for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it) {
            const std::string name = (*it)[1];
            if (name == "time")
                time += std::atof((*it)[2].str().c_str());
            else if (name == "timestamp" && timestamp.empty())
                timestamp = (*it)[2];
            else if (std::find(std::begin(kSums), std::end(kSums), name) != std::end(kSums))
                sums[name] += std::atol((*it)[2].str().c_str());
        }
        suites.append(text, body + 1, close - body - 1);
    }
    std::ostringstream report;
    report << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
    for (const char* name : kSums)
        report << " " << name << "=\"" << sums[name] << "\"";
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.3f", time);
    report << " time=\"" << seconds << "\" timestamp=\"" << timestamp << "\" name=\"AllTests\">" << suites
           << "</testsuites>\n";
    const std::string text = report.str();
    const std::string failed = orvo::platform::writeFileAtomically(m_file, text.data(), text.size(), 0644);
    if (!failed.empty())
        fprintf(stderr, "Cannot write the report %s: %s\n", m_file.c_str(), failed.c_str());
    return failed.empty();
}

// Runs the bundled copy with `arguments` (its own filter and report in place of theirs); whether it
// passed.
bool runTheCopy(const orvo_test::TestBundle& bundle, const std::vector<std::string>& arguments,
                const std::string& filter, XmlReport& report)
{
    std::vector<std::string> childArguments{bundle.executable};
    for (size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].find("gtest_filter=") == std::string::npos &&
            (!report.joins() || arguments[i].find("gtest_output=") == std::string::npos))
            childArguments.push_back(arguments[i]);
    childArguments.push_back("--gtest_filter=" + filter);
    if (report.joins())
        childArguments.push_back("--gtest_output=" + report.nextPart());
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
    XmlReport report(xmlReportFile(GTEST_FLAG_GET(output)));
    int result = 0;
    if (others) {
        const std::string needed = std::string(bundle.cases).substr(0, std::string(bundle.cases).find('-'));
        GTEST_FLAG_SET(filter, filter + (filter.find('-') == std::string::npos ? "-" : ":") + needed);
        result = RUN_ALL_TESTS();
        if (report.joins())
            report.addOwnPart();
    }
    printf("\nThe cases that need the application bundle run from its copy %s, one process per suite\n",
           bundle.executable);
    for (const std::string& cases : bundled)
        if (!runTheCopy(bundle, arguments, cases, report))
            result = 1;
    if (report.joins() && !report.join())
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
