// The running applications of the user: each copy holds a lock file that records where it shows,
// a copy that ended is neither counted nor kept, a starting copy registers only while no other
// runs, and the folder of the locks is one no other user can take, or the user is told.
#include <AppKit/NSRunningApplication.h>
#include <OrvoPlatform/RunningApplications.h>
#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/OtherRunningCopy.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using orvo::platform::appkit::registerUnlessAnotherRuns;
using orvo::platform::appkit::runningApplicationsFolder;
using orvo::platform::appkit::RunningCopy;
using orvo::platform::appkit::runningProcessesWithBundleIdentifier;

// This process's locks go in a run-time folder of its own, made before anything in the process
// chooses the folder and removed when the process exits, so that no lock of the tests is left in
// the user's folders.
class AppKitRunningApplication : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static std::string s_root;
        if (!s_root.empty())
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "orvo-running-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_root = pattern;
        setenv("XDG_RUNTIME_DIR", s_root.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(s_root, ignored);
        });
        ASSERT_EQ(runningApplicationsFolder(), s_root + "/orvo/running");
    }
};

TEST_F(AppKitRunningApplication, CopiesAreCountedWhileTheyRun)
{
    const std::string identifier = "org.orvo.test.running." + std::to_string(getpid());
    ASSERT_FALSE(runningApplicationsFolder().empty());
    EXPECT_TRUE(runningProcessesWithBundleIdentifier(identifier, "other").empty()) << "nobody registered";

    int ready[2], release[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(release));
    const pid_t child = fork();
    if (child == 0) {
        // Another copy: it registers itself with its first look, then runs until released.
        const bool sawItself = runningProcessesWithBundleIdentifier(identifier, identifier).size() == 1;
        char byte = sawItself ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    EXPECT_EQ('y', byte);

    EXPECT_EQ(std::vector<pid_t>{child}, runningProcessesWithBundleIdentifier(identifier, "other"));
    const std::vector<pid_t> both = runningProcessesWithBundleIdentifier(identifier, identifier);
    EXPECT_EQ(2u, both.size()) << "this copy joined with its own first look";
    void* pool = objc_autoreleasePoolPush();
    NSArray* apps = NSRunningApplication::runningApplicationsWithBundleIdentifier(
        NSString::stringWithUTF8String(identifier.c_str()));
    ASSERT_EQ(2u, apps->count());
    EXPECT_STREQ(
        identifier.c_str(),
        static_cast<NSRunningApplication*>(apps->objectAtIndex(0))->bundleIdentifier()->UTF8String());
    objc_autoreleasePoolPop(pool);

    (void)!write(release[1], &byte, 1);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(std::vector<pid_t>{getpid()}, runningProcessesWithBundleIdentifier(identifier, identifier));
    const std::string stale =
        runningApplicationsFolder() + "/" + identifier + "." + std::to_string(child) + ".lock";
    EXPECT_FALSE(std::filesystem::exists(stale)) << "the ended copy's file is removed";
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

TEST_F(AppKitRunningApplication, IdentifiersThatCannotNameAFileFindNothing)
{
    for (const char* identifier : {"", ".hidden", "a/b", "../x"})
        EXPECT_TRUE(runningProcessesWithBundleIdentifier(identifier, identifier).empty()) << identifier;
}

// A starting copy with no other running registers, its file recording where it shows (the tests'
// headless display: no screen); one that finds another registers nothing and answers it.
TEST_F(AppKitRunningApplication, AStartingCopyRegistersOnlyWhileNoOtherRuns)
{
    const std::string identifier = "org.orvo.test.starting." + std::to_string(getpid());
    const std::string own =
        runningApplicationsFolder() + "/" + identifier + "." + std::to_string(getpid()) + ".lock";
    {
        orvo_test::OtherRunningCopy other(runningApplicationsFolder(), identifier, "no display\n");
        ASSERT_TRUE(other.running());
        const std::vector<RunningCopy> found = registerUnlessAnotherRuns(identifier);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].pid, other.number());
        EXPECT_FALSE(std::filesystem::exists(own));
        EXPECT_EQ(runningProcessesWithBundleIdentifier(identifier, "other"),
                  std::vector<pid_t>{other.number()});
    }
    EXPECT_TRUE(registerUnlessAnotherRuns(identifier).empty());
    EXPECT_EQ(orvo_test::readText(own), "no display\n");
    EXPECT_EQ(runningProcessesWithBundleIdentifier(identifier, identifier), std::vector<pid_t>{getpid()});
    // Once registered, a copy does not count itself as another.
    EXPECT_TRUE(registerUnlessAnotherRuns(identifier).empty());
    std::filesystem::remove(own);
    std::filesystem::remove(runningApplicationsFolder() + "/" + identifier + ".lock");
}

