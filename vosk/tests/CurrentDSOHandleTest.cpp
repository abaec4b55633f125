// Tests finding the bundle of the current image from its path.
#include "Vosk/CurrentDSOHandle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

namespace {

// A temporary folder, removed with the object.
struct TempFolder {
    fs::path path = fs::canonical(fs::temp_directory_path()) / fs::unique_path("vosk-dso-%%%%%%%%");
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

TEST(CurrentDSOHandle, BundleFolderOfAnImagePath)
{
    TempFolder temp;
    fs::create_directories(temp.path / "Kessa.app/Contents/MacOS");
    fs::create_symlink(temp.path / "Kessa.app", temp.path / "Link.app");
    const std::string bundle = (temp.path / "Kessa.app").string();
    struct Case {
        std::string image, folder;
    } cases[] = {
        {bundle + "/Contents/MacOS/kessa", bundle},
        {(temp.path / "Link.app/Contents/MacOS/kessa").string(), bundle}, // made canonical
        {(temp.path / "Kessa.app/Contents/kessa").string(), ""},          // not in Contents/MacOS
        {(temp.path / "Gone.app/Contents/MacOS/kessa").string(), ""},     // no such folder
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.folder, Orvo::Vosk::DETAIL::bundleFolderOfImage(c.image)) << c.image;
}

TEST(CurrentDSOHandle, NullOutsideABundleAndTriedAgain)
{
    if (std::getenv("VOSK_TEST_BUNDLE"))
        GTEST_SKIP() << "running inside the test bundle";
    EXPECT_EQ(nullptr, Orvo::Vosk::resolveCurrentDSOHandle());
    EXPECT_EQ(nullptr, Orvo::Vosk::getCurrentDSOHandle());
    EXPECT_EQ(nullptr, Orvo::Vosk::getCurrentDSOHandle());
    Orvo::Vosk::releaseCurrentDSOHandle(); // nothing to release
    EXPECT_EQ(nullptr, Orvo::Vosk::getCurrentDSOHandle());
}

// Run by InsideABundle in a copy of this program placed in a bundle.
TEST(CurrentDSOHandle, ChildFindsItsBundle)
{
    const char* expected = std::getenv("VOSK_TEST_BUNDLE");
    if (!expected)
        GTEST_SKIP() << "only inside the test bundle";
    CFBundleRef bundle = Orvo::Vosk::getCurrentDSOHandle();
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(bundle, Orvo::Vosk::getCurrentDSOHandle()) << "cached";
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    char path[4096] = {};
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof(path)));
    CFRelease(url);
    EXPECT_EQ(fs::path(expected), fs::path(path));
    Orvo::Vosk::releaseCurrentDSOHandle();
}

TEST(CurrentDSOHandle, InsideABundle)
{
    if (std::getenv("VOSK_TEST_BUNDLE"))
        GTEST_SKIP() << "running inside the test bundle";
    TempFolder temp;
    fs::path bundle = temp.path / "Kessa.app";
    fs::create_directories(bundle / "Contents/MacOS");
    std::ofstream(bundle.string() + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.orvo.test</string></dict></plist>\n";
    fs::path exe = bundle / "Contents/MacOS/kessa";
    fs::copy_file(fs::canonical("/proc/self/exe"), exe);

    std::string env = "VOSK_TEST_BUNDLE=" + bundle.string();
    std::string filter = "--gtest_filter=CurrentDSOHandle.ChildFindsItsBundle";
    // The loader names the main program after argv[0]; a bare command name must still be found.
    std::string argv0 = "kessa";
    char* argv[] = {argv0.data(), filter.data(), nullptr};
    char* envp[] = {env.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp));
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
