// The start-up settings as a user meets them across runs: each run of the control panel is a child
// process of the test with the test's own preferences and autostart folders.
#include <gtest/gtest.h>

#include <OrvoTesting/ChildProcess.h>
#include <OrvoTesting/ConfigFoldersTest.h>

#include <CoreFoundation/CFBundle.h>
#include <CoreServices/LSSharedFileList.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "StartupManager.h"

namespace {

namespace fs = std::filesystem;

// Drives StartupManager in child processes and checks, from the parent, both what they report and
// the files they leave. A case sets up files or permissions, runs a lambda in a child, compares
// its exit status with the expected one and often looks at the folders afterwards. What a later
// run reports must therefore come from disk, not from memory kept by an earlier one. Cases that
// turn the login item on need an application bundle around the executable, so they check for it
// first. The fixture's m_user folder holds the preferences file and the autostart folder that both
// sides work on.
class StartupManagerTest : public orvo_test::ConfigFoldersTest {
protected:
    // Runs `body` as a run of its own of the control panel; its result, 0 for success.
    static int run(const std::function<int(StartupManager&)>& body)
    {
        // StartupManager::get() is called inside the child, so each run starts with a manager of
        // its own. The false leaves the child's rights as they are; cases about read-only folders
        // call runInChild themselves with true, because root is not held back by permission bits.
        return orvo_test::runInChild([&] { return body(StartupManager::get()); }, false);
    }

    // The order is whatever the file system gives, so with more than one entry a caller must not
    // rely on an index.
    std::vector<fs::path> entries() const
    {
        std::vector<fs::path> files;
        std::error_code error;
        // The error_code forms do not throw: a missing autostart folder ends the loop at once and
        // gives an empty list, the same as an empty folder.
        for (fs::directory_iterator it(m_user / "autostart", error), end; !error && it != end;
             it.increment(error))
            files.push_back(it->path());
        return files;
    }

    // The login item is the bundle's: outside one there is nothing to start at login. The suite runs
    // from the test bundle, also when the test executable is started by hand.
    static bool inBundle()
    {
        // A Copy function hands over ownership, so the URL is released below, but only when not
        // null, as CFRelease does not accept null.
        CFURLRef url = CFBundleCopyBundleURL(CFBundleGetMainBundle());
        UInt8 path[4096] = {};
        // The true resolves the URL against its base, giving an absolute path. A null URL stops
        // the test before the conversion.
        const bool found = url && CFURLGetFileSystemRepresentation(url, true, path, sizeof(path));
        if (url)
            CFRelease(url);
        return found && fs::path(reinterpret_cast<const char*>(path)).extension() == ".app";
    }
    // inBundle(), with a failure naming the fix when not.
    static bool needBundle()
    {
        // Outside a bundle the case fails instead of passing unseen. ADD_FAILURE does not leave
        // the test, so the caller has to return when this gives false.
        if (inBundle())
            return true;
        ADD_FAILURE() << "this case needs the application bundle: add its suite to bundledSuites in "
                         "controlpanel/CMakeLists.txt";
        return false;
    }

    static std::string read(const fs::path& file)
    {
        std::ostringstream text;
        // A file that cannot be opened gives an empty string, so a missing entry shows up as a
        // failed text comparison.
        text << std::ifstream(file).rdbuf();
        return text.str();
    }
};

TEST_F(StartupManagerTest, FirstStartHasTheDefaults)
{
    // The domain is also the preferences file's name, as the cases below build it; another value
    // would leave stored preferences unread.
    EXPECT_EQ(StartupManager::domain(), "com.orvo.ControlPanel");
    EXPECT_EQ(run([](StartupManager& startup) {
                  // Each wrong default sets its own bit: 1 for minimized on, 2 for tooltips off, 4
                  // for autostart on. A status of 6 would mean tooltips off and autostart on.
                  return (startup.getStartMinimized() ? 1 : 0) | (startup.getShowTooltips() ? 0 : 2) |
                         (startup.getAutostart() ? 4 : 0);
              }),
              0);
    // Asking for the settings must not create a login item.
    EXPECT_TRUE(entries().empty());
}

TEST_F(StartupManagerTest, PreferencesPersistIntoTheNextRun)
{
    struct Case {
        bool startMinimized, showTooltips;
    };
    // The first case is the opposite of both defaults, and each later one changes at least one
    // value of the case before. A write that got lost would therefore show as the older value.
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << c.startMinimized << c.showTooltips);
        ASSERT_EQ(run([&](StartupManager& startup) {
                      startup.setStartMinimized(c.startMinimized);
                      startup.setShowTooltips(c.showTooltips);
                      return 0;
                  }),
                  0);
        EXPECT_EQ(run([&](StartupManager& startup) {
                      return (startup.getStartMinimized() == c.startMinimized ? 0 : 1) |
                             (startup.getShowTooltips() == c.showTooltips ? 0 : 2);
                  }),
                  0);
    }
}

