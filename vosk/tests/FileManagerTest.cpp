// Tests the file manager: created files, refusals, folders, sizes and system folders.
#include "Vosk/FileManager.h"

#include <CoreServices/CoreServices.h>

#include <OrvoTesting/ScopedEnv.h>

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include "ContainerWriter.h"
#include "FileTestSupport.h"
#include "Vosk/Application.h"
#include "Vosk/FileTypeManager.h"

namespace {

using Orvo::Vosk::Application;
using Orvo::Vosk::FileManager;
using Orvo::Vosk::FileName;
using Orvo::Vosk::FileTypeManager;
namespace fs = boost::filesystem;

class FileManagerTest : public file_test::FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        m_savedSignature = Application::s_appSignature;
        Application::setSignature(0x6F72766F); // "orvo"
    }
    void TearDown() override
    {
        Application::setSignature(m_savedSignature);
        FileTest::TearDown();
    }

    bool keepsAttributes() const
    {
        write(".probe");
        bool kept = setxattr(posix(".probe").c_str(), "user.orvo.probe", "1", 1, 0) == 0;
        fs::remove(m_root / ".probe");
        return kept;
    }

    Orvo::Vosk::FileTypeMacMagic m_savedSignature = 0;
};

TEST_F(FileManagerTest, CreatedFilesCarryTypeAndCreator)
{
    FileName name(colon("new.png"));
    ASSERT_EQ(name.getMode(), FileName::eModeFile);
    EXPECT_EQ(name.getType(), nullptr); // a name that does not exist has no type until it is determined
    ASSERT_TRUE(FileTypeManager::determineType(name));
    ASSERT_EQ(name.getType(), FileTypeManager::getStdType(FileTypeManager::eStdPNG));
    ASSERT_TRUE(FileManager::createFile(name));
    EXPECT_TRUE(fs::is_regular_file(posix("new.png")));
    if (keepsAttributes()) {
        char info[16];
        ASSERT_EQ(getxattr(posix("new.png").c_str(), "user.orvo.finderinfo", info, sizeof info), 16);
        EXPECT_EQ(std::string(info, 8), "PNGforvo");
        // Without an extension the Finder type tells the type.
        FileName bare(colon("bare"));
        bare.setType(FileTypeManager::getStdType(FileTypeManager::eStdJPEG));
        ASSERT_TRUE(FileManager::createFile(bare));
        EXPECT_EQ(FileName(colon("bare")).getType(), FileTypeManager::getStdType(FileTypeManager::eStdJPEG));
    }
    // Present already: true, and the file is left as it is.
    write("new.png", "kept");
    EXPECT_TRUE(FileManager::createFile(FileName(colon("new.png"))));
    EXPECT_EQ(fs::file_size(posix("new.png")), 4u);
}

TEST_F(FileManagerTest, CreateFileRefusals)
{
    makeFolder("dir");
    write("plain.ctr", "not a container");
    FileName untyped(colon("untyped.bin"));
    untyped.setType(nullptr);
    FileName orphan(colon("missing:x.png"));
    orphan.setType(FileTypeManager::getStdType(FileTypeManager::eStdPNG));
    struct Case {
        const char* what;
        FileName name;
        bool created;
    } cases[] = {
        {"a folder name", FileName(colon("other:")), false},
        {"a name without a type", untyped, false},
        {"a missing parent folder", orphan, false},
        {"an item in a file that is no container", FileName(colon("plain.ctr<item")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileManager::createFile(c.name), c.created) << c.what;
    EXPECT_FALSE(fs::exists(posix("other")));
    EXPECT_FALSE(fs::exists(posix("untyped.bin")));
}

TEST_F(FileManagerTest, ParentFolderOfAPOSIXPath)
{
    makeFolder("dir");
    FSRef parent;
    ASSERT_TRUE(Orvo::Vosk::DETAIL::getParentDir(posix("dir/x"), parent));
    EXPECT_EQ(parent.path, posix("dir"));
    ASSERT_TRUE(Orvo::Vosk::DETAIL::getParentDir(posix("dir/sub/"), parent));
    EXPECT_EQ(parent.path, posix("dir"));
    ASSERT_TRUE(Orvo::Vosk::DETAIL::getParentDir("/x", parent));
    EXPECT_EQ(parent.path, "/");
    EXPECT_FALSE(Orvo::Vosk::DETAIL::getParentDir(posix("missing/x"), parent));
    EXPECT_FALSE(Orvo::Vosk::DETAIL::getParentDir("x", parent));
}

TEST_F(FileManagerTest, FileSizesOfFilesAndContainerItems)
{
    write("five.txt", "12345");
    ContainerTest::ContainerWriter writer;
    writer.addToc({{{"seven", "1234567", 1}, {"two", "ab", 2}}});
    write("box.ctr", writer.bytes());

    EXPECT_EQ(FileManager::getFileSize(FileName(colon("five.txt"))), 5);
    EXPECT_EQ(FileManager::getFileSize(FileName(colon("missing.txt"))), 0);
    // An item's size is its length inside the container; reaching it opens the container's
    // files, which ask for their own sizes here again.
    EXPECT_EQ(FileManager::getFileSize(FileName(colon("box.ctr<seven"))), 7);
    EXPECT_EQ(FileManager::getFileSize(FileName(colon("box.ctr<two"))), 2);
    EXPECT_EQ(FileManager::getFileSize(FileName(colon("box.ctr<none"))), 0);
    EXPECT_EQ(FileManager::getFileSize(FileName(colon("five.txt<seven"))), 0);
}

TEST_F(FileManagerTest, FoldersAndTheCurrentFolder)
{
    makeFolder("dir");
    EXPECT_TRUE(FileManager::existsDir(FileName(colon("dir:missing.txt"))));
    EXPECT_TRUE(FileManager::existsDir(FileName(colon("dir:"))));
    EXPECT_FALSE(FileManager::existsDir(FileName(colon("missing:x.txt"))));
    EXPECT_FALSE(FileManager::existsDir(FileName()));

    fs::path previous = fs::current_path();
    fs::current_path(m_root / "dir");
    FileName current;
    bool found = FileManager::getCurDir(current);
    fs::current_path(previous);
    ASSERT_TRUE(found);
    EXPECT_EQ(current.getMode(), FileName::eModeDirectory);
    EXPECT_EQ(current.getFull(), colon("dir:"));
}

TEST_F(FileManagerTest, SystemFolders)
{
    file_test::fs::path home = m_root / "home";
    fs::create_directories(home / "Documents");
    FileName documents;
    FileName music;
    bool found = false;
    bool foundMusic = false;
    {
        orvo_test::ScopedEnv environment("HOME", home.c_str());
        environment.set("XDG_CONFIG_HOME", nullptr);
        found = Orvo::Vosk::getSystemFolder(kUserDomain, kDocumentsFolderType, documents, false);
        foundMusic = Orvo::Vosk::getSystemFolder(kUserDomain, kMusicDocumentsFolderType, music, false);
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(documents.getFull(), colon("home:Documents:"));
    EXPECT_EQ(documents.getMode(), FileName::eModeDirectory);
    EXPECT_FALSE(foundMusic);
}

} // namespace
