// Tests atomic file writes: the mode given, links at the name, failures and no temporaries left.
#include <OrvoPlatform/AtomicFile.h>
#include <OrvoTesting/ChildProcess.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvo::platform::keepFileAside;
using orvo::platform::makeFolders;
using orvo::platform::writeFileAtomically;
using orvo_test::readText;

class AtomicFileTest : public orvo_test::TemporaryFolderTest {
protected:
    std::string write(const fs::path& path, const std::string& text, mode_t mode = 0600)
    {
        return writeFileAtomically(path.string(), text.data(), text.size(), mode);
    }
    // The names in the test's folder, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(m_root))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(AtomicFileTest, WritesAndReplacesWithTheModeGivenAndLeavesNoTemporary)
{
    const fs::path file = m_root / "prefs.plist";
    ASSERT_EQ(write(file, "first", 0644), "");
    EXPECT_EQ(readText(file), "first");
    ASSERT_EQ(write(file, "second"), "");
    EXPECT_EQ(readText(file), "second");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"prefs.plist"});
    ASSERT_EQ(write(file, ""), "") << "an empty file is a file";
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(AtomicFileTest, ALinkAtTheNameIsReplacedAndItsTargetKept)
{
    const fs::path target = m_root / "target";
    const fs::path file = m_root / "flash";
    {
        std::ofstream(target) << "precious";
    }
    fs::create_symlink(target, file);
    // Links at the names a careless writer would use for its temporary.
    fs::create_symlink(target, m_root / "flash.tmp");
    fs::create_symlink(target, m_root / ".flash.tmp");
    ASSERT_EQ(write(file, "new"), "");
    EXPECT_EQ(readText(target), "precious");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(readText(file), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{".flash.tmp", "flash", "flash.tmp", "target"}));
}

TEST_F(AtomicFileTest, AFailedWriteSaysWhyKeepsTheOldFileAndLeavesNoTemporary)
{
    const fs::path file = m_root / "flash";
    ASSERT_EQ(write(file, "old"), "");

    EXPECT_EQ(write(m_root / "missing" / "flash", "x")
                  .rfind("cannot create a temporary file in " + (m_root / "missing").string() + ": ", 0),
              0u);

    // A full disk, as a file size limit makes it: the write of the temporary fails.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2, 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = write(file, std::string(4096, 'n'));
        [[maybe_unused]] ssize_t n = ::write(channel[1], error.data(), error.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string error;
    char buffer[256];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(error.rfind("cannot write " + m_root.string() + "/.flash.orvo-tmp-", 0), 0u) << error;
    EXPECT_NE(error.find(": File too large"), std::string::npos) << error;
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"flash"});
}

// A folder with write and search rights but no read right (mode 0300) cannot be opened to be
// flushed; the file is written all the same and the write is no failure.
TEST_F(AtomicFileTest, AFolderThatCannotBeFlushedStillTakesTheFile)
{
    const fs::path folder = m_root / "noread";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0300);
    if (::geteuid() == 0) {
        ::chmod(m_root.c_str(), 0711);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    const int status = orvo_test::runInChild(
        [&] {
            if (!write(folder / "prefs.plist", "kept").empty())
                return 1;
            return write(folder / "prefs.plist", "again").empty() ? 0 : 2;
        },
        true);
    EXPECT_EQ(status, 0);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(readText(folder / "prefs.plist"), "again");
}

// The temporaries a crash left are removed at the next write: only regular files of this user
// that carry the writer's mark, and only old ones, as a live writer's is new. The user's own files
// beside it stay, old ones named as an earlier version named its temporaries among them.
TEST_F(AtomicFileTest, TemporariesACrashLeftAreRemovedAtTheNextWrite)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {".flash.orvo-tmp-aB3xY9", true, true},   {".flash.orvo-tmp-Zz0000", true, true},
        {".flash.orvo-tmp-new123", false, false}, // a live writer's
        {".flash.orvo-tmp-abc", true, false},     // not of the pattern
        {".flash.orvo-tmp-abcdefg", true, false}, {".flash.orvo-tmp-ab.def", true, false},
        {".other.orvo-tmp-aB3xY9", true, false}, // another file's
        {".flash.orvo-tmp-foreig", true, !root}, // another user's, when the test can make one
        {".flash.backup", true, false},          // the user's own
        {".flash.abcdef", true, false},           {".flash.aB3xY9", true, false},
        {"flash.orvo-tmp-aB3xY9", true, false},
    };
    const auto setOld = [](const fs::path& file) {
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
    };
    std::vector<std::string> expected{"flash", "target"};
    for (const auto& c : cases) {
        std::ofstream(m_root / c.name) << "left";
        if (c.old)
            setOld(m_root / c.name);
        if (!c.removed)
            expected.push_back(c.name);
    }
    if (root) {
        ASSERT_EQ(::chown((m_root / ".flash.orvo-tmp-foreig").c_str(), 65534, 65534), 0);
    }
    std::ofstream(m_root / "target") << "kept";
    fs::create_symlink(m_root / "target", m_root / ".flash.orvo-tmp-linked");
    setOld(m_root / ".flash.orvo-tmp-linked");
    expected.push_back(".flash.orvo-tmp-linked");
    std::sort(expected.begin(), expected.end());

    ASSERT_EQ(write(m_root / "flash", "new"), "");
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(readText(m_root / "target"), "kept");
    EXPECT_EQ(readText(m_root / ".flash.backup"), "left");
}