// A preferences folder that takes no new file (read-only; checked without root rights, which would
// ignore it) still gives what it holds, and a change leaves the file as it is.
TEST_F(StartupManagerTest, AReadOnlyFolderStillGivesTheStoredPreferences)
{
    const fs::path file = m_user / (StartupManager::domain() + ".plist");
    // Both values are the opposite of the defaults, so falling back to the defaults cannot pass
    // for reading the file.
    const std::string stored = orvo_test::plistWith("\t<key>StartMinimized</key>\n\t<integer>1</integer>\n"
                                                    "\t<key>ShowTooltips</key>\n\t<integer>0</integer>\n");
    orvo_test::writeTextWithFolders(file, stored);
    // The child may run as another user, so group and others need read access too.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    // Read and execute let the child list the folder and reach the file, but without write
    // permission nothing can be created, renamed or removed in it.
    fs::permissions(m_user, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(orvo_test::runInChild(
                  [] {
                      StartupManager& startup = StartupManager::get();
                      // Taken before the change below, which could alter the value held in memory.
                      const int read =
                          (startup.getStartMinimized() ? 0 : 1) | (startup.getShowTooltips() ? 2 : 0);
                      // The stored value is 0, so if this change reached the disk, the text
                      // compared at the end would differ.
                      startup.setShowTooltips(true);
                      return read;
                  },
                  true),
              0);
    EXPECT_EQ(orvo_test::readText(file), stored);
}

// A config folder that takes no new file leaves both File toggles without effect: each is said in
// one line on standard error, once however often they are chosen. Read-only folders are checked
// without root rights; a file where a folder on the way should be stops root as well.
TEST_F(StartupManagerTest, AFolderThatCannotBeWrittenIsSaidOnce)
{
    if (!needBundle())
        return;
    enum Kind { ReadOnly, CannotBeMade, BelowAFile };
    for (const Kind kind : {ReadOnly, CannotBeMade, BelowAFile}) {
        SCOPED_TRACE(kind == ReadOnly       ? "read-only folder"
                     : kind == CannotBeMade ? "folder that cannot be made"
                                            : "below a file");
        // The parent is what blocks the writing, and config is where the child is told to write.
        // They are the same folder only for ReadOnly; otherwise config is a missing folder below
        // the parent.
        const fs::path parent = m_root / (kind == ReadOnly       ? "ro"
                                          : kind == CannotBeMade ? "ro-parent"
                                                                 : "file");
        const fs::path config = kind == ReadOnly ? parent : parent / "config";
        if (kind == BelowAFile) {
            orvo_test::writeText(parent, "a file, not a folder");
        } else {
            fs::create_directories(parent);
            fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        }
        // Set before the child starts, so that its manager already sees this folder when it is
        // created.
        setEnv("XDG_CONFIG_HOME", config.string().c_str());
        // The capture redirects the file descriptor itself, which the child shares, so the child's
        // messages are caught too.
        testing::internal::CaptureStderr();
        const int status = orvo_test::runInChild(
            [] {
                StartupManager& startup = StartupManager::get();
                // Two passes make four calls that fail; the two lines expected below show that the
                // second pass adds none.
                for (int i = 0; i < 2; ++i) {
                    startup.setStartMinimized(!startup.getStartMinimized());
                    startup.setAutostart(!startup.getAutostart());
                }
                return startup.getAutostart() ? 1 : 0;
            },
            kind != BelowAFile);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0);
        std::vector<std::string> lines;
        std::istringstream in(said);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), 2u) << said;
        // Each names the folder it stopped at.
        EXPECT_EQ(lines[0].rfind("Preferences: ", 0), 0u) << said;
        // With position 0, rfind can match only at the start, so a result of 0 means the line
        // begins with this text. The preference comes first because the loop sets it first.
        EXPECT_EQ(lines[1].rfind("Login items: the item is not added: ", 0), 0u) << said;
        for (const std::string& line : lines)
            EXPECT_NE(line.find(parent.string()), std::string::npos) << line;
        // Gives write access back so that the folder can be changed and removed again.
        if (kind != BelowAFile)
            fs::permissions(parent, fs::perms::owner_all);
    }
}

