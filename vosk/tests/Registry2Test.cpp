// The settings store over preferences files in a temporary XDG_CONFIG_HOME (per user) and
// XDG_CONFIG_DIRS (all users): the control panel's mode 0xF end to end, the other open modes,
// value kinds, removal through the defaults tool, authorisation and the old interface.
#include "Vosk/Registry2.h"
#include "Vosk/Authentication.h"
#include "Vosk/CriticalSection.h"
#include "Vosk/DEFAULTS.h"
#include "Vosk/Registry.h"
#include "Vosk/Registry2KeyCF.h"

#include <OrvoTesting/ChildProcess.h>
#include <OrvoTesting/ConfigFoldersTest.h>
#include <OrvoTesting/IgnoredSignals.h>
#include <OrvoTesting/RefusedCall.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using Orvo::Vosk::Authentication;
using Orvo::Vosk::Registry;
using Orvo::Vosk::Registry2;
using Orvo::Vosk::DETAIL::DEFAULTS;
using Orvo::Vosk::DETAIL::Registry2KeyCF;
using orvo_test::plistWith;
using orvo_test::readText;
using orvo_test::runInChild;
using orvo_test::writeText;

namespace {

namespace fs = std::filesystem;

// Mode 0555: names in the folder can be looked up and files read, but nobody without root's
// override can create, rename or remove an entry.
fs::perms readOnlyFolder()
{
    return fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
           fs::perms::others_read | fs::perms::others_exec;
}

// The settings code keeps its state in statics of DEFAULTS and Authentication, which outlive a
// test. The fixture saves that state, gives each test a known start and puts it back afterwards,
// so tests do not depend on the order they run in.
class Registry2Test : public orvo_test::ConfigFoldersTest {
protected:
    void SetUp() override
    {
        ConfigFoldersTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the folders are used.
        if (HasFatalFailure())
            return;
        fs::create_directories(m_root / "home");
        setEnv("HOME", (m_root / "home").string().c_str());
        m_savedUserDir = DEFAULTS::g_strUserDir;
        // getUserDir keeps the first answer it computes. Clearing it makes the next call read the
        // HOME set above instead of one left by an earlier test.
        DEFAULTS::g_strUserDir.clear();
        m_savedTool = DEFAULTS::s_pToolPath;
        m_savedElevated = Authentication::s_bProcessElevated;
        // Pinned to false whoever runs the tests, because an elevated process drops the 0x20 flag
        // on open and so takes another path. A test that wants elevation sets it itself.
        Authentication::s_bProcessElevated = false;
        // A domain new to this process, so that its cache starts cold.
        m_domain = "com.example.Registry2Test" + std::to_string(++s_domainCount);
    }
    // s_pToolPath may point into m_toolPath, which dies with this fixture object, so the saved
    // pointer has to be back before the test ends.
    void TearDown() override
    {
        DEFAULTS::g_strUserDir = m_savedUserDir;
        DEFAULTS::s_pToolPath = m_savedTool;
        Authentication::s_bProcessElevated = m_savedElevated;
        ConfigFoldersTest::TearDown();
    }
    fs::path userFile() const { return m_user / (m_domain + ".plist"); }
    fs::path allUsersFile() const { return m_allUsers / (m_domain + ".plist"); }
    // A defaults tool that records its arguments, one a line, and ends with `status`.
    std::string installTool(int status)
    {
        fs::path tool = m_root / "defaults";
        // The quoted "$@" and printf '%s\n' pass each argument through whole, so spaces, quotes
        // and semicolons reach the record unchanged. The redirection truncates the record, so it
        // holds the latest run only.
        writeText(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                            (m_root / "tool-arguments").string() + "'\nexit " + std::to_string(status) +
                            "\n");
        fs::permissions(tool, fs::perms::owner_all);
        // DEFAULTS keeps a bare char pointer, so the string has to live in the fixture. After each
        // assignment to m_toolPath the pointer is taken again, as the string may have moved its
        // buffer.
        m_toolPath = tool.string();
        DEFAULTS::s_pToolPath = m_toolPath.c_str();
        return (m_root / "tool-arguments").string();
    }

