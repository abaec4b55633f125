// Tests the preferences store: when and how it writes, merging, unusable files, links and scopes.
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <OrvoPlatform/PreferencesFolders.h>
#include <OrvoTesting/ChildProcess.h>
#include <OrvoTesting/ConfigFoldersTest.h>
#include <OrvoTesting/FifoAtName.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "cf/CFTestSupport.h"

namespace {

namespace fs = std::filesystem;
using cf_test::own;
using cf_test::Owned;
using cf_test::str;
using orvo_test::plistWith;
using orvo_test::readText;
using orvo_test::runInChild;
using orvo_test::writeText;

const char kDomain[] = "com.example.PrefsTest";

Owned<CFNumberRef> number(int value)
{
    return own(CFNumberCreate(nullptr, kCFNumberIntType, &value));
}

// The int stored under `key` in the current user's domain, or -1 when there is none.
int userInt(const char* key, const char* domain = kDomain)
{
    auto value = own(CFPreferencesCopyAppValue(str(key).get(), str(domain).get()));
    int out = -1;
    if (!value || CFGetTypeID(value.get()) != CFNumberGetTypeID())
        return -1;
    CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberIntType, &out);
    return out;
}

void setUserInt(const char* key, int value, const char* domain = kDomain)
{
    CFPreferencesSetAppValue(str(key).get(), number(value).get(), str(domain).get());
}

// Each test gets its own user and all-users folders through XDG_CONFIG_HOME and XDG_CONFIG_DIRS.
class CFPreferencesTest : public orvo_test::ConfigFoldersTest {
protected:
    void SetUp() override
    {
        ConfigFoldersTest::SetUp();
        if (HasFatalFailure())
            return;
        fs::create_directories(m_user);
        setEnv("XDG_CONFIG_DIRS", (m_allUsers.string() + ":/etc/xdg").c_str());
    }
    fs::path userFile() const { return m_user / (std::string(kDomain) + ".plist"); }
    bool folderHoldsOnlyPlists(const fs::path& folder) const
    {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() != ".plist")
                return false;
        return true;
    }
};

