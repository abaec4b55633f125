// The File Manager: references, catalogue information, creation, iteration and alias files.
#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/xattr.h>
#include <vector>

#include "services/ServicesTestSupport.h"

namespace {

namespace fs = std::filesystem;
using services_test::nameOf;
using services_test::u16;

// Runs the File Manager calls against files, folders and symbolic links laid out below m_root,
// then compares the references, records and error codes they return with what is on disk. Paths
// become references through makeRef, which follows links. A reference here carries its path as a
// string, so tests can also build one directly, for a link itself or for an item that does not
// exist. The helpers turn references back into paths and carry Finder information into and out of
// the catalogue record.
class ServicesFileManagerTest : public services_test::TempFolderTest {
protected:
    // Asks FSRefMakePath instead of reading ref.path, so the tests that use it cover that call
    // too. A failure gives a text that equals no expected path, which makes the comparison fail
    // and show it.
    static std::string pathOf(const FSRef& ref)
    {
        UInt8 buffer[4096];
        return FSRefMakePath(&ref, buffer, sizeof buffer) == noErr ? reinterpret_cast<const char*>(buffer)
                                                                   : "<error>";
    }

    static FileInfo finderInfoOf(const FSRef& ref)
    {
        FSCatalogInfo info;
        EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), noErr);
        FileInfo file;
        // The record holds the Finder information as plain bytes; copying them into a FileInfo
        // avoids reading them through a pointer of another type.
        std::memcpy(&file, info.finderInfo, sizeof file);
        return file;
    }

    // Creates an empty file whose type and creator codes travel in the record's Finder bytes. The
    // name is passed as UTF-16 units with a length and no conversion, so a test can hand over an
    // empty name or a lone surrogate. With made left null the caller learns just the result code.
    static OSErr create(const FSRef& parent, const std::u16string& name, OSType type = 0, OSType creator = 0,
                        FSRef* made = nullptr)
    {
        FSCatalogInfo info{};
        FileInfo file{};
        file.fileType = type;
        file.fileCreator = creator;
        std::memcpy(info.finderInfo, &file, sizeof file);
        return FSCreateFileUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                   kFSCatInfoFinderInfo, &info, made, nullptr);
    }

    // Tries out whether the file system below m_root stores extended attributes of the user
    // namespace, since some do not. Tests on stored Finder information choose their expectation by
    // the answer. The probe file is removed again, so it does not turn up in later listings.
    bool fileSystemKeepsAttributes() const
    {
        fs::path probe = m_root / ".probe";
        write(probe);
        bool kept = setxattr(probe.c_str(), "user.orvo.probe", "1", 1, 0) == 0;
        fs::remove(probe);
        return kept;
    }
};

TEST_F(ServicesFileManagerTest, ReferencesNameExistingItemsByTheirResolvedPath)
{
    write(m_root / "dir/file.txt");
    fs::create_symlink("dir", m_root / "link");
    FSRef ref;
    Boolean isDirectory = false;

    ASSERT_EQ(makeRef(m_root / "dir/file.txt", ref, &isDirectory), noErr);
    EXPECT_EQ(pathOf(ref), (m_root / "dir/file.txt").string());
    EXPECT_FALSE(isDirectory);

    // Both the link and the "." are resolved when the reference is made, so two spellings of one
    // file give the same path.
    ASSERT_EQ(makeRef(m_root / "link/./file.txt", ref), noErr);
    EXPECT_EQ(pathOf(ref), (m_root / "dir/file.txt").string());
    ASSERT_EQ(makeRef(m_root / "link", ref, &isDirectory), noErr);
    EXPECT_EQ(pathOf(ref), (m_root / "dir").string());
    EXPECT_TRUE(isDirectory);

    EXPECT_EQ(makeRef(m_root / "missing", ref), fnfErr);
    // A path that runs on below a regular file counts as missing, with no error code of its own.
    EXPECT_EQ(makeRef(m_root / "dir/file.txt/below", ref), fnfErr);
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(""), &ref, nullptr), paramErr);

    // The path must fit the buffer with its NUL.
    ASSERT_EQ(makeRef(m_root, ref), noErr);
    std::vector<UInt8> exact(m_root.string().size() + 1);
    EXPECT_EQ(FSRefMakePath(&ref, exact.data(), static_cast<UInt32>(exact.size())), noErr);
    // For a path of 20 characters, 21 bytes are enough and 20 are refused.
    EXPECT_EQ(FSRefMakePath(&ref, exact.data(), static_cast<UInt32>(exact.size() - 1)), errFSBadBuffer);
    // A reference that was never filled names no item, and gets a different error from a buffer
    // that is too small.
    FSRef empty;
    EXPECT_EQ(FSRefMakePath(&empty, exact.data(), static_cast<UInt32>(exact.size())), errFSBadFSRef);
}