    // Static because googletest builds a new fixture object for each test; a plain member would
    // give every test the same domain. The first test gets com.example.Registry2Test1, the next
    // one ends in 2.
    static int s_domainCount;
    std::string m_domain, m_savedUserDir, m_toolPath;
    const char* m_savedTool = nullptr;
    bool m_savedElevated = false;
};
int Registry2Test::s_domainCount = 0;

TEST_F(Registry2Test, TheControlPanelsModeWritesFlushesAndReadsBackInAnotherProcess)
{
    const std::string domain = m_domain;
    // The writer is another process; this one has not seen the domain yet.
    int status = runInChild(
        [&domain] {
            // The child's exit status tells which step failed: 1 for the open, 2 for either write,
            // 0 when all went through.
            Registry2::tKey key;
            key.createData();
            if (!key.open(domain, 0xF))
                return 1;
            if (!key.setValueBool("StartMinimized", true) || !key.setValueBool("ShowTooltips", false))
                return 2;
            key.flush();
            return 0;
        },
        false);
    // Fatal, since everything below reads what the child was to write.
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(fs::is_directory(m_user)) << "the missing folder is made";
    ASSERT_TRUE(fs::exists(userFile()));
    // Exactly mode 0600: the owner reads and writes, and no one else has access.
    EXPECT_EQ(fs::status(userFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(m_user / ".OrvoUniqueSettingFile.tmp"));
    // A count of one means the preferences file is alone: neither the write check nor the write
    // left a temporary file beside it, whatever its name.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_user), fs::directory_iterator()), 1);

    // First use of the domain in this process, so the values below can only come from the file the
    // child wrote.
    Registry2::tKey key;
    key.createData();
    ASSERT_TRUE(key.open(domain, 0xF));
    // Each variable starts as the opposite of the value stored, so a call that reports success
    // without filling it in is caught.
    bool startMinimized = false, showTooltips = true, missing = true;
    EXPECT_TRUE(key.getValueBool("StartMinimized", startMinimized));
    EXPECT_TRUE(startMinimized);
    EXPECT_TRUE(key.getValueBool("ShowTooltips", showTooltips));
    EXPECT_FALSE(showTooltips);
    EXPECT_FALSE(key.getValueBool("Missing", missing));
    EXPECT_TRUE(missing) << "untouched when not found";

    // Storing the value that is stored writes nothing: the file, removed behind the key's back,
    // does not come back.
    fs::remove(userFile());
    EXPECT_TRUE(key.setValueBool("StartMinimized", true));
    key.flush();
    key.disposeData();
    EXPECT_FALSE(fs::exists(userFile()));
    // The handle owns no key until createData is called, and disposeData takes it back to that
    // state, so open has nothing to forward to and returns false.
    EXPECT_FALSE(key.open(domain, 0xF)) << "no key after disposeData";
}

// Opening for writing checks that the folder takes a new file without opening any file or link
// already there: links planted at the probe's names leave their targets as they are.
TEST_F(Registry2Test, TheWriteCheckNeverOpensWhatIsInTheFolder)
{
    fs::create_directories(m_user);
    // The target lies outside the preferences folder and has known text, so a write or truncation
    // through any of the links shows up in it.
    const fs::path target = m_root / "victim";
    writeText(target, "precious");
    // A fixed name with and without its ending, and the literal form of a mkstemp template, which
    // would be hit if the X's were used without being replaced.
    const std::vector<std::string> planted = {".OrvoUniqueSettingFile.tmp", ".OrvoUniqueSettingFile",
                                              ".OrvoUniqueSettingFile.XXXXXX"};
    for (const std::string& name : planted)
        fs::create_symlink(target, m_user / name);
    Registry2::tKey key;
    key.createData();
    // Mode 0xF includes writing, so this open runs the check. It has to succeed although the
    // planted names are taken.
    ASSERT_TRUE(key.open(m_domain, 0xF));
    EXPECT_EQ(readText(target), "precious");
    for (const std::string& name : planted)
        EXPECT_TRUE(fs::is_symlink(m_user / name)) << name;
    // Three links went in and three entries must be there: the probe left no file, and opening
    // alone did not create the domain's file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_user), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(planted.size()))
        << "the probe leaves nothing behind";
}

TEST_F(Registry2Test, AMalformedFileReadsAsEmptyAndIsReplacedOnlyByAWrite)
{
    fs::create_directories(m_user);
    // Cut off inside the integer element. The key and the digit are both readable, so a lenient
    // parser could return 1; the test wants the whole file treated as empty.
    const std::string garbage = "<plist><dict><key>StartMinimized</key><integer>1";
    writeText(userFile(), garbage);
    {
        // The inner block ends this key's life before the file is compared, so the comparison also
        // covers what the destructor does.
        Registry2::tKey key;
        key.createData();
        ASSERT_TRUE(key.open(m_domain, 0xF));
        bool value = true;
        EXPECT_FALSE(key.getValueBool("StartMinimized", value));
        EXPECT_TRUE(value);
    } // closing synchronises, which must not write
    EXPECT_EQ(readText(userFile()), garbage);

    Registry2::tKey key;
    key.createData();
    ASSERT_TRUE(key.open(m_domain, 0xF));
    EXPECT_TRUE(key.setValueBool("StartMinimized", false));
    EXPECT_NE(readText(userFile()).find("<key>StartMinimized</key>"), std::string::npos);
}

TEST_F(Registry2Test, AReadOnlyFolderRefusesTheKeyAndEveryWriteIsUndone)
{
    fs::create_directories(m_user);
    writeText(userFile(), plistWith("<key>StartMinimized</key><integer>1</integer>\n"));
    // The file is put in place first, because after this nothing more can be created in the
    // folder.
    fs::permissions(m_user, readOnlyFolder());
    const std::string domain = m_domain;
    // The return codes number the steps in order, so the status in the parent names the first one
    // that went wrong.
    int status = runInChild(
        [&domain] {
            Registry2::tKey key;
            key.createData();
            // The result false and the key's state are separate things here: open reports that
            // writing is not possible, yet leaves the key open for reading.
            if (key.open(domain, 0xF))
                return 1; // the folder takes no new file
            bool value = false;
            if (!key.getValueBool("StartMinimized", value) || !value)
                return 2; // but the key is open and reads
            // The write has to fail and also take back the change it made in memory. Otherwise the
            // process would go on reading a value that never reached the file.
            if (key.setValueBool("StartMinimized", false))
                return 3;
            // Set to false again, so that a true below must come from the key and not from the
            // earlier read.
            value = false;
            if (!key.getValueBool("StartMinimized", value) || !value)
                return 4; // the old value is back
            if (key.setValueBool("ShowTooltips", true))
                return 5;
            // An undone new value has to vanish entirely. If it stayed in memory with its old
            // state unknown, this read would succeed.
            bool tooltips = false;
            if (key.getValueBool("ShowTooltips", tooltips))
                return 6; // the new value is gone
            return 0;
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readText(userFile()).find("ShowTooltips"), std::string::npos);
}

// Where the file system makes no unnamed files (an NFS home), the write check asks whether the
// process may make names in the folder: a folder it may write in opens, a read-only one is refused;
// neither is given a name.
TEST_F(Registry2Test, WithoutUnnamedFilesTheWriteCheckAsksTheFoldersPermissions)
{
    // The status is what the child returns: 0 when open succeeds and 1 when it is refused.
    const struct {
        const char* what;
        fs::perms permissions;
        int status;
    } cases[] = {
        {"a folder it may write in",
         fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec | fs::perms::others_write, 0},
        {"a read-only folder", readOnlyFolder(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(m_user);
        fs::permissions(m_user, c.permissions);
        // The subtraction gives the case's index, so the domains end in .0 and .1. It needs c to
        // be a reference into the array; a copy would have an unrelated address.
        const std::string domain = m_domain + "." + std::to_string(&c - cases);
        const int status = runInChild(
            [&domain] {
                // Argument 2, counted from zero, is openat's flags. A call with O_TMPFILE in it
                // fails with EOPNOTSUPP, the answer of a file system without unnamed files. It is
                // set up in the child so that the refusal ends with that process.
                if (!orvo_test::refuseCall(SYS_openat, 2, O_TMPFILE, EOPNOTSUPP))
                    return 3;
                Registry2::tKey key;
                key.createData();
                return key.open(domain, 0xF) ? 0 : 1;
            },
            true);
        // Status 3 means the filter could not be installed, so the case proves nothing either way
        // and the test is skipped rather than failed.
        if (status == 3)
            GTEST_SKIP() << "no system call filter here to refuse unnamed files";
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(fs::is_empty(m_user)) << "the check names nothing";
        // The write permission comes back before the folder is removed, and the next case starts
        // from a newly made one.
        fs::permissions(m_user, fs::perms::owner_all);
        fs::remove_all(m_user);
    }
}

TEST_F(Registry2Test, WithoutAHomeFolderThePerUserDomainDoesNotOpen)
{
    // Both variables have to go: by the XDG rules a missing XDG_CONFIG_HOME falls back to .config
    // under HOME.
    setEnv("XDG_CONFIG_HOME", nullptr);
    setEnv("HOME", nullptr);
    Registry2::tKey key;
    key.createData();
    EXPECT_FALSE(key.open(m_domain, 0xF));
    // Unlike the read-only folder, where the key stays open for reading, here there is no place
    // for the file at all, so the key itself is closed.
    EXPECT_FALSE(key.key()->isOpen());
    EXPECT_FALSE(key.setValueBool("StartMinimized", true));
    // The refused write must not have ended up in the folder for all users instead.
    EXPECT_TRUE(fs::is_empty(m_allUsers));
}

TEST_F(Registry2Test, OpenModesCheckTheFilesTheyRequire)
{
    // One row of the table: the two files that exist and the elevation before the open, then what
    // open returns and whether the key is open afterwards. The last two are separate because a
    // refused authorisation returns false but leaves the key open.
    struct Case {
        const char* label;
        unsigned mode;
        bool userFile, allUsersFile, elevated;
        bool result, open;
    };
    // Rows are best read in pairs that differ in one thing. 0x181 and 0x189 differ by 0x8, the
    // per-user bit, and only the second opens with the same user file present. The two 0x36 rows
    // differ only in elevation.
    const Case cases[] = {
        {"read, per user, no user file", 0x9, false, false, false, false, false},
        {"read, per user, with the user file", 0x9, true, false, false, true, true},
        {"require a file, none", 0x81, false, false, false, false, false},
        {"require a file, the all-users file", 0x81, false, true, false, true, true},
        {"require a file, the user file", 0x81, true, false, false, true, true},
        {"skip the user file without per user", 0x181, true, false, false, false, false},
        {"skip the user file with per user", 0x189, true, false, false, true, true},
        {"all users, no file", 0x11, false, false, false, false, false},
        {"all users, with the file", 0x11, false, true, false, true, true},
        {"defaults tool, reading only", 0x31, false, true, false, true, true},
        {"defaults tool, writing, authorisation refused", 0x36, false, false, false, false, true},
        {"defaults tool as root is ignored", 0x36, false, false, true, true, true},
    };
    fs::create_directories(m_user);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code ignored;
        // Files of the previous row must not count for this one. The error_code overload does not
        // throw, and a file that is not there is no error.
        fs::remove(userFile(), ignored);
        fs::remove(allUsersFile(), ignored);
        // An empty dictionary is enough, since these modes ask whether the file exists and not
        // what it holds.
        if (c.userFile)
            writeText(userFile(), plistWith(""));
        if (c.allUsersFile)
            writeText(allUsersFile(), plistWith(""));
        Authentication::s_bProcessElevated = c.elevated;
        // The key class is used directly rather than through a tKey handle, because the test looks
        // at isOpen and flags as well as at the result of open.
        Registry2KeyCF key;
        EXPECT_EQ(key.open(m_domain, c.mode), c.result);
        EXPECT_EQ(key.isOpen(), c.open);
        if (c.open) {
            // An elevated process has no use for the tool, so 0x20 is taken out of the mode: 0x36
            // becomes 0x16. Otherwise the flags are the mode as given.
            EXPECT_EQ(key.flags(), c.elevated ? c.mode & ~0x20u : c.mode);
        }
    }
}

TEST_F(Registry2Test, OnlyIntegersAndBooleansReadAsValues)
{
    fs::create_directories(m_user);
    writeText(userFile(), plistWith("<key>Text</key><string>yes</string>\n"
                                    "<key>Five</key><integer>5</integer>\n"
                                    "<key>Wide</key><integer>4294967297</integer>\n"
                                    "<key>Negative</key><integer>-7</integer>\n"
                                    "<key>True</key><true/>\n"
                                    "<key>Real</key><real>2.5</real>\n"
                                    "<key>List</key><array><integer>1</integer></array>\n"));
    Registry2KeyCF key;
    ASSERT_TRUE(key.open(m_domain, 0xF));
    // Wide is 2^32 + 1 and keeps only its low 32 bits in an int, which gives 1. A boolean true
    // reads as 1 too.
    const std::pair<const char*, int> found[] = {{"Five", 5}, {"Wide", 1}, {"Negative", -7}, {"True", 1}};
    for (const auto& [name, expected] : found) {
        int value = 0;
        EXPECT_TRUE(key.getValue(name, value)) << name;
        EXPECT_EQ(value, expected) << name;
    }
    for (const char* name : {"Text", "Real", "List", "Missing"}) {
        // 42 is in none of the entries, so finding it afterwards shows that a failed read leaves
        // the caller's variable alone.
        int value = 42;
        EXPECT_FALSE(key.getValue(name, value)) << name;
        EXPECT_EQ(value, 42) << name;
    }
    Registry2::tKey handle;
    handle.createData();
    ASSERT_TRUE(handle.open(m_domain, 0xF));
    bool text = false, five = false;
    EXPECT_FALSE(handle.getValueBool("Text", text));
    // The bool form goes through the same integers: 5 is not zero, so it reads as true.
    EXPECT_TRUE(handle.getValueBool("Five", five));
    EXPECT_TRUE(five);

    // A closed key answers nothing.
    Registry2KeyCF closed;
    int value = 0;
    EXPECT_FALSE(closed.getValue("Five", value));
    EXPECT_FALSE(closed.setValue("Five", 1));
    EXPECT_FALSE(closed.removeValue("Five"));
}

TEST_F(Registry2Test, RemovalRunsTheToolWithoutAShellAndReportsItsResult)
{
    fs::create_directories(m_user);
    Registry2KeyCF key;
    ASSERT_TRUE(key.open(m_domain, 0xF));
    ASSERT_TRUE(key.setValue("Count", 3));

    // The system's tool does not exist here.
    m_toolPath = (m_root / "no-such-tool").string();
    DEFAULTS::s_pToolPath = m_toolPath.c_str();
    // A tool that cannot be started has to count as a failed removal, not as a tool that had
    // nothing to say.
    EXPECT_FALSE(key.removeValue("Count"));

    // A shell would split this at the semicolon and run touch, which creates the file looked for
    // below. As one argument it is just an odd key name.
    const std::string nasty = "Count; touch '" + (m_root / "pwned").string() + "'";
    std::string arguments = installTool(0);
    // No such value was ever stored and the script deletes nothing, so the true comes from the
    // tool's exit status 0 alone.
    EXPECT_TRUE(key.removeValue(nasty));
    // The tool gets three arguments: the verb, the file's path without its .plist ending, and the
    // key in one piece.
    EXPECT_EQ(readText(arguments), "delete\n" + (m_user / m_domain).string() + "\n" + nasty + "\n");
    EXPECT_FALSE(fs::exists(m_root / "pwned"));

    // The script is replaced by one that ends with status 3; a status other than zero has to come
    // back as false.
    installTool(3);
    EXPECT_FALSE(key.removeValue("Count"));
}

// This program ignores SIGPIPE; the tool starts with SIGPIPE at its default.
TEST_F(Registry2Test, TheToolStartsWithSigpipeAtItsDefault)
{
    fs::create_directories(m_user);
    Registry2KeyCF key;
    ASSERT_TRUE(key.open(m_domain, 0xF));
    ASSERT_TRUE(key.setValue("Count", 3));
    const fs::path tool = m_root / "defaults", mask = m_root / "ignored";
    // Instead of its arguments, this script records which signals it finds ignored at its start.
    writeText(tool, "#!/bin/sh\n" + orvo_test::recordIgnoredSignalsLine(mask.string()));
    fs::permissions(tool, fs::perms::owner_all);
    m_toolPath = tool.string();
    DEFAULTS::s_pToolPath = m_toolPath.c_str();
    // A signal that is ignored stays ignored across exec, so without a reset before the tool
    // starts it would inherit this setting from the test.
    orvo_test::ScopedIgnoredSignal ignorePipe(SIGPIPE);
    EXPECT_TRUE(key.removeValue("Count"));
    const std::string ignored = readText(mask);
    // An empty record would mean that the script wrote nothing, and the check below would then say
    // nothing about SIGPIPE.
    ASSERT_FALSE(ignored.empty());
    EXPECT_FALSE(orvo_test::maskHolds(ignored, SIGPIPE)) << ignored;
}

// With the layer's own tool (OrvoPlatform's defaults stand-in) the key leaves the file, and the
// other values stay; without a tool the removal fails and the value stays.
TEST_F(Registry2Test, RemovalThroughTheLayersToolDeletesTheKeyFromTheFile)
{
    fs::create_directories(m_user);
    Registry2KeyCF key;
    ASSERT_TRUE(key.open(m_domain, 0xF));
    ASSERT_TRUE(key.setValue("Count", 3));
    ASSERT_TRUE(key.setValue("Kept", 1));
    // The tool is another process that works on the file, so both values have to be there before
    // it runs.
    key.flush();

    m_toolPath = (m_root / "no-such-tool").string();
    DEFAULTS::s_pToolPath = m_toolPath.c_str();
    EXPECT_FALSE(key.removeValue("Count"));
    EXPECT_NE(readText(userFile()).find("<key>Count</key>"), std::string::npos);

    m_toolPath = ORVO_DEFAULTS_TOOL;
    DEFAULTS::s_pToolPath = m_toolPath.c_str();
    EXPECT_TRUE(key.removeValue("Count"));
    EXPECT_EQ(readText(userFile()).find("<key>Count</key>"), std::string::npos);
    EXPECT_NE(readText(userFile()).find("<key>Kept</key>"), std::string::npos);
    int value = 0;
    // The file was changed by the tool and not by this key, so values held in memory are out of
    // date after a removal and have to be loaded again.
    EXPECT_FALSE(key.getValue("Count", value)) << "this process reads the file again";
    EXPECT_TRUE(key.getValue("Kept", value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(key.removeValue("Count")) << "a key that is gone is not found";
    EXPECT_FALSE(key.removeValue("Count; rm -rf /")) << "the key is data, not a command";
}

TEST_F(Registry2Test, DeletingAWholeDomainRemovesItsFile)
{
    fs::create_directories(m_user);
    // The two scopes name different files, so both are put in place and each deletion is checked
    // on its own.
    writeText(userFile(), plistWith(""));
    writeText(allUsersFile(), plistWith(""));
    EXPECT_TRUE(DEFAULTS::deleteKeyValue(m_domain, "", DEFAULTS::eScopeUser));
    EXPECT_FALSE(fs::exists(userFile()));
    EXPECT_TRUE(DEFAULTS::deleteKeyValue(m_domain, "", DEFAULTS::eScopeUser)) << "no file is removed already";
    EXPECT_TRUE(DEFAULTS::deleteKeyValue(m_domain, "", DEFAULTS::eScopeAllUsers));
    EXPECT_FALSE(fs::exists(allUsersFile()));
    // 7 is not a scope that deleteKeyValue accepts, and it has to be refused rather than treated
    // as one of the two above.
    EXPECT_FALSE(DEFAULTS::deleteKeyValue(m_domain, "", 7));
}

TEST_F(Registry2Test, TheHomeFolderLosesOneTrailingSlashAndIsKept)
{
    setEnv("HOME", (m_root / "home").string().append("/").c_str());
    DEFAULTS::g_strUserDir.clear();
    EXPECT_EQ(DEFAULTS::getUserDir(), (m_root / "home").string());
    // HOME is read once and the answer kept in g_strUserDir, so a later change has no effect. That
    // is why SetUp clears the string and why this test clears it again after changing HOME.
    setEnv("HOME", "/elsewhere");
    EXPECT_EQ(DEFAULTS::getUserDir(), (m_root / "home").string());
}

TEST(Authentication, RefusesAndSurvivesInitDeInitInit)
{
    // Authentication's lock is a CriticalSection, whose static part has to be ready before init
    // makes one.
    ASSERT_TRUE(Orvo::Vosk::CriticalSection::staticInit());
    // Brings the class to a known state, whether or not something in this process initialised it
    // earlier.
    Authentication::deInit();
    EXPECT_EQ(Authentication::getAuthenticationInterface(), nullptr) << "no lock before init";
    Authentication::leavePrivilegedCall();

    // The second round shows that init works again after deInit and finds nothing left over from
    // the first.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(Authentication::init());
        // A second init in a row reports false and must not disturb the lock made by the first.
        EXPECT_FALSE(Authentication::init());
        ASSERT_NE(Orvo::Vosk::DETAIL::s_critSection, nullptr);
        // The answer is null because authorisation is refused, yet the lock is now held. A caller
        // therefore has to call leavePrivilegedCall after a null answer too.
        EXPECT_EQ(Authentication::getAuthenticationInterface(), nullptr);
        EXPECT_TRUE(Orvo::Vosk::DETAIL::s_critSection->isOwnedByCurrentThread());
        Authentication::leavePrivilegedCall();
        EXPECT_FALSE(Orvo::Vosk::DETAIL::s_critSection->isOwnedByCurrentThread());
        // The write needs authorisation, is refused and has to release the lock on that path as
        // well, which the next line checks.
        EXPECT_FALSE(DEFAULTS::writeKeyValue("com.example.Auth", "Key", "-int", "1"));
        EXPECT_FALSE(Orvo::Vosk::DETAIL::s_critSection->isOwnedByCurrentThread());
        Authentication::deInit();
        EXPECT_EQ(Orvo::Vosk::DETAIL::s_critSection, nullptr);
        EXPECT_EQ(Authentication::s_pInterface, nullptr);
        EXPECT_FALSE(Authentication::s_bInited);
    }
    // Both ids must be root's. A process with effective id 0 but another real id, as a setuid
    // program has, does not count as elevated.
    EXPECT_EQ(Authentication::s_bProcessElevated, geteuid() == 0 && getuid() == 0);
}

TEST(Registry, ForwardsToAnInstalledImplementation)
{
    std::vector<std::string> values;
    // With no implementation installed, get returns 0 and leaves the vector as it was; the
    // comparison with a single entry further down depends on that.
    EXPECT_EQ(Registry::get("AppleLanguages", values, Registry::eGlobalDomain), 0);
    EXPECT_TRUE(Registry::deInit());

    struct Fake : Registry::Impl {
        // The counter belongs to the test and not to the Fake, so it can still be read once deInit
        // has let go of the object.
        explicit Fake(int* shutDowns) : m_pShutDowns(shutDowns) {}
        int get(const char* key, std::vector<std::string>& out, Registry::eGetMode mode) override
        {
            // Joins the key and the numeric mode, so one string shows that both arrived unchanged:
            // eGlobalDomain is 2, giving "AppleLanguages:2".
            out.push_back(std::string(key) + ":" + std::to_string(mode));
            return 1;
        }
        void deInit() override { ++*m_pShutDowns; }
        int* m_pShutDowns;
    };
    int shutDowns = 0;
    Registry::s_pImpl = new Fake(&shutDowns);
    EXPECT_EQ(Registry::get("AppleLanguages", values, Registry::eGlobalDomain), 1);
    EXPECT_EQ(values, std::vector<std::string>{"AppleLanguages:2"});
    EXPECT_TRUE(Registry::deInit());
    EXPECT_EQ(shutDowns, 1);
    EXPECT_EQ(Registry::s_pImpl, nullptr);
}

} // namespace
