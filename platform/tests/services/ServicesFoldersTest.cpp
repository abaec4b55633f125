// FSFindFolder over the XDG folders.
#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "services/ServicesTestSupport.h"

namespace {

namespace fs = std::filesystem;
using services_test::ScopedEnv;

// Points HOME and the XDG variables at folders below m_root, so that FSFindFolder answers from
// what a test lays out and not from the real user's settings. A lookup comes back as one string,
// either the path or the error number, which lets a single comparison check both. The variables
// are set after the base class's SetUp, since their values derive from m_root, and are given up
// before its TearDown.
class ServicesFoldersTest : public services_test::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_home = m_root / "home";
        fs::create_directories(m_home / ".config");
        m_env.emplace_back(std::make_unique<ScopedEnv>("HOME", m_home.string()));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (m_home / ".config").string()));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", ""));
    }
    void TearDown() override
    {
        m_env.clear();
        TempFolderTest::TearDown();
    }

    // The folder found, or "<error N>".
    static std::string find(FSVolumeRefNum domain, OSType type, bool create = false)
    {
        FSRef ref;
        OSErr result = FSFindFolder(domain, type, create, &ref);
        return result == noErr ? ref.path : "<error " + std::to_string(result) + ">";
    }

    fs::path m_home;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

TEST_F(ServicesFoldersTest, UserFoldersFollowUserDirsWithDefaults)
{
    // Each line stands for a rule of reading: the comment is passed over, $HOME is replaced by the
    // home folder, and leading blanks do not matter. The unquoted public folder is ignored, so
    // that lookup falls back to Public in the home folder.
    write(m_home / ".config/user-dirs.dirs", "# written by the tool\n"
                                             "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
                                             "XDG_MUSIC_DIR=\"" +
                                                 (m_root / "Audio \\\"x\\\"").string() +
                                                 "\"\n"
                                                 "XDG_PICTURES_DIR=\"$HOME/Wrong\"\n"
                                                 "  XDG_PICTURES_DIR=\"$HOME/Photos\"\n"
                                                 "XDG_PUBLICSHARE_DIR=unquoted\n"
                                                 "XDG_DESKTOP_DIR=\"relative/not/allowed\"\n");
    // A lookup without the create flag reports just folders that exist, so the expected ones are
    // made first.
    for (const char* folder : {"Papers", "Photos", "Public", "Applications", ".local/share"})
        fs::create_directories(m_home / folder);
    fs::create_directories(m_root / "Audio \"x\"");

    EXPECT_EQ(find(kOnAppropriateDisk, kCurrentUserFolderType), m_home.string());
    EXPECT_EQ(find(kUserDomain, kDocumentsFolderType), (m_home / "Papers").string());
    // The file holds \"x\" and the folder is named "x": the backslashes are taken off when the
    // value is read.
    EXPECT_EQ(find(kUserDomain, kMusicDocumentsFolderType), (m_root / "Audio \"x\"").string());
    EXPECT_EQ(find(kUserDomain, kPictureDocumentsFolderType),
              (m_home / "Photos").string()); // the last line wins
    EXPECT_EQ(find(kOnAppropriateDisk, kSharedUserDataFolderType), (m_home / "Public").string());
    EXPECT_EQ(find(kUserDomain, kApplicationsFolderType), (m_home / "Applications").string());
    EXPECT_EQ(find(kUserDomain, kApplicationSupportFolderType), (m_home / ".local/share").string());
    EXPECT_EQ(find(kSystemDomain, kApplicationSupportFolderType), "/usr/share");
    EXPECT_EQ(find(kUserDomain, kPreferencesFolderType), (m_home / ".config").string());
    // The relative entry is passed over and the first absolute one wins, ahead of /etc/xdg, for
    // the local and the system domain alike.
    ScopedEnv configDirs("XDG_CONFIG_DIRS", "relative:" + (m_root / "xdg").string() + ":/etc/xdg");
    fs::create_directories(m_root / "xdg");
    EXPECT_EQ(find(kLocalDomain, kPreferencesFolderType), (m_root / "xdg").string());
    EXPECT_EQ(find(kSystemDomain, kPreferencesFolderType), (m_root / "xdg").string());

    // Folders of the user exist only for the user.
    EXPECT_EQ(find(kLocalDomain, kDocumentsFolderType), "<error -43>");
    // A type with no folder behind it gives the same -43, fnfErr, as a folder that is missing.
    EXPECT_EQ(find(kUserDomain, 0x74656D70 /* 'temp' */), "<error -43>");
}

TEST_F(ServicesFoldersTest, MissingFolderIsFoundOnlyWhenCreated)
{
    EXPECT_EQ(find(kUserDomain, kDocumentsFolderType), "<error -43>");
    EXPECT_EQ(find(kUserDomain, kDocumentsFolderType, true), (m_home / "Documents").string());
    struct stat st;
    ASSERT_EQ(stat((m_home / "Documents").c_str(), &st), 0);
    // A folder made by the lookup is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Once made, the folder is found without the create flag too.
    EXPECT_EQ(find(kUserDomain, kDocumentsFolderType), (m_home / "Documents").string());

    // The user's preferences folder is made as a write of preferences makes it.
    fs::remove_all(m_home / ".config");
    EXPECT_EQ(find(kUserDomain, kPreferencesFolderType), "<error -43>");
    EXPECT_EQ(find(kUserDomain, kPreferencesFolderType, true), (m_home / ".config").string());
    ASSERT_EQ(stat((m_home / ".config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A file in the folder's place is no folder.
    write(m_home / "Music");
    // The create flag does not replace the file; the lookup fails as if nothing were there.
    EXPECT_EQ(find(kUserDomain, kMusicDocumentsFolderType, true), "<error -43>");
}

} // namespace