TEST_F(ServicesFileManagerTest, CatalogueInfoOfFilesFoldersAndLinks)
{
    write(m_root / "a:b", "12345");
    fs::create_directories(m_root / "folder");
    fs::create_symlink("a:b", m_root / "alias");
    FSRef ref;
    FSCatalogInfo info;
    HFSUniStr255 name;
    FSRef parent;

    ASSERT_EQ(makeRef(m_root / "a:b", ref), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoDataSizes | kFSCatInfoFinderInfo, &info,
                               &name, nullptr, &parent),
              noErr);
    EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    EXPECT_EQ(info.dataLogicalSize, 5u);
    EXPECT_EQ(nameOf(name), "a/b"); // ':' of the POSIX name is '/' in the colon style
    EXPECT_EQ(pathOf(parent), m_root.string());
    EXPECT_EQ(finderInfoOf(ref).finderFlags & kIsAlias, 0);

    ASSERT_EQ(makeRef(m_root / "folder", ref), noErr);
    ASSERT_EQ(
        FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoUserPrivs, &info, nullptr, nullptr, nullptr),
        noErr);
    EXPECT_NE(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    // The bits tell what the user may not see, so 0 stands for a folder with nothing withheld.
    EXPECT_EQ(info.userPrivileges, 0);

    // A link is only met through an iterator; its Finder flags mark it as an alias.
    FSRef rootRef;
    ASSERT_EQ(makeRef(m_root, rootRef), noErr);
    FSIterator iterator = nullptr;
    ASSERT_EQ(FSOpenIterator(&rootRef, kFSIterateFlat, &iterator), noErr);
    ItemCount count = 0;
    FSCatalogInfo infos[3];
    FSRef refs[3];
    HFSUniStr255 names[3];
    ASSERT_EQ(FSGetCatalogInfoBulk(iterator, 3, &count, nullptr, kFSCatInfoFinderInfo | kFSCatInfoNodeFlags,
                                   infos, refs, nullptr, names),
              noErr);
    ASSERT_EQ(count, 3u);
    // The items come in name order, a:b, alias, folder, which puts the link at index 1.
    EXPECT_EQ(nameOf(names[1]), "alias");
    FileInfo linkInfo;
    std::memcpy(&linkInfo, infos[1].finderInfo, sizeof linkInfo);
    EXPECT_NE(linkInfo.finderFlags & kIsAlias, 0);
    // The link is described as itself, not as what it leads to.
    EXPECT_EQ(infos[1].nodeFlags & kFSNodeIsDirectoryMask, 0);
    FSCloseIterator(iterator);

    fs::remove(m_root / "a:b");
    ASSERT_EQ(makeRef(m_root / "folder", ref), noErr);
    // The reference stays as it was when its folder goes; the next call looks on the disk and
    // reports the loss.
    fs::remove(m_root / "folder");
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), fnfErr);
}

