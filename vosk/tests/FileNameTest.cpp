// Tests file names: splitting paths, volumes, colon and POSIX paths, and existing items.
#include "Vosk/FileName.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "Vosk/FileTypeManager.h"

namespace {

using Orvo::Vosk::FileName;
using Orvo::Vosk::FileTypeManager;
namespace fs = boost::filesystem;

const char kNFC[] = "Caf\xC3\xA9";  // "Café" with U+00E9
const char kNFD[] = "Cafe\xCC\x81"; // "Café" with e and U+0301

std::string rootVolumeName()
{
    HFSUniStr255 name;
    if (FSGetVolumeInfo(kFSInvalidVolumeRefNum, 1, nullptr, kFSVolInfoNone, nullptr, &name, nullptr) != noErr)
        return {};
    return std::string(name.unicode, name.unicode + name.length);
}

class FileNameTest : public file_test::FileTest {};

TEST_F(FileNameTest, PathsThatDoNotExistAreSplitByTheirText)
{
    struct Case {
        const char* full;
        FileName::eMode mode;
        const char* volume;
        const char* directory;
        const char* name;
        const char* extension;
        const char* subpath;
        const char* fullAfter; // the full path without the sub-path
        bool incomplete;
    } cases[] = {
        {"NoDisk:a:b:c.txt", FileName::eModeFile, "NoDisk", ":a:b:", "c", ".txt", "", "NoDisk:a:b:c.txt",
         false},
        {"NoDisk:a:b:", FileName::eModeDirectory, "NoDisk", ":a:b:", "", "", "", "NoDisk:a:b:", false},
        {":a:", FileName::eModeDirectory, "", ":a:", "", "", "", ":a:", false},
        {"no-such-file-here.txt", FileName::eModeFile, "", "", "no-such-file-here", ".txt", "",
         "no-such-file-here.txt", true},
        {"NoDisk:a:.profile", FileName::eModeFile, "NoDisk", ":a:", ".profile", "", "", "NoDisk:a:.profile",
         false},
        {"NoDisk:a:b.tar.gz", FileName::eModeFile, "NoDisk", ":a:", "b.tar", ".gz", "", "NoDisk:a:b.tar.gz",
         false},
        {"NoDisk:a:Styles.ctr<Default.txt", FileName::eModeFile, "NoDisk", ":a:", "Styles", ".ctr",
         "<Default.txt", "NoDisk:a:Styles.ctr", false},
        {"NoDisk:a:S.ctr<<12><x", FileName::eModeFile, "NoDisk", ":a:", "S", ".ctr", "<<12><x",
         "NoDisk:a:S.ctr", false},
        // Only a '<' after the last ':' opens a sub-path.
        {"NoDisk:x<y:z", FileName::eModeFile, "NoDisk", ":x<y:", "z", "", "", "NoDisk:x<y:z", false},
        // A folder keeps no sub-path.
        {"NoDisk:dir:<item", FileName::eModeDirectory, "NoDisk", ":dir:", "", "", "", "NoDisk:dir:", false},
        {"", FileName::eModeUnset, "", "", "", "", "", "", false},
    };
    for (const Case& c : cases) {
        FileName name(std::string(c.full));
        EXPECT_EQ(name.getMode(), c.mode) << c.full;
        EXPECT_EQ(name.getVolume(), c.volume) << c.full;
        EXPECT_EQ(name.getDirectory(), c.directory) << c.full;
        EXPECT_EQ(name.getName(), c.name) << c.full;
        EXPECT_EQ(name.getExtension(), c.extension) << c.full;
        EXPECT_EQ(name.getSubpath(), c.subpath) << c.full;
        EXPECT_EQ(name.getFull(), c.fullAfter) << c.full;
        EXPECT_EQ(name.isIncomplete(), c.incomplete) << c.full;
    }
    EXPECT_EQ(FileName(std::string("NoDisk:a:b:")).getType(),
              FileTypeManager::getStdType(FileTypeManager::eStdDirectory));
    EXPECT_EQ(FileName(std::string("NoDisk:a:b:c.txt")).getSystemPath(false, true), ""); // no such volume
}

TEST_F(FileNameTest, SplitPathOnItsOwn)
{
    std::string volume, directory, name, extension;
    EXPECT_EQ(Orvo::Vosk::splitPath("Disk", FileName::eModeVolume, volume, directory, name, extension),
              FileName::eModeVolume);
    EXPECT_EQ(volume, "Disk");
    EXPECT_EQ(Orvo::Vosk::splitPath("Disk", FileName::eModeUnset, volume, directory, name, extension),
              FileName::eModeFile);
    EXPECT_EQ(volume, "");
    EXPECT_EQ(name, "Disk");
    EXPECT_EQ(Orvo::Vosk::splitPath("Disk:", FileName::eModeUnset, volume, directory, name, extension),
              FileName::eModeDirectory);
    EXPECT_EQ(volume, "Disk");
    EXPECT_EQ(directory, ":");
}

TEST_F(FileNameTest, VolumeNamesInAnyLetterCase)
{
    std::string root = rootVolumeName();
    ASSERT_FALSE(root.empty());
    std::string shouted = root;
    for (char& c : shouted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& text : {root, shouted}) {
        FileName volume(text);
        EXPECT_EQ(volume.getMode(), FileName::eModeVolume) << text;
        EXPECT_EQ(volume.getVolume(), text);
        EXPECT_EQ(volume.getDirectory(), ":");
        EXPECT_EQ(volume.getType(), FileTypeManager::getStdType(FileTypeManager::eStdVolume));
    }
    EXPECT_EQ(FileName(root + ":").getFilesystemPath(), "/");
}

TEST_F(FileNameTest, ColonPathsRoundTripWithPOSIXPaths)
{
    write("dir/file.txt");
    write("a:b");
    write(std::string("nfd-") + kNFD);
    write(std::string("nfc-") + kNFC);
    std::string root = rootVolumeName();

    struct Case {
        std::string posix;    // given
        std::string colon;    // its colon path
        FileName::eMode mode; // as parsed
        std::string back;     // getFilesystemPath
    } cases[] = {
        {"/", root + ":", FileName::eModeDirectory, "/"},
        {posix("dir") + "/", colon("dir:"), FileName::eModeDirectory, posix("dir")},
        {posix("dir"), colon("dir:"), FileName::eModeDirectory, posix("dir")}, // an existing folder gains ':'
        {posix("dir/file.txt"), colon("dir:file.txt"), FileName::eModeFile, posix("dir/file.txt")},
        {posix("a:b"), colon("a/b"), FileName::eModeFile, posix("a:b")},
        {posix("new/x:y/z.txt"), colon("new:x/y:z.txt"), FileName::eModeFile, posix("new/x:y/z.txt")},
        {posix("new/folder") + "/", colon("new:folder:"), FileName::eModeDirectory, posix("new/folder")},
        // Colon paths are in form C; an existing item comes back with the bytes it has on disk.
        {posix(std::string("nfd-") + kNFD), colon(std::string("nfd-") + kNFC), FileName::eModeFile,
         posix(std::string("nfd-") + kNFD)},
        {posix(std::string("nfc-") + kNFC), colon(std::string("nfc-") + kNFC), FileName::eModeFile,
         posix(std::string("nfc-") + kNFC)},
        {posix(std::string("new-") + kNFD), colon(std::string("new-") + kNFC), FileName::eModeFile,
         posix(std::string("new-") + kNFC)},
    };
    for (const Case& c : cases) {
        FileName name{fs::path(c.posix)};
        EXPECT_EQ(name.getFull(), c.colon) << c.posix;
        EXPECT_EQ(name.getMode(), c.mode) << c.posix;
        EXPECT_EQ(name.getFilesystemPath(), c.back) << c.posix;
        EXPECT_EQ(FileName(c.colon).getFilesystemPath(), c.back) << c.colon;
    }

    // Every further volume: its root is "<name>:".
    for (ItemCount index = 2;; ++index) {
        HFSUniStr255 volumeName;
        FSRef rootFolder;
        if (FSGetVolumeInfo(kFSInvalidVolumeRefNum, index, nullptr, kFSVolInfoNone, nullptr, &volumeName,
                            &rootFolder) != noErr)
            break;
        FileName volume{fs::path(rootFolder.path + "/")};
        EXPECT_EQ(volume.getVolume() + ":", volume.getFull()) << rootFolder.path;
        EXPECT_EQ(volume.getFilesystemPath(), rootFolder.path);
    }
}

TEST_F(FileNameTest, ExistingItemsAreParsedFromTheirCatalogue)
{
    write("Tool.app/Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>");
    write("Fake.app/readme");
    write("picture.png");
    makeFolder("notes.d");

    FileName bundle(colon("Tool.app"));
    EXPECT_EQ(bundle.getMode(), FileName::eModeFile);
    EXPECT_TRUE(bundle.isBundle());
    EXPECT_EQ(bundle.getName(), "Tool");
    EXPECT_EQ(bundle.getExtension(), ".app");
    EXPECT_EQ(bundle.getType(), FileTypeManager::getStdType(FileTypeManager::eStdExecutable));
    // Reached as a folder path the bundle is the same item.
    EXPECT_TRUE(FileName(colon("Tool.app:")).isBundle());
    bundle.clear();
    EXPECT_TRUE(bundle.isBundle());
    EXPECT_EQ(bundle.getMode(), FileName::eModeUnset);

    FileName folder(colon("Fake.app"));
    EXPECT_EQ(folder.getMode(), FileName::eModeDirectory);
    EXPECT_FALSE(folder.isBundle());
    EXPECT_EQ(folder.getFull(), colon("Fake.app:"));
    EXPECT_EQ(FileName(colon("notes.d")).getType(),
              FileTypeManager::getStdType(FileTypeManager::eStdDirectory));

    FileName png(colon("picture.png"));
    EXPECT_EQ(png.getMode(), FileName::eModeFile);
    EXPECT_EQ(png.getType(), FileTypeManager::getStdType(FileTypeManager::eStdPNG));
    EXPECT_EQ(png.getDirectory().back(), ':');
    EXPECT_EQ(png.getVolume() + png.getDirectory() + png.getName() + png.getExtension(), png.getFull());
}

TEST_F(FileNameTest, BareNameOfAnExistingFileStaysAnIncompleteFileName)
{
    write("here.txt");
    fs::path previous = fs::current_path();
    fs::current_path(m_root);
    FileName name(std::string("here.txt"));
    fs::current_path(previous);
    EXPECT_EQ(name.getMode(), FileName::eModeFile);
    EXPECT_TRUE(name.isIncomplete());
    EXPECT_EQ(name.getName(), "here");
    EXPECT_EQ(name.getVolume(), "");
}

TEST_F(FileNameTest, SetPathKeepsTheNameAndDropsTheSubpath)
{
    FileName file(std::string("NoDisk:x:b.txt<item"));
    file.setPath("NoDisk:a", FileName::eIncludesVolume);
    EXPECT_EQ(file.getFull(), "NoDisk:a:b.txt");
    EXPECT_EQ(file.getSubpath(), "");
    file.setPath(":c:", FileName::eWithoutVolume);
    EXPECT_EQ(file.getFull(), "NoDisk:c:b.txt");
    EXPECT_EQ(file.getMode(), FileName::eModeFile);

    FileName folder;
    folder.setPath("NoDisk:d", FileName::eIncludesVolume);
    EXPECT_EQ(folder.getFull(), "NoDisk:d:");
    EXPECT_EQ(folder.getMode(), FileName::eModeDirectory);
}

TEST_F(FileNameTest, CopiesAreIndependent)
{
    FileName original(std::string("NoDisk:a:b.txt"));
    FileName copy(original);
    FileName assigned;
    assigned = original;
    assigned = assigned;
    original.setFull("NoDisk:z:");
    for (const FileName* name : {&copy, &assigned}) {
        EXPECT_EQ(name->getFull(), "NoDisk:a:b.txt");
        EXPECT_EQ(name->getMode(), FileName::eModeFile);
        EXPECT_EQ(name->getName(), "b");
    }
    EXPECT_TRUE(original.setType(nullptr) || original.getType() == nullptr);
    EXPECT_FALSE(original.setType(nullptr));
}

} // namespace
