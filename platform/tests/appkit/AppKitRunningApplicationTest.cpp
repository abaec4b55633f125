// The running applications of the user: each copy holds a lock file that records where it shows,
// a copy that ended is neither counted nor kept, and a starting copy registers only while no
// other runs.
#include <AppKit/NSRunningApplication.h>
#include <OrvoPlatform/RunningApplications.h>
#include <OrvoTesting/OtherRunningCopy.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using orvo::platform::appkit::registerUnlessAnotherRuns;
using orvo::platform::appkit::runningApplicationsFolder;
using orvo::platform::appkit::RunningCopy;
using orvo::platform::appkit::runningProcessesWithBundleIdentifier;

TEST(AppKitRunningApplication, CopiesAreCountedWhileTheyRun)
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

TEST(AppKitRunningApplication, IdentifiersThatCannotNameAFileFindNothing)
{
    for (const char* identifier : {"", ".hidden", "a/b", "../x"})
        EXPECT_TRUE(runningProcessesWithBundleIdentifier(identifier, identifier).empty()) << identifier;
}

// A starting copy with no other running registers, its file recording where it shows (the tests'
// headless display: no screen); one that finds another registers nothing and answers it.
TEST(AppKitRunningApplication, AStartingCopyRegistersOnlyWhileNoOtherRuns)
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
TEST(AppKitRunningApplication, ARunningCopysRecordIsReadWithCare)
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

} // namespace
