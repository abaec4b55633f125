// The start-up settings' files under a writer that is killed at random moments: a child process
// writes the control panel's preferences and a login item in a loop and is killed with SIGKILL;
// after each kill every file is whole, either the old or the new version.
#include <gtest/gtest.h>

#include <OrvoTesting/ConfigFoldersTest.h>

#include <CoreFoundation/CFURL.h>
#include <CoreServices/LSSharedFileList.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "StartupManager.h"

namespace {

namespace fs = std::filesystem;
using orvo_test::readText;

class StartupFilesTest : public orvo_test::ConfigFoldersTest {
protected:
    void SetUp() override
    {
        ConfigFoldersTest::SetUp();
        if (HasFatalFailure())
            return;
        // The login item starts a program file of the test's own (the application's bundle exists
        // only when the tests run inside theirs).
        m_program = m_root / "bin" / "kessa-at-login";
        orvo_test::writeTextWithFolders(m_program, "#!/bin/sh\n");
        fs::permissions(m_program, fs::perms::owner_all);
        m_preferences = m_user / (StartupManager::domain() + ".plist");
        m_autostart = m_user / "autostart";
    }

    // Adds a login item that starts m_program.
    LSSharedFileListItemRef addLoginItem(LSSharedFileListRef list) const
    {
        const std::string path = m_program.string();
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8*>(path.data()), static_cast<CFIndex>(path.size()), false);
        LSSharedFileListItemRef item = LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast, nullptr,
                                                                     nullptr, url, nullptr, nullptr);
        CFRelease(url);
        return item;
    }

    // One round of the writer: both preferences as the bits of `round` say, then the login item
    // added and removed again.
    void writeRound(unsigned round, LSSharedFileListRef list) const
    {
        StartupManager::get().setStartMinimized(round & 1);
        StartupManager::get().setShowTooltips(round & 2);
        if (LSSharedFileListItemRef item = addLoginItem(list)) {
            LSSharedFileListItemRemove(list, item);
            CFRelease(item);
        }
    }

    // A writer process: after `rounds` rounds it exits; with 0 it writes until it is killed. It
    // writes one byte to `ready` (when not -1) before its first round. With `configHome` it
    // writes there instead of m_user.
    pid_t startWriter(unsigned firstRound, unsigned rounds, int ready, const fs::path& configHome = {}) const
    {
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        if (!configHome.empty())
            setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        LSSharedFileListRef list =
            LSSharedFileListCreate(nullptr, kLSSharedFileListSessionLoginItems, nullptr);
        StartupManager::get();
        if (ready >= 0 && write(ready, "r", 1) != 1)
            _exit(2);
        for (unsigned round = firstRound; rounds == 0 || round < firstRound + rounds; ++round)
            writeRound(round, list);
        _exit(0);
    }

    static int waitFor(pid_t pid)
    {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    // The files in the folder whose names start with a dot: writes that a kill interrupted.
    static std::vector<fs::path> leftovers(const fs::path& folder)
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string()[0] == '.')
                files.push_back(it->path());
        return files;
    }

    fs::path m_program, m_preferences, m_autostart;
};

