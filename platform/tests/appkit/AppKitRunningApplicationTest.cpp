// The running applications of the user: each copy holds a lock file, a copy that ended is neither
// counted nor kept, and a starting copy registers only while no other runs.
#include <AppKit/NSRunningApplication.h>
#include <OrvoPlatform/RunningApplications.h>
#include <OrvoTesting/OtherRunningCopy.h>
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

// A starting copy with no other running registers; one that finds another registers nothing and
// answers it.
TEST(AppKitRunningApplication, AStartingCopyRegistersOnlyWhileNoOtherRuns)
{
    const std::string identifier = "org.orvo.test.starting." + std::to_string(getpid());
    const std::string own =
        runningApplicationsFolder() + "/" + identifier + "." + std::to_string(getpid()) + ".lock";
    {
        orvo_test::OtherRunningCopy other(runningApplicationsFolder(), identifier);
        ASSERT_TRUE(other.running());
        const std::vector<RunningCopy> found = registerUnlessAnotherRuns(identifier);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].pid, other.number());
        EXPECT_FALSE(std::filesystem::exists(own));
        EXPECT_EQ(runningProcessesWithBundleIdentifier(identifier, "other"),
                  std::vector<pid_t>{other.number()});
    }
    EXPECT_TRUE(registerUnlessAnotherRuns(identifier).empty());
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_EQ(runningProcessesWithBundleIdentifier(identifier, identifier), std::vector<pid_t>{getpid()});
    // Once registered, a copy does not count itself as another.
    EXPECT_TRUE(registerUnlessAnotherRuns(identifier).empty());
    std::filesystem::remove(own);
    std::filesystem::remove(runningApplicationsFolder() + "/" + identifier + ".lock");
}

} // namespace