TEST_F(AtomicFileTest, MakesMissingFoldersWithTheModeGiven)
{
    const fs::path deep = m_root / "state" / "orvo" / "kessa";
    ASSERT_EQ(makeFolders(deep.string(), 0700), "");
    for (const fs::path& folder : {m_root / "state", m_root / "state" / "orvo", deep}) {
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(makeFolders(deep.string() + "/"), "") << "a folder that exists";
    fs::create_symlink(deep, m_root / "link");
    EXPECT_EQ(makeFolders((m_root / "link").string()), "") << "a link to a folder";

    std::ofstream(m_root / "plain") << "x";
    EXPECT_NE(makeFolders((m_root / "plain" / "below").string()), "");
    EXPECT_NE(makeFolders((m_root / "plain").string()), "");
}

// A file kept aside goes to the first free name and never over anything there: neither an older
// file kept aside nor a planted link, which is not followed.
TEST_F(AtomicFileTest, AFileIsKeptAsideUnderTheFirstFreeName)
{
    const fs::path file = m_root / "flash";
    const fs::path target = m_root / "target";
    struct Case {
        const char* taken; // names beside the file before it is kept aside
        const char* used;  // the name it is kept as
    } cases[] = {
        {"", "flash.bak"},
        {"flash.bak", "flash.bak.1"},
        {"flash.bak flash.bak.1 flash.bak.3", "flash.bak.2"},
        {"link:flash.bak", "flash.bak.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        orvo_test::writeText(target, "precious");
        std::vector<std::string> before;
        std::istringstream taken(c.taken);
        for (std::string name; taken >> name;) {
            if (name.rfind("link:", 0) == 0)
                fs::create_symlink(target, m_root / (name = name.substr(5)));
            else
                orvo_test::writeText(m_root / name, "older " + name);
        }
        orvo_test::writeText(file, "damaged");
        std::string error;
        EXPECT_EQ(keepFileAside(file.string(), error), (m_root / c.used).string());
        EXPECT_EQ(error, "");
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        EXPECT_EQ(readText(m_root / c.used), "damaged");
        EXPECT_FALSE(fs::is_symlink(m_root / c.used));
        EXPECT_EQ(readText(target), "precious");
        std::istringstream again(c.taken);
        for (std::string name; again >> name;) {
            if (name.rfind("link:", 0) == 0) {
                EXPECT_TRUE(fs::is_symlink(m_root / name.substr(5)));
            } else {
                EXPECT_EQ(readText(m_root / name), "older " + name);
            }
        }
    }
}

// With every name taken the file stays where it is, and the failure says so.
TEST_F(AtomicFileTest, AFileWithoutAFreeNameToBeKeptAsIsStays)
{
    const fs::path file = m_root / "prefs.plist";
    orvo_test::writeText(file, "damaged");
    orvo_test::writeText(m_root / "prefs.plist.bak", "0");
    for (int i = 1; i < 100; ++i)
        orvo_test::writeText(m_root / ("prefs.plist.bak." + std::to_string(i)), std::to_string(i));
    std::string error;
    EXPECT_EQ(keepFileAside(file.string(), error), "");
    EXPECT_EQ(error.rfind("no free name to keep " + file.string() + " aside", 0), 0u) << error;
    EXPECT_EQ(readText(file), "damaged");
    EXPECT_EQ(readText(m_root / "prefs.plist.bak.99"), "99");
    EXPECT_EQ(keepFileAside((m_root / "missing").string(), error), "");
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

} // namespace