// What another copy's file records, read as untrusted text: only a whole first line of the two
// forms counts, and a display name only of printable characters without blanks.
TEST_F(AppKitRunningApplication, ARunningCopysRecordIsReadWithCare)
{
    using Shows = RunningCopy::Shows;
    const std::string longName(101, 'x');
    const struct {
        std::string record;
        Shows shows;
        std::string display;
    } cases[] = {
        {"no display\n", Shows::WithoutScreen, ""},
        {"display :3\n", Shows::OnDisplay, ":3"},
        {"display host.example:10.0\nmore lines\n", Shows::OnDisplay, "host.example:10.0"},
        {"display " + std::string(100, 'x') + "\n", Shows::OnDisplay, std::string(100, 'x')},
        {"", Shows::Unknown, ""},
        {"no display", Shows::Unknown, ""},
        {"display :3", Shows::Unknown, ""},
        {"display \n", Shows::Unknown, ""},
        {"display " + longName + "\n", Shows::Unknown, ""},
        {"display :3\x1b]0;title\x07\n", Shows::Unknown, ""},
        {"display :3 and more\n", Shows::Unknown, ""},
        {"display :3\r\n", Shows::Unknown, ""},
        {"display \xc3\xa9:3\n", Shows::Unknown, ""},
        {std::string("display :3\0\n", 12), Shows::Unknown, ""},
        {"No Display\n", Shows::Unknown, ""},
        {std::string(300, 'd') + "\n", Shows::Unknown, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.record));
        const std::string identifier =
            "org.orvo.test.record." + std::to_string(getpid()) + "." + std::to_string(n++);
        orvo_test::OtherRunningCopy other(runningApplicationsFolder(), identifier, c.record);
        ASSERT_TRUE(other.running());
        const std::vector<RunningCopy> found = registerUnlessAnotherRuns(identifier);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].shows, c.shows);
        EXPECT_EQ(found[0].display, c.display);
        std::filesystem::remove(runningApplicationsFolder() + "/" + identifier + ".lock");
    }
}