// An entry in an autostart folder that takes no change (read-only, checked without root rights)
// stays, and that is said once.
TEST_F(StartupManagerTest, AnEntryThatCannotBeRemovedIsSaidOnce)
{
    if (!needBundle())
        return;
    ASSERT_EQ(run([](StartupManager& startup) {
                  startup.setAutostart(true);
                  return startup.getAutostart() ? 0 : 1;
              }),
              0);
    ASSERT_EQ(entries().size(), 1u);
    const fs::path entry = entries()[0];
    // The preferences folder is the unprivileged child's to write; only the autostart one is not.
    fs::permissions(m_user, fs::perms::all);
    // Removing a file needs write permission on its folder, not on the file, so this alone keeps
    // the entry in place.
    fs::permissions(m_user / "autostart", fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    testing::internal::CaptureStderr();
    const int status = orvo_test::runInChild(
        [] {
            StartupManager& startup = StartupManager::get();
            // The second call fails the same way and must stay silent; the exact comparison of the
            // output below would catch a repeated line.
            startup.setAutostart(false);
            startup.setAutostart(false);
            return startup.getAutostart() ? 0 : 1;
        },
        true);
    const std::string said = testing::internal::GetCapturedStderr();
    // Restored before the checks, so that a failing one does not leave the folder read-only.
    fs::permissions(m_user / "autostart", fs::perms::owner_all);
    EXPECT_EQ(status, 0) << "the entry is still there";
    EXPECT_EQ(said, "Login items: the item is not removed: cannot remove " + entry.string() +
                        ": Permission denied\n");
    EXPECT_EQ(entries(), std::vector<fs::path>{entry});
}

TEST_F(StartupManagerTest, AutostartWritesAndRemovesOneHiddenEntry)
{
    if (!needBundle())
        return;
    // Another program's entry stays as it is.
    fs::create_directories(m_user / "autostart");
    const fs::path foreign = m_user / "autostart" / "other.desktop";
    std::ofstream(foreign) << "[Desktop Entry]\nType=Application\nExec=/bin/true\n";

    ASSERT_EQ(run([](StartupManager& startup) {
                  startup.setAutostart(true);
                  startup.setAutostart(true); // already there: nothing added
                  return startup.getAutostart() ? 0 : 1;
              }),
              0);
    std::vector<fs::path> files = entries();
    ASSERT_EQ(files.size(), 2u);
    // Directory order is not fixed, so ours is whichever of the two is not the foreign one.
    const fs::path ours = files[0] == foreign ? files[1] : files[0];
    const std::string text = read(ours);
    // The space before and the newline after pin the argument as a whole word at the end of its
    // line.
    EXPECT_NE(text.find(std::string(" ") + kOrvoLaunchHiddenArgument + "\n"), std::string::npos) << text;
    // Hidden here means started with that argument. A Hidden=true key would instead switch the
    // entry off, as the malformed entries below show.
    EXPECT_EQ(text.find("Hidden="), std::string::npos) << text;

    // A run that did not add the entry must recognise it from the file alone.
    EXPECT_EQ(run([](StartupManager& startup) { return startup.getAutostart() ? 0 : 1; }), 0);
    EXPECT_EQ(run([](StartupManager& startup) {
                  startup.setAutostart(false);
                  return startup.getAutostart() ? 1 : 0;
              }),
              0);
    EXPECT_EQ(entries(), std::vector<fs::path>{foreign});
}

// An installed copy's login item names the installed command, which desktops find on PATH even
// when the prefix holds a % (the install check runs this in the installed bundle).
TEST_F(StartupManagerTest, AnInstalledCopyNamesItsCommand)
{
    char self[PATH_MAX];
    const fs::path exe = realpath("/proc/self/exe", self) ? fs::path(self) : fs::path();
    // Six steps up from the executable: /p/1/2/3/4/5/t gives /p. If realpath failed, the path
    // stays empty and the link check below leads to the skip.
    const fs::path prefix =
        exe.parent_path().parent_path().parent_path().parent_path().parent_path().parent_path();
    const fs::path link = prefix / "bin" / ORVO_CONTROLPANEL_LINK_NAME;
    std::error_code error;
    // The error_code forms give false for a missing link instead of throwing, so a build that is
    // not installed skips. The link must also lead to this very executable, not to another copy.
    if (!inBundle() || !fs::is_symlink(link, error) || !fs::equivalent(link, exe, error))
        GTEST_SKIP() << "not an installed copy";
    // The link's folder comes first, so the bare command name finds this copy before one in the
    // system folders.
    setEnv("PATH", (link.parent_path().string() + ":/usr/bin:/bin").c_str());
    ASSERT_EQ(run([](StartupManager& startup) {
                  startup.setAutostart(true);
                  return startup.getAutostart() ? 0 : 1;
              }),
              0);
    ASSERT_EQ(entries().size(), 1u);
    const std::string text = read(entries()[0]);
    // In a desktop entry's Exec line % starts a field code, so for such a prefix the bare command
    // name is expected; otherwise the link's full path has to appear.
    if (link.string().find('%') != std::string::npos)
        EXPECT_NE(text.find(std::string("\nExec=" ORVO_CONTROLPANEL_LINK_NAME " ") +
                            kOrvoLaunchHiddenArgument + "\n"),
                  std::string::npos)
            << text;
    else
        EXPECT_NE(text.find(link.string()), std::string::npos) << text;
    EXPECT_EQ(run([](StartupManager& startup) {
                  startup.setAutostart(false);
                  return startup.getAutostart() ? 1 : 0;
              }),
              0);
    EXPECT_TRUE(entries().empty());
}

TEST_F(StartupManagerTest, TurningOffRemovesOneOfTwoEntries)
{
    if (!needBundle())
        return;
    ASSERT_EQ(run([](StartupManager& startup) {
                  startup.setAutostart(true);
                  return 0;
              }),
              0);
    ASSERT_EQ(entries().size(), 1u);
    // The copy has the same text under another name, so both entries start this program.
    fs::copy_file(entries()[0], m_user / "autostart" / "copy.desktop");
    EXPECT_EQ(run([](StartupManager& startup) {
                  startup.setAutostart(false);
                  // One matching entry is left after the removal, so autostart still reads as on,
                  // and 0 stands for that.
                  return startup.getAutostart() ? 0 : 1;
              }),
              0);
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(StartupManagerTest, MalformedFilesGiveTheDefaultsAndStayAsTheyAre)
{
    const std::string whole = orvo_test::plistWith("\t<key>StartMinimized</key>\n\t<integer>1</integer>\n"
                                                   "\t<key>ShowTooltips</key>\n\t<integer>0</integer>\n");
    // In order: empty, binary bytes, cut in half, cut before the closing dict, an array where a
    // dictionary belongs, values of the wrong type, and a broken tag. The explicit length keeps
    // the zero byte, at which a plain literal would end.
    const std::string preferences[] = {
        "",
        std::string("\0\xff\xfe garbage\n", 13),
        whole.substr(0, whole.size() / 2),
        whole.substr(0, whole.find("</dict>")),
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<array><integer>1</integer></array>\n</plist>\n",
        orvo_test::plistWith("\t<key>StartMinimized</key>\n\t<string>yes</string>\n"
                             "\t<key>ShowTooltips</key>\n\t<dict/>\n"),
        orvo_test::plistWith("\t<key>StartMinimized</key>\n\t<integer>1</integer\n"),
    };
    // Entries that name this program only in ways that do not start it.
    const std::string program = fs::canonical("/proc/self/exe").string();
    // The second literal is split after \x7f because E is a hex digit and would be read as part of
    // the escape; the length 7 keeps its three zero bytes. The others lack a command, a group
    // header or its bracket, give a relative path, or are switched off by Hidden=true.
    const std::string entryTexts[] = {
        "",
        std::string("\x7f"
                    "ELF\0\0\0",
                    7),
        "[Desktop Entry]\nType=Application\nExec=\n",
        "Exec=" + program + "\n",
        "[Desktop Entry\nExec=" + program + "\n",
        "[Desktop Entry]\nExec=relative/" + fs::path(program).filename().string() + "\n",
        "[Desktop Entry]\nExec=" + program + "\nHidden=true\n",
    };
    const fs::path preferencesFile = m_user / (StartupManager::domain() + ".plist");
    const fs::path entryFile = m_user / "autostart" / "kessa.desktop";
    // Both arrays hold seven texts, so i runs from 0 to 6 and pairs equal positions. If one grows,
    // the modulo starts the shorter one again, so each text is still used.
    for (size_t i = 0; i < std::size(preferences) || i < std::size(entryTexts); ++i) {
        SCOPED_TRACE(i);
        const std::string& preferencesText = preferences[i % std::size(preferences)];
        const std::string& entryText = entryTexts[i % std::size(entryTexts)];
        orvo_test::writeTextWithFolders(preferencesFile, preferencesText);
        orvo_test::writeTextWithFolders(entryFile, entryText);
        EXPECT_EQ(run([](StartupManager& startup) {
                      return (startup.getStartMinimized() ? 1 : 0) | (startup.getShowTooltips() ? 0 : 2) |
                             (startup.getAutostart() ? 4 : 0);
                  }),
                  0);
        // Reading must not repair, rewrite or delete a file it cannot use.
        EXPECT_EQ(orvo_test::readText(preferencesFile), preferencesText);
        EXPECT_EQ(orvo_test::readText(entryFile), entryText);
        EXPECT_EQ(entries().size(), 1u);
        // The two are the preferences file and the autostart folder; a backup or temporary file
        // left beside them would make three.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_user), fs::directory_iterator()), 2);
    }
}

} // namespace