TEST_F(StartupFilesTest, KilledWriterLeavesWholeFiles)
{
    // The versions a writer can leave: the preferences file of each of the four rounds' values, and
    // the one text of the login item's entry (caught while it is there).
    std::map<std::string, unsigned> preferenceTexts; // the text -> the round's two bits
    const auto started = std::chrono::steady_clock::now();
    constexpr unsigned kLearnRounds = 16;
    for (unsigned round = 0; round < kLearnRounds; ++round) {
        ASSERT_EQ(waitFor(startWriter(round, 1, -1)), 0);
        preferenceTexts[readText(m_preferences)] = round & 3;
    }
    const auto perRound = (std::chrono::steady_clock::now() - started) / kLearnRounds;
    ASSERT_EQ(preferenceTexts.size(), 4u);
    std::string entryText;
    {
        LSSharedFileListRef list =
            LSSharedFileListCreate(nullptr, kLSSharedFileListSessionLoginItems, nullptr);
        LSSharedFileListItemRef item = addLoginItem(list);
        ASSERT_NE(item, nullptr);
        for (const fs::directory_entry& entry : fs::directory_iterator(m_autostart))
            entryText = readText(entry.path());
        LSSharedFileListItemRemove(list, item);
        CFRelease(item);
        CFRelease(list);
    }
    ASSERT_NE(entryText.find("Exec=" + m_program.string() + "\n"), std::string::npos) << entryText;

    // Each writer is killed at a random moment within about two of its rounds after it started
    // writing, so kills land in every step of a round. Four folders have a writer each at a time;
    // all are started and killed from this thread, as a process forked while another thread holds
    // a lock could never take it.
    const auto window = std::max<std::chrono::microseconds>(
        std::chrono::duration_cast<std::chrono::microseconds>(perRound * 2), std::chrono::microseconds(200));
    std::uniform_int_distribution<long> delay(0, window.count());
    std::mt19937 random(20241218);
    constexpr unsigned kKills = 1000, kFolders = 4;
    struct Writer {
        fs::path config, preferences, autostart;
        pid_t pid = -1;
        std::chrono::steady_clock::time_point killAt;
    };
    std::vector<Writer> writers(kFolders);
    unsigned begun = 0, interrupted = 0;
    auto start = [&](Writer& writer) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        writer.pid = startWriter(begun * 7, 0, ready[1], writer.config);
        ++begun;
        close(ready[1]);
        pollfd readable{ready[0], POLLIN, 0};
        char byte = 0;
        const bool isReady = poll(&readable, 1, 20000) == 1 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        ASSERT_TRUE(isReady) << "writer " << begun << " did not start";
        writer.killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(delay(random));
    };
    for (unsigned folder = 0; folder < kFolders; ++folder) {
        Writer& writer = writers[folder];
        writer.config = m_root / ("writer-" + std::to_string(folder));
        writer.preferences = writer.config / m_preferences.filename();
        writer.autostart = writer.config / "autostart";
        fs::create_directories(writer.autostart);
        fs::copy_file(m_preferences, writer.preferences);
        start(writer);
        ASSERT_FALSE(HasFatalFailure());
    }
    for (unsigned kill = 0; kill < kKills; ++kill) {
        Writer& writer =
            *std::min_element(writers.begin(), writers.end(), [](const Writer& a, const Writer& b) {
                return a.pid > 0 && (b.pid <= 0 || a.killAt < b.killAt);
            });
        std::this_thread::sleep_until(writer.killAt);
        ::kill(writer.pid, SIGKILL);
        const int status = waitFor(writer.pid);
        writer.pid = -1;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed, kill " << kill;

        const std::string preferences = readText(writer.preferences);
        ASSERT_EQ(preferenceTexts.count(preferences), 1u) << "kill " << kill << ":\n" << preferences;
        std::error_code error;
        for (fs::directory_iterator it(writer.autostart, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().extension() == ".desktop") {
                ASSERT_EQ(readText(it->path()), entryText) << "kill " << kill << ": " << it->path();
            }
        }
        // Interrupted writes leave their temporary files, which no reader looks at; counted and
        // cleared, so that each round starts from the same folders.
        for (const fs::path& where : {writer.config, writer.autostart})
            for (const fs::path& file : leftovers(where)) {
                ++interrupted;
                fs::remove(file);
            }
        if (begun < kKills) {
            start(writer);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    // The last whole file of one folder becomes the one the next start reads.
    fs::copy_file(writers[0].preferences, m_preferences, fs::copy_options::overwrite_existing);
    RecordProperty("interrupted_writes", static_cast<int>(interrupted));
    std::printf("%u kills, %u of them while a temporary file was being written\n", kKills, interrupted);
    std::fflush(stdout); // before the reader is forked, so that its exit cannot write it again

    // The next start reads what the last whole file holds.
    const std::string last = readText(m_preferences);
    const bool minimized = preferenceTexts[last] & 1, tooltips = preferenceTexts[last] & 2;
    const pid_t reader = fork();
    if (reader == 0)
        _exit((StartupManager::get().getStartMinimized() == minimized ? 0 : 1) |
              (StartupManager::get().getShowTooltips() == tooltips ? 0 : 2));
    EXPECT_EQ(waitFor(reader), 0) << last;
}

} // namespace