// Where a fresh process puts its locks, from its environment, each case with two copies of the
// probe: the first registers and runs on, the second must find it. HOME is the test's; the state
// folder is HOME's unless a case sets XDG_STATE_HOME.
class RunningApplicationsFolder : public orvo_test::TemporaryFolderTest {
protected:
    using Environment = orvo_test::ChildProgram::Environment;

    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directory(home());
    }
    // A folder made below the test's with `mode` (and `owner` when not -1).
    std::string folder(const std::string& name, mode_t mode, uid_t owner = static_cast<uid_t>(-1)) const
    {
        const std::filesystem::path path = m_root / name;
        std::filesystem::create_directories(path);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        if (owner != static_cast<uid_t>(-1)) {
            EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        }
        return path.string();
    }
    Environment environment(const std::string& runtime, const std::string& state = "") const
    {
        return {{"HOME", home().string()}, {"XDG_RUNTIME_DIR", runtime}, {"XDG_STATE_HOME", state}};
    }
    // What a probe said once it said a whole line (or ended), within 20 s.
    static std::string said(orvo_test::ChildProgram& probe)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string text = probe.log();
        for (; text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end;
             text = probe.log()) {
            if (probe.wait(std::chrono::milliseconds(10)))
                return probe.log();
        }
        return text;
    }
    // Starts a first copy and, while it runs, a second, both through `wrapper` (a program and its
    // arguments, given the probe's command line after them) when one is given; answers what the
    // first said and whether the second found it.
    std::pair<std::string, std::string> startTwo(const Environment& environment,
                                                 const std::vector<std::string>& wrapper = {})
    {
        const auto start = [&](std::vector<std::string> args, const char* log) {
            args.insert(args.begin(), ORVO_RUNNING_COPY_PROBE);
            args.insert(args.begin(), wrapper.begin(), wrapper.end());
            const std::string program = args.front();
            args.erase(args.begin());
            return std::make_unique<orvo_test::ChildProgram>(program, args, environment,
                                                             (m_root / log).string());
        };
        const auto first = start({kIdentifier, "hold"}, "first.txt");
        const std::string firstSaid = said(*first);
        const auto second = start({kIdentifier}, "second.txt");
        EXPECT_TRUE(orvo_test::ChildProgram::exitedWith(second->wait(std::chrono::seconds(20)), 0));
        return {firstSaid, second->log() == "others " + std::to_string(first->pid()) + "\n"
                               ? "finds the first"
                               : second->log()};
    }
    static mode_t modeOf(const std::string& path)
    {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
    }

    std::filesystem::path home() const { return m_root / "home"; }

    static constexpr const char* kIdentifier = "org.orvo.test.folder";
};

TEST_F(RunningApplicationsFolder, ASecondCopyFindsTheFirstWhereverTheLocksCanBe)
{
    const uid_t other = 65534;
    const bool root = ::geteuid() == 0;
    const std::string inState = (m_root / "home/.local/state/orvo/running").string();
    const std::string inRun = (m_root / "run/orvo/running").string();
    const struct {
        const char* what;
        std::function<Environment()> prepare;
        std::string locks;
        bool needsRoot;
    } cases[] = {
        {"the run-time folder", [&] { return environment(folder("run", 0700)); }, inRun, false},
        {"a run-time folder that others may read", [&] { return environment(folder("run", 0755)); }, inRun,
         false},
        {"its orvo folder open to others",
         [&] {
             const std::string run = folder("run", 0700);
             folder("run/orvo", 0755);
             folder("run/orvo/running", 0777);
             return environment(run);
         },
         inRun, false},
        {"no run-time folder", [&] { return environment(""); }, inState, false},
        {"a missing run-time folder", [&] { return environment((m_root / "gone").string()); }, inState,
         false},
        {"a relative run-time folder", [&] { return environment("run"); }, inState, false},
        {"another user's run-time folder", [&] { return environment(folder("run", 0700, other)); }, inState,
         true},
        {"a run-time folder others may write in", [&] { return environment(folder("run", 0777)); }, inState,
         false},
        {"its orvo folder another user's",
         [&] {
             const std::string run = folder("run", 0700);
             folder("run/orvo", 0700, other);
             return environment(run);
         },
         inState, true},
        {"its orvo folder a link",
         [&] {
             const std::string run = folder("run", 0700);
             std::filesystem::create_symlink(folder("elsewhere", 0700), m_root / "run/orvo");
             return environment(run);
         },
         inState, false},
        {"a state folder of its own", [&] { return environment("", (m_root / "state").string()); },
         (m_root / "state/orvo/running").string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue; // only root can give a folder to another user
        const auto [first, second] = startTwo(c.prepare());
        EXPECT_EQ(first, "folder " + c.locks + "\n");
        EXPECT_EQ(second, "finds the first");
        EXPECT_EQ(modeOf(c.locks), static_cast<mode_t>(S_IFDIR | 0700));
        EXPECT_EQ(modeOf(std::filesystem::path(c.locks).parent_path().string()),
                  static_cast<mode_t>(S_IFDIR | 0700));
        std::filesystem::remove_all(m_root / "run");
        std::filesystem::remove_all(home() / ".local");
    }
}

// Another local user may make /tmp/orvo-<uid> before the user's first start; it is no longer
// where the locks go. Each copy runs in a mount namespace of its own whose /tmp holds that folder,
// another user's, and the test's folder. The probe runs from a descriptor opened before the mounts,
// so that it is found wherever the build folder is, in /tmp too.
TEST_F(RunningApplicationsFolder, AFolderInTmpThatAnotherUserMadeFirstIsNoHindrance)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const std::filesystem::path tmp = m_root / "tmp";
    folder("tmp", 01777);
    folder("tmp/orvo-" + std::to_string(::getuid()), 0700, 65534);
    folder("tmp/" + m_root.filename().string(), 0700);
    const std::string script = "exec 3<\"$1\" && mount --bind \"$2\" \"$2/tmp/${2##*/}\" && "
                               "mount --rbind \"$2/tmp\" /tmp || { echo no namespace; exit 0; }; shift 3; "
                               "exec /proc/self/fd/3 \"$@\"";
    const std::vector<std::string> wrapper{
        "unshare", "--mount", "--propagation",         "private",      "sh", "-c",
        script,    "sh",      ORVO_RUNNING_COPY_PROBE, m_root.string()};
    const auto [first, second] = startTwo(environment(""), wrapper);
    if (first == "no namespace\n" || first.find("unshare:") == 0)
        GTEST_SKIP() << "no mount namespace: " << first;
    EXPECT_EQ(first, "folder " + (home() / ".local/state/orvo/running").string() + "\n");
    EXPECT_EQ(second, "finds the first");
    EXPECT_TRUE(std::filesystem::is_empty(tmp / ("orvo-" + std::to_string(::getuid()))));
}