TEST_F(CFPreferencesTest, WritesOnlyWhenSynchronisedThroughATemporaryFileWithMode0600)
{
    setUserInt("Answer", 42);
    EXPECT_EQ(userInt("Answer"), 42); // the cache holds the change
    EXPECT_FALSE(fs::exists(userFile()));

    ASSERT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
    ASSERT_TRUE(fs::exists(userFile()));
    EXPECT_EQ(fs::status(userFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(readText(userFile()).find("<key>Answer</key>"), std::string::npos);
    EXPECT_TRUE(folderHoldsOnlyPlists(m_user));

    // Removing the value removes it from the file.
    CFPreferencesSetAppValue(str("Answer").get(), nullptr, str(kDomain).get());
    EXPECT_EQ(userInt("Answer"), -1);
    ASSERT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
    EXPECT_EQ(readText(userFile()).find("Answer"), std::string::npos);
}

TEST_F(CFPreferencesTest, SynchronisingMergesPendingChangesIntoWhatAnotherWriterStored)
{
    setUserInt("Mine", 1);
    EXPECT_EQ(userInt("Theirs"), -1);
    writeText(userFile(), plistWith("<key>Theirs</key><integer>2</integer>\n"));

    ASSERT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
    EXPECT_EQ(userInt("Mine"), 1);
    EXPECT_EQ(userInt("Theirs"), 2);
    std::string text = readText(userFile());
    EXPECT_NE(text.find("Mine"), std::string::npos);
    EXPECT_NE(text.find("Theirs"), std::string::npos);

    // Without pending changes a synchronisation only reloads.
    writeText(userFile(), plistWith("<key>Theirs</key><integer>3</integer>\n"));
    ASSERT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
    EXPECT_EQ(userInt("Theirs"), 3);
    EXPECT_EQ(userInt("Mine"), -1);
}

TEST_F(CFPreferencesTest, AnUnusableFileReadsAsEmptyAndIsNotOverwrittenByAReadOrSynchronisation)
{
    const std::string cases[] = {
        "not a property list",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>",
        plistWith("<key>Cut</key><integer>1</integer>").substr(0, 70),
    };
    // Each file that could not be parsed is kept under a name of its own, the one said.
    const char* const keptAs[] = {".bak", ".bak.1", ".bak.2"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string& contents = cases[i];
        SCOPED_TRACE(contents);
        const char* domain = "com.example.Broken";
        fs::path file = m_user / "com.example.Broken.plist";
        writeText(file, contents);
        ASSERT_TRUE(CFPreferencesAppSynchronize(str(domain).get()));
        EXPECT_EQ(userInt("Cut", domain), -1);
        EXPECT_EQ(readText(file), contents);

        // A written value replaces the file.
        setUserInt("Cut", 5, domain);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(CFPreferencesAppSynchronize(str(domain).get()));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(userInt("Cut", domain), 5);
        EXPECT_NE(readText(file).find("<integer>5</integer>"), std::string::npos);
        // What could not be parsed is kept aside, not lost, nor written over by the next one.
        const fs::path aside = file.string() + keptAs[i];
        EXPECT_EQ(said, "Preferences: " + file.string() + " cannot be parsed; it is kept as " +
                            aside.string() + "\n");
        for (size_t kept = 0; kept <= i; ++kept)
            EXPECT_EQ(readText(file.string() + keptAs[kept]), cases[kept]);
        CFPreferencesSetAppValue(str("Cut").get(), nullptr, str(domain).get());
        ASSERT_TRUE(CFPreferencesAppSynchronize(str(domain).get()));
    }
}

// A file that exists but cannot be read keeps its values: a change is not written over it.
TEST_F(CFPreferencesTest, AFileThatCannotBeReadIsNeverReplaced)
{
    const std::string stored = plistWith("<key>Old</key><integer>1</integer>\n");
    writeText(userFile(), stored);
    // Owned by root with mode 0600 as a root run leaves it, in a folder its user may write.
    fs::permissions(userFile(), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(m_user, fs::perms::all);
    int status = runInChild(
        [] {
            setUserInt("New", 7);
            if (CFPreferencesAppSynchronize(str(kDomain).get()))
                return 1;
            return 0;
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readText(userFile()), stored);

    // A folder at the file's name cannot be read either, with or without root rights.
    fs::remove(userFile());
    fs::create_directories(userFile() / "inside");
    setUserInt("New", 7);
    EXPECT_FALSE(CFPreferencesAppSynchronize(str(kDomain).get()));
    EXPECT_TRUE(fs::is_directory(userFile() / "inside"));
    EXPECT_EQ(userInt("New"), 7) << "the change stays pending";
    fs::remove_all(userFile());

    // Nor a FIFO, which is not waited on: reading it would hang the start.
    {
        orvo_test::FifoAtName fifo(userFile().string());
        EXPECT_FALSE(CFPreferencesAppSynchronize(str(kDomain).get()));
        EXPECT_EQ(fs::status(userFile()).type(), fs::file_type::fifo) << "left as it is";
    }
    fs::remove(userFile());
    EXPECT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
    EXPECT_NE(readText(userFile()).find("New"), std::string::npos);
}

// Preferences kept elsewhere (a dotfiles folder) and linked into place stay linked: the file the
// link leads to is the one written, through a relative link and a chain of links alike.
TEST_F(CFPreferencesTest, AFileThatIsALinkIsWrittenBesideItsTarget)
{
    const fs::path dotfiles = m_root / "dotfiles";
    fs::create_directories(dotfiles / "prefs");
    const fs::path target = dotfiles / "prefs" / "real.plist";
    writeText(target, plistWith("<key>Old</key><integer>1</integer>\n"));
    fs::create_symlink("prefs/real.plist", dotfiles / "hop.plist");
    fs::create_symlink("../dotfiles/hop.plist", userFile());

    setUserInt("New", 2);
    ASSERT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
    EXPECT_TRUE(fs::is_symlink(userFile()));
    EXPECT_TRUE(fs::is_symlink(dotfiles / "hop.plist"));
    const std::string text = readText(target);
    EXPECT_NE(text.find("<key>Old</key>"), std::string::npos);
    EXPECT_NE(text.find("<key>New</key>"), std::string::npos);
    EXPECT_TRUE(folderHoldsOnlyPlists(dotfiles / "prefs"));

    // A link whose target is missing yet makes the target.
    fs::remove(target);
    setUserInt("Again", 3);
    ASSERT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
    EXPECT_TRUE(fs::is_symlink(userFile()));
    EXPECT_NE(readText(target).find("<key>Again</key>"), std::string::npos);

    // A link of another user (as a root run meets one in a user's folder) is replaced, not followed.
    if (geteuid() == 0) {
        const std::string kept = readText(target);
        fs::remove(userFile());
        fs::create_symlink(target, userFile());
        ASSERT_EQ(lchown(userFile().c_str(), 65534, 65534), 0);
        setUserInt("Foreign", 4);
        ASSERT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
        EXPECT_EQ(readText(target), kept);
        EXPECT_FALSE(fs::is_symlink(userFile()));
        EXPECT_NE(readText(userFile()).find("<key>Foreign</key>"), std::string::npos);
    }
}

TEST_F(CFPreferencesTest, AFolderThatRefusesFilesFailsTheSynchronisationAndKeepsTheChangePending)
{
    // A read-only folder (checked without root rights, which would ignore it).
    writeText(userFile(), plistWith("<key>Old</key><integer>1</integer>\n"));
    fs::permissions(m_user, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    int status = runInChild(
        [] {
            setUserInt("New", 7);
            if (CFPreferencesAppSynchronize(str(kDomain).get()))
                return 1;
            if (userInt("New") != 7 || userInt("Old") != 1)
                return 2;
            return 0;
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readText(userFile()).find("New"), std::string::npos);
    EXPECT_TRUE(folderHoldsOnlyPlists(m_user));

    // A folder that cannot be made: the pending change is written once it can be.
    fs::permissions(m_user, fs::perms::owner_all);
    fs::path blocked = m_root / "blocked";
    writeText(blocked, "a file, not a folder");
    setEnv("XDG_CONFIG_HOME", (blocked / "config").string().c_str());
    setUserInt("Later", 3);
    EXPECT_FALSE(CFPreferencesAppSynchronize(str(kDomain).get()));
    fs::remove(blocked);
    ASSERT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
    fs::path made = blocked / "config";
    EXPECT_NE(readText(made / (std::string(kDomain) + ".plist")).find("Later"), std::string::npos);
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(CFPreferencesTest, TheAllUsersScopeHasItsOwnFileAndOtherScopesAreNotKept)
{
    auto key = str("Shared");
    auto domain = str(kDomain);
    CFPreferencesSetValue(key.get(), number(9).get(), domain.get(), kCFPreferencesAnyUser,
                          kCFPreferencesCurrentHost);
    ASSERT_TRUE(CFPreferencesSynchronize(domain.get(), kCFPreferencesAnyUser, kCFPreferencesCurrentHost));
    EXPECT_TRUE(fs::exists(m_allUsers / (std::string(kDomain) + ".plist")));
    EXPECT_EQ(userInt("Shared"), -1);
    auto shared = own(
        CFPreferencesCopyValue(key.get(), domain.get(), kCFPreferencesAnyUser, kCFPreferencesCurrentHost));
    EXPECT_TRUE(shared && CFEqual(shared.get(), number(9).get()));

    // The current user on the current host is not kept.
    CFPreferencesSetValue(key.get(), number(1).get(), domain.get(), kCFPreferencesCurrentUser,
                          kCFPreferencesCurrentHost);
    EXPECT_EQ(
        CFPreferencesCopyValue(key.get(), domain.get(), kCFPreferencesCurrentUser, kCFPreferencesCurrentHost),
        nullptr);
    EXPECT_FALSE(
        CFPreferencesSynchronize(domain.get(), kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
}

TEST_F(CFPreferencesTest, DomainsThatAreNoFileNameAndValuesThatNoPropertyListHoldsAreRefused)
{
    for (const char* domain : {"", ".", "..", "../escape", "a/b"}) {
        SCOPED_TRACE(domain);
        setUserInt("Key", 1, domain);
        EXPECT_EQ(userInt("Key", domain), -1);
        EXPECT_FALSE(CFPreferencesAppSynchronize(str(domain).get()));
    }
    EXPECT_TRUE(fs::is_empty(m_user));
    EXPECT_TRUE(fs::is_empty(m_root / "xdg"));

    // A dictionary with a number as key cannot be written to a property list.
    auto bad = own(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(bad.get(), number(1).get(), number(2).get());
    CFPreferencesSetAppValue(str("Bad").get(), bad.get(), str(kDomain).get());
    EXPECT_EQ(CFPreferencesCopyAppValue(str("Bad").get(), str(kDomain).get()), nullptr);
    setUserInt("Good", 1);
    EXPECT_TRUE(CFPreferencesAppSynchronize(str(kDomain).get()));
    EXPECT_EQ(userInt("Good"), 1);
}

TEST(PreferencesFolders, FollowTheXDGVariables)
{
    struct Case {
        const char* configHome; // nullptr: unset
        const char* home;
        const char* configDirs;
        const char* user;
        const char* anyUser;
    };
    const Case cases[] = {
        {"/x/config/", "/home/u", "/etc/a:/etc/b", "/x/config", "/etc/a"},
        {nullptr, "/home/u/", nullptr, "/home/u/.config", "/etc/xdg"},
        {"relative", "/home/u", "relative:/opt/xdg/", "/home/u/.config", "/opt/xdg"},
        {nullptr, nullptr, "", "", "/etc/xdg"},
        {"", "", "::", "", "/etc/xdg"},
    };
    auto save = [](const char* name) {
        const char* value = std::getenv(name);
        return std::pair<bool, std::string>(value != nullptr, value ? value : "");
    };
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    auto savedConfigHome = save("XDG_CONFIG_HOME"), savedHome = save("HOME"),
         savedDirs = save("XDG_CONFIG_DIRS");
    for (const Case& c : cases) {
        set("XDG_CONFIG_HOME", c.configHome);
        set("HOME", c.home);
        set("XDG_CONFIG_DIRS", c.configDirs);
        EXPECT_EQ(orvo::platform::userPreferencesFolder(), c.user);
        EXPECT_EQ(orvo::platform::anyUserPreferencesFolder(), c.anyUser);
    }
    set("XDG_CONFIG_HOME", savedConfigHome.first ? savedConfigHome.second.c_str() : nullptr);
    set("HOME", savedHome.first ? savedHome.second.c_str() : nullptr);
    set("XDG_CONFIG_DIRS", savedDirs.first ? savedDirs.second.c_str() : nullptr);
}

} // namespace
