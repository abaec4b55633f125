// The running applications of the user: each copy holds a lock file that records where it shows,
// a copy that ended is neither counted nor kept, a starting copy registers only while no other
// runs, and the folder of the locks is one no other user can take, or the user is told.
#include <AppKit/NSRunningApplication.h>
#include <OrvoPlatform/RunningApplications.h>
#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/OtherRunningCopy.h>
#include <OrvoTesting/RefusedCall.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <objc/runtime.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>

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

// This process's locks go below a folder of its own, made before anything in the process chooses
// the folder and removed when the process exits, so that no lock of the tests is left in the
// user's folders.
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
        setenv("ORVO_RUNNING_BASE", s_root.c_str(), 1);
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

// Makes the calling thread's flock(fd, LOCK_SH | LOCK_NB) fail with ENOLCK, as where the file
// system has no lock to give; false when that cannot be had.
bool refuseSharedLocks()
{
    return orvo_test::refuseCall(SYS_flock, 1, LOCK_SH | LOCK_NB, ENOLCK);
}

// Leaves the calling process two more descriptors, for the guard's lock and the lock folder, so
// that opening a copy's file then fails with EMFILE; false when the limit cannot be set.
bool leaveTwoDescriptors()
{
    const int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (first < 0 || second < 0)
        return false;
    close(first);
    close(second);
    const rlimit limit{static_cast<rlim_t>(second) + 1, static_cast<rlim_t>(second) + 1};
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A copy's lock that cannot be looked at while the copies are counted (no descriptor left, no lock
// the file system can give) may be a running copy's: it is counted and its file kept, whether it
// is another copy's or this process's own. Each case runs in a child process, which the fault
// would hinder afterwards.
TEST_F(AppKitRunningApplication, ALockThatCannotBeLookedAtIsCountedAndKept)
{
    const struct {
        const char* what;
        std::function<bool()> fault;
    } faults[] = {
        {"no descriptor left", leaveTwoDescriptors},
        {"no lock to give", refuseSharedLocks},
    };
    int n = 0;
    for (const auto& f : faults) {
        for (const bool own : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (own ? ", this process's own lock" : ", another copy's lock"));
            const std::string identifier =
                "org.orvo.test.fault." + std::to_string(getpid()) + "." + std::to_string(n++);
            std::unique_ptr<orvo_test::OtherRunningCopy> other;
            if (!own) {
                other = std::make_unique<orvo_test::OtherRunningCopy>(runningApplicationsFolder(), identifier,
                                                                      "no display\n");
                ASSERT_TRUE(other->running());
            }
            const pid_t expected = own ? 0 : other->number();
            const pid_t child = fork();
            if (child == 0) {
                // 2: the set-up failed; 3: the count was wrong; 4: the own file went.
                if (own && !registerUnlessAnotherRuns(identifier).empty())
                    _exit(2);
                const std::string ownFile =
                    runningApplicationsFolder() + "/" + identifier + "." + std::to_string(getpid()) + ".lock";
                if (!f.fault())
                    _exit(2);
                const std::vector<pid_t> found =
                    own ? runningProcessesWithBundleIdentifier(identifier, identifier)
                        : runningProcessesWithBundleIdentifier(identifier, "other");
                if (found != std::vector<pid_t>{own ? getpid() : expected})
                    _exit(3);
                if (own && access(ownFile.c_str(), F_OK) != 0)
                    _exit(4);
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const char* outcomes[] = {"counted and kept", "?", "no set-up", "miscounted",
                                      "its own lock removed"};
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
            EXPECT_STREQ(outcomes[code <= 4 ? code : 1], "counted and kept") << "status " << status;
            if (other) {
                const std::string file = runningApplicationsFolder() + "/" + identifier + "." +
                                         std::to_string(other->number()) + ".lock";
                EXPECT_TRUE(std::filesystem::exists(file)) << "the running copy's lock is kept";
            }
            std::vector<std::filesystem::path> left;
            for (const auto& entry : std::filesystem::directory_iterator(runningApplicationsFolder()))
                if (entry.path().filename().string().rfind(identifier + ".", 0) == 0)
                    left.push_back(entry.path());
            for (const std::filesystem::path& path : left)
                std::filesystem::remove(path);
        }
    }
}

// Where fresh processes put their locks, each case with two copies of the probe: the first
// registers and runs on, the second must find it.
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
    // The variables that once chose the folder, and the tests' base of the locks (none when empty).
    Environment environment(const std::string& runtime, const std::string& base = "") const
    {
        return {{"HOME", home().string()},
                {"XDG_RUNTIME_DIR", runtime},
                {"XDG_STATE_HOME", ""},
                {"ORVO_RUNNING_BASE", base}};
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
    // Starts a first copy with `first` and, while it runs, a second with `second`, both through
    // `wrapper` (a program and its arguments, given the probe's command line after them) when one
    // is given; answers what the first said and whether the second found it.
    std::pair<std::string, std::string> startTwo(const Environment& first, const Environment& second,
                                                 const std::vector<std::string>& wrapper = {})
    {
        const auto start = [&](std::vector<std::string> args, const Environment& environment,
                               const char* log) {
            args.insert(args.begin(), ORVO_RUNNING_COPY_PROBE);
            args.insert(args.begin(), wrapper.begin(), wrapper.end());
            const std::string program = args.front();
            args.erase(args.begin());
            return std::make_unique<orvo_test::ChildProgram>(program, args, environment,
                                                             (m_root / log).string());
        };
        const auto holder = start({kIdentifier, "hold"}, first, "first.txt");
        const std::string firstSaid = said(*holder);
        const auto finder = start({kIdentifier}, second, "second.txt");
        EXPECT_TRUE(orvo_test::ChildProgram::exitedWith(finder->wait(std::chrono::seconds(20)), 0));
        return {firstSaid, finder->log() == "others " + std::to_string(holder->pid()) + "\n"
                               ? "finds the first"
                               : finder->log()};
    }
    static mode_t modeOf(const std::string& path)
    {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
    }

    std::filesystem::path home() const { return m_root / "home"; }

    static constexpr const char* kIdentifier = "org.orvo.test.folder";
};

// Every copy of the user's finds every other however each was started: from the desktop, with su
// or sudo, from cron or with an emptied environment, each with its own run-time folder, HOME and
// state folder or none. The copies run in mount namespaces of their own, where the home the
// password database names for the user is the test's folder "home" and /tmp the test's folder
// "tmp", in which another user made /tmp/orvo-<uid> first: nothing of the user's is touched and the
// folder in /tmp is no hindrance. The probe runs from a descriptor opened before the mounts, so
// that it is found wherever the build folder is.
TEST_F(RunningApplicationsFolder, EveryCopyFindsTheOthersWhateverItsEnvironment)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make mount namespaces and give a folder to another user";
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || !user->pw_dir || std::filesystem::path(user->pw_dir) == "/" ||
        !std::filesystem::is_directory(user->pw_dir))
        GTEST_SKIP() << "the password database names no home folder of its own for user " << ::geteuid();
    const std::string pwHome = user->pw_dir;
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string locks = "/.local/state/orvo/running/" + std::string(host);
    folder("tmp", 01777);
    const std::string squatted = folder("tmp/orvo-" + std::to_string(::getuid()), 0700, 65534);
    folder("tmp/" + m_root.filename().string(), 0700);
    // The sanitizers' suppression files lie in the tree, which the private /tmp hides where the tree
    // is below /tmp; the probe needs none of them.
    const std::string script =
        "unset TSAN_OPTIONS LSAN_OPTIONS; exec 3<\"$1\" && mount --bind \"$2/home\" \"$3\" && mount --bind "
        "\"$2\" \"$2/tmp/${2##*/}\" && "
        "mount --rbind \"$2/tmp\" /tmp || { echo no namespace; exit 0; }; shift 4; exec /proc/self/fd/3 "
        "\"$@\"";
    const std::vector<std::string> wrapper{
        "unshare", "--mount", "--propagation",         "private",       "sh",  "-c",
        script,    "sh",      ORVO_RUNNING_COPY_PROBE, m_root.string(), pwHome};
    const std::string elsewhere = folder("elsewhere", 0700);
    const struct {
        const char* what;
        std::function<std::pair<Environment, Environment>()> prepare;
    } cases[] = {
        {"from the desktop and without a run-time folder",
         [&] { return std::make_pair(environment(folder("run", 0700)), environment("")); }},
        {"each with a run-time folder of its own",
         [&] { return std::make_pair(environment(folder("run", 0700)), environment(folder("run2", 0700))); }},
        {"with another HOME and state folder (su)",
         [&] {
             return std::make_pair(environment(""), Environment{{"HOME", elsewhere},
                                                                {"XDG_RUNTIME_DIR", ""},
                                                                {"XDG_STATE_HOME", elsewhere},
                                                                {"ORVO_RUNNING_BASE", ""}});
         }},
        {"with an emptied environment (env -i)",
         [&] {
             return std::make_pair(environment(folder("run", 0700)), Environment{{"HOME", ""},
                                                                                 {"XDG_RUNTIME_DIR", ""},
                                                                                 {"XDG_STATE_HOME", ""},
                                                                                 {"ORVO_RUNNING_BASE", ""}});
         }},
        {"with the orvo folder open to others",
         [&] {
             folder("home/.local/state/orvo", 0755);
             folder("home/.local/state/orvo/running", 0777);
             return std::make_pair(environment(""), environment(""));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [firstEnvironment, secondEnvironment] = c.prepare();
        const auto [first, second] = startTwo(firstEnvironment, secondEnvironment, wrapper);
        if (first == "no namespace\n" || first.find("unshare:") == 0)
            GTEST_SKIP() << "no mount namespace: " << first;
        EXPECT_EQ(first, "folder " + pwHome + locks + "\n");
        EXPECT_EQ(second, "finds the first");
        for (const std::string& below :
             {locks, std::string("/.local/state/orvo/running"), std::string("/.local/state/orvo")})
            EXPECT_EQ(modeOf(home().string() + below), static_cast<mode_t>(S_IFDIR | 0700)) << below;
        EXPECT_TRUE(std::filesystem::is_empty(squatted));
        for (const char* made : {"run", "run2", "home/.local"})
            std::filesystem::remove_all(m_root / made);
    }
}

// Where no folder can be had, or the locks in it cannot be, a starting copy says so in one line and
// runs on, also when it counts its copies again.
TEST_F(RunningApplicationsFolder, WhereTheGuardCannotWorkTheUserIsToldOnceAndTheProgramRunsOn)
{
    const std::string file = (m_root / "file").string();
    orvo_test::writeText(file, "");
    const bool root = ::geteuid() == 0;
    const std::string theirs = folder("theirs", 0700, root ? 65534 : static_cast<uid_t>(-1));
    const std::string open = folder("open", 0777);
    const std::string linked = folder("linked", 0700);
    std::filesystem::create_symlink(folder("elsewhere", 0700), m_root / "linked/orvo");
    const std::string mine = folder("mine", 0700);
    folder("mine/orvo", 0700, root ? 65534 : static_cast<uid_t>(-1));
    const std::string locks = folder("run/orvo/running", 0700);
    folder(std::string("run/orvo/running/") + kIdentifier + ".lock", 0700);
    const struct {
        const char* what;
        std::string base;
        std::string why;
        std::string locks;
    } cases[] = {
        {"a base that is a file", file, "cannot open the folder " + file + ": Not a directory", ""},
        {"a base that is another user's", theirs, root ? "the folder " + theirs + " is another user's" : "",
         ""},
        {"a base others may write in", open, "others may write in the folder " + open, ""},
        {"its orvo folder a link", linked, "the folder " + linked + "/orvo is a link", ""},
        {"its orvo folder another user's", mine, root ? "the folder " + mine + "/orvo is another user's" : "",
         ""},
        {"a folder in place of the guard's lock", (m_root / "run").string(),
         "cannot open " + locks + "/" + kIdentifier + ".lock: Is a directory", locks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.why.empty())
            continue; // only root can give a folder to another user
        orvo_test::ChildProgram probe(ORVO_RUNNING_COPY_PROBE, {kIdentifier}, environment("", c.base),
                                      (m_root / "said.txt").string());
        EXPECT_TRUE(orvo_test::ChildProgram::exitedWith(probe.wait(std::chrono::seconds(20)), 0));
        EXPECT_EQ(probe.log(), "This program cannot make sure that it runs only once: " + c.why +
                                   ".\nfolder " + c.locks + "\n");
    }
}

} // namespace