// Where no folder can be had, or the locks in it cannot be, a starting copy says so in one line and
// runs on, also when it counts its copies again.
TEST_F(RunningApplicationsFolder, WhereTheGuardCannotWorkTheUserIsToldOnceAndTheProgramRunsOn)
{
    const std::string file = (m_root / "file").string();
    orvo_test::writeText(file, "");
    const bool root = ::geteuid() == 0;
    const std::string theirs = folder("theirs", 0700, root ? 65534 : static_cast<uid_t>(-1));
    const std::string locks = folder("run/orvo/running", 0700);
    folder(std::string("run/orvo/running/") + kIdentifier + ".lock", 0700);
    const struct {
        const char* what;
        Environment environment;
        std::string why;
        std::string locks;
    } cases[] = {
        {"a home that is a file",
         {{"HOME", file}, {"XDG_RUNTIME_DIR", ""}, {"XDG_STATE_HOME", ""}},
         "cannot create the folder " + file + ": Not a directory",
         ""},
        {"no home",
         {{"HOME", ""}, {"XDG_RUNTIME_DIR", ""}, {"XDG_STATE_HOME", ""}},
         "neither XDG_STATE_HOME nor HOME names a folder",
         ""},
        {"a missing run-time folder and another user's state folder",
         environment((m_root / "gone").string(), theirs),
         root ? "the folder " + theirs + " is another user's" : "", ""},
        {"a folder in place of the guard's lock", environment((m_root / "run").string()),
         "cannot open " + locks + "/" + kIdentifier + ".lock: Is a directory", locks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.why.empty())
            continue; // only root can give a folder to another user
        orvo_test::ChildProgram probe(ORVO_RUNNING_COPY_PROBE, {kIdentifier}, c.environment,
                                      (m_root / "said.txt").string());
        EXPECT_TRUE(orvo_test::ChildProgram::exitedWith(probe.wait(std::chrono::seconds(20)), 0));
        EXPECT_EQ(probe.log(), "This program cannot make sure that it runs only once: " + c.why +
                                   ".\nfolder " + c.locks + "\n");
    }
}

} // namespace