TEST_F(ServicesFileManagerTest, FolderThatCannotBeListedIsNotVisible)
{
    // The superuser can list a folder whatever its mode, so the bits expected below would not be
    // set.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    fs::create_directories(m_root / "closed");
    fs::permissions(m_root / "closed", fs::perms::none);
    FSRef ref;
    FSCatalogInfo info;
    ASSERT_EQ(makeRef(m_root / "closed", ref), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoUserPrivs, &info, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(info.userPrivileges, kioACUserNoSeeFolderMask | kioACUserNoSeeFilesMask);
    // With its mode still at none, a recursive delete could not open the folder to clean it up.
    fs::permissions(m_root / "closed", fs::perms::owner_all);
}

TEST_F(ServicesFileManagerTest, CreatedFilesKeepTheirFinderInformation)
{
    FSRef parent;
    ASSERT_EQ(makeRef(m_root, parent), noErr);
    FSRef made;
    // The slash of the given name becomes a colon on disk, the reverse of what a catalogue name
    // shows.
    ASSERT_EQ(create(parent, u16("Song a/b.wav"), 0x57415645, 0x6F72766F, &made), noErr);
    EXPECT_EQ(pathOf(made), (m_root / "Song a:b.wav").string());
    EXPECT_TRUE(fs::is_regular_file(m_root / "Song a:b.wav"));
    EXPECT_EQ(fs::file_size(m_root / "Song a:b.wav"), 0u);

    // Where the file system keeps no attributes the creation still succeeds, and the type then
    // reads as 0.
    FileInfo info = finderInfoOf(made);
    if (fileSystemKeepsAttributes()) {
        EXPECT_EQ(info.fileType, 0x57415645u);
        EXPECT_EQ(info.fileCreator, 0x6F72766Fu);
        // Stored big-endian, so the codes read as text.
        char bytes[16];
        // The 16 bytes are a whole FileInfo; the type fills the first four and the creator the
        // next four.
        ASSERT_EQ(getxattr(made.path.c_str(), "user.orvo.finderinfo", bytes, sizeof bytes), 16);
        EXPECT_EQ(std::string(bytes, 8), "WAVEorvo");
    } else {
        EXPECT_EQ(info.fileType, 0u);
    }

    EXPECT_EQ(create(parent, u16("Song a/b.wav")), dupFNErr);
    EXPECT_EQ(create(parent, u16("")), bdNamErr);
    // Since a slash is stored as a colon, a colon given as such is refused; otherwise "x/y" and
    // "x:y" would be the same file.
    EXPECT_EQ(create(parent, u16("x:y")), bdNamErr);
    EXPECT_EQ(create(parent, u16("..")), bdNamErr);
    std::u16string lone = u16("a");
    // Half of a surrogate pair has no valid UTF-8 form, so no file name can be made from it.
    lone += char16_t(0xD800);
    EXPECT_EQ(create(parent, lone), bdNamErr);
    FSRef file;
    ASSERT_EQ(makeRef(m_root / "Song a:b.wav", file), noErr);
    // The parent has to be a folder; a reference to a regular file is valid in itself but refused
    // here.
    EXPECT_EQ(create(file, u16("inside")), dirNFErr);

    // A file without Finder information reads as zero.
    write(m_root / "plain");
    ASSERT_EQ(makeRef(m_root / "plain", file), noErr);
    EXPECT_EQ(finderInfoOf(file).fileType, 0u);
}

TEST_F(ServicesFileManagerTest, IteratorWalksOneFolderInNameOrder)
{
    write(m_root / "b");
    write(m_root / "a");
    // Hidden files are listed too, and this one comes first because "." sorts before the letters.
    write(m_root / ".hidden");
    // The folder inside c must not turn up, since a flat iteration stays on one level.
    fs::create_directories(m_root / "c/inner");
    FSRef ref;
    ASSERT_EQ(makeRef(m_root, ref), noErr);
    FSIterator iterator = nullptr;
    ASSERT_EQ(FSOpenIterator(&ref, kFSIterateFlat, &iterator), noErr);

    std::vector<std::string> seen;
    for (;;) {
        // Asking for one item at a time leaves room to change the folder between two calls.
        ItemCount count = 0;
        FSRef item;
        HFSUniStr255 name;
        OSErr result = FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, kFSCatInfoNone, nullptr, &item,
                                            nullptr, &name);
        // The end is told by this result together with a count of 0, not by a short count with
        // noErr.
        if (result == errFSNoMoreItems) {
            EXPECT_EQ(count, 0u);
            break;
        }
        ASSERT_EQ(result, noErr);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(item.path, (m_root / nameOf(name)).string());
        seen.push_back(nameOf(name));
        // The item just seen is .hidden, so "a" is the next one due; the following call passes
        // over it and returns b, still with a count of 1.
        if (seen.size() == 1)
            fs::remove(m_root / "a"); // an item that goes meanwhile is left out
    }
    EXPECT_EQ(seen, (std::vector<std::string>{".hidden", "b", "c"}));
    ItemCount count = 0;
    // A request for no items is an error even after the end has been reached.
    EXPECT_EQ(FSGetCatalogInfoBulk(iterator, 0, &count, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              errFSBadItemCount);
    EXPECT_EQ(FSCloseIterator(iterator), noErr);

    // Both refusals come from FSOpenIterator itself: the first for a walk through subfolders, the
    // second for a reference to a file.
    EXPECT_EQ(FSOpenIterator(&ref, kFSIterateSubtree, &iterator), errFSBadIteratorFlags);
    ASSERT_EQ(makeRef(m_root / "b", ref), noErr);
    EXPECT_EQ(FSOpenIterator(&ref, kFSIterateFlat, &iterator), errFSNotAFolder);
}

TEST_F(ServicesFileManagerTest, AliasFilesResolveOneLinkOrTheWholeChain)
{
    write(m_root / "target.txt");
    fs::create_directories(m_root / "dir");
    fs::create_symlink("target.txt", m_root / "first");
    // The chain is dir/second, first, target.txt. The middle link holds a relative path, which has
    // to be read from the folder that first lies in, not from dir.
    fs::create_symlink(m_root / "first", m_root / "dir/second");
    fs::create_symlink("missing", m_root / "dangling");

    // References to the links themselves, as an iterator hands them out.
    FSRef second{(m_root / "dir/second").string()};
    Boolean isAlias = false;
    // Flags that should come back false start as true, so the checks prove that the call wrote
    // them.
    Boolean isFolder = true;
    ASSERT_EQ(FSIsAliasFile(&second, &isAlias, &isFolder), noErr);
    EXPECT_TRUE(isAlias);
    EXPECT_FALSE(isFolder);

    Boolean targetIsFolder = true;
    Boolean wasAliased = false;
    FSRef oneStep = second;
    // With false for the chain argument one link is followed: second becomes first, which is a
    // link itself, while the folder flag already says what lies at the end.
    ASSERT_EQ(FSResolveAliasFile(&oneStep, false, &targetIsFolder, &wasAliased), noErr);
    EXPECT_EQ(oneStep.path, (m_root / "first").string());
    EXPECT_TRUE(wasAliased);
    EXPECT_FALSE(targetIsFolder);

    FSRef chain = second;
    ASSERT_EQ(FSResolveAliasFile(&chain, true, &targetIsFolder, &wasAliased), noErr);
    EXPECT_EQ(chain.path, (m_root / "target.txt").string());

    FSRef plain = chain;
    // The reference now names a regular file, so it is left alone, and wasAliased, still true from
    // the call before, is set back to false.
    ASSERT_EQ(FSResolveAliasFile(&plain, true, &targetIsFolder, &wasAliased), noErr);
    EXPECT_FALSE(wasAliased);
    EXPECT_EQ(plain.path, chain.path);

    FSRef dangling{(m_root / "dangling").string()};
    EXPECT_EQ(FSResolveAliasFile(&dangling, true, &targetIsFolder, &wasAliased), fnfErr);
    // A failed resolution leaves the reference at the link and not at the missing target.
    EXPECT_EQ(dangling.path, (m_root / "dangling").string());
}

TEST_F(ServicesFileManagerTest, URLsAndReferences)
{
    write(m_root / "dir/a b.txt");
    FSRef ref;
    ASSERT_EQ(makeRef(m_root / "dir", ref), noErr);
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    ASSERT_NE(url, nullptr);
    // The URL's form follows what is on disk: a folder gets a directory path, the file below does
    // not.
    EXPECT_TRUE(CFURLHasDirectoryPath(url));
    FSRef back;
    EXPECT_TRUE(CFURLGetFSRef(url, &back));
    EXPECT_EQ(back.path, ref.path);
    CFRelease(url);

    ASSERT_EQ(makeRef(m_root / "dir/a b.txt", ref), noErr);
    url = CFURLCreateFromFSRef(nullptr, &ref);
    ASSERT_NE(url, nullptr);
    EXPECT_FALSE(CFURLHasDirectoryPath(url));
    CFRelease(url);

    std::string missing = (m_root / "missing").string();
    url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(missing.c_str()),
                                                  static_cast<CFIndex>(missing.size()), false);
    // A URL can be made for a path that does not exist, but a reference cannot be taken from it;
    // the other direction refuses as well.
    EXPECT_FALSE(CFURLGetFSRef(url, &back));
    CFRelease(url);
    FSRef gone{missing};
    EXPECT_EQ(CFURLCreateFromFSRef(nullptr, &gone), nullptr);
}

} // namespace
