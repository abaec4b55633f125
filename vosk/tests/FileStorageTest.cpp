// Tests file storages: opening, reading, failures and exclusive locks.
#include "ContainerWriter.h"
#include "StorageFixtures.h"

#include "Vosk/FileStorage.h"
#include "Vosk/FileStream.h"
#include "Vosk/MappedFile.h"

#include <OrvoTesting/FifoAtName.h>

#include <gtest/gtest.h>

using namespace Orvo::Vosk;
using storage_test::TempFolder;

TEST(FileStorageTest, OpenReadAndClose)
{
    TempFolder folder;
    ASSERT_TRUE(ContainerTest::writeFile(folder.posix("a.txt"), "hello"));
    FileStorage storage;
    ASSERT_TRUE(storage.open(FileName(folder.colon("a.txt")), IStorage::eAccessRead, IStorage::eLockNone));
    EXPECT_EQ(storage.getState(), IStorage::eStateGood);
    EXPECT_EQ(storage.getSize(), 5);
    EXPECT_EQ(storage.getAccessMode(), IStorage::eAccessRead);

    char out[8] = {};
    EXPECT_EQ(storage.read(out, 3), 3u);
    EXPECT_EQ(storage.getPos64(), 3);
    EXPECT_EQ(storage.read(out, 8), 2u); // short: an error
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
    EXPECT_EQ(storage.read(out, 1), 0u);
    storage.seek64(1, IStorage::eSeekCur); // relative seeks wait for a good state
    EXPECT_EQ(storage.getPos64(), 5);
    storage.seek64(0, IStorage::eSeekSet);
    EXPECT_EQ(storage.getState(), IStorage::eStateGood);
    storage.seek64(2, static_cast<IStorage::eSeekMode>(7));
    EXPECT_EQ(storage.getPos64(), 0);
    EXPECT_EQ(storage.read(out, 5), 5u);
    EXPECT_EQ(std::string(out, 5), "hello");

    storage.close();
    EXPECT_FALSE(storage.isOpen());
    EXPECT_EQ(storage.getSize(), 0);
    EXPECT_EQ(storage.getPos64(), -1);
    EXPECT_EQ(storage.read(out, 1), 0u);
}

TEST(FileStorageTest, FailedOpenLeavesAnErrorAndNoFile)
{
    TempFolder folder;
    FileStorage storage;
    EXPECT_FALSE(
        storage.open(FileName(folder.colon("missing.txt")), IStorage::eAccessRead, IStorage::eLockNone));
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
    EXPECT_EQ(storage.getPos64(), -1);
    // Writing needs a file with a file type.
    EXPECT_FALSE(
        storage.open(FileName(folder.colon("new.txt")), IStorage::eAccessWrite, IStorage::eLockNone));
    EXPECT_FALSE(storage.open(FileName(folder.colon("x")), static_cast<IStorage::eAccessMode>(4),
                              IStorage::eLockNone));
    // A skin file that is a FIFO is not waited on: reading it would hang the start.
    orvo_test::FifoAtName fifo(folder.posix("skin.txt"));
    EXPECT_FALSE(
        storage.open(FileName(folder.colon("skin.txt")), IStorage::eAccessRead, IStorage::eLockNone));
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
}

// An open file maps whole, read-only, up to the cap; an empty one maps as no bytes.
TEST(FileStorageTest, MapsTheWholeFileUpToTheCap)
{
    TempFolder folder;
    struct Case {
        const char* bytes;
        size_t cap;
        bool mapped;
        bool tooLarge;
    } cases[] = {
        {"hello", 5, true, false},
        {"hello", 4, false, true},
        {"", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes) + " within " + std::to_string(c.cap));
        ASSERT_TRUE(ContainerTest::writeFile(folder.posix("m.bin"), c.bytes));
        FileStorage storage;
        ASSERT_TRUE(
            storage.open(FileName(folder.colon("m.bin")), IStorage::eAccessRead, IStorage::eLockNone));
        bool tooLarge = !c.tooLarge;
        std::shared_ptr<const MappedFile> mapped = storage.map(c.cap, &tooLarge);
        EXPECT_EQ(tooLarge, c.tooLarge);
        ASSERT_EQ(mapped != nullptr, c.mapped);
        if (mapped) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->data()), mapped->size()), c.bytes);
        }
        storage.close();
        EXPECT_EQ(storage.map(c.cap), nullptr) << "a closed storage has no file";
        // The mapping does not need the storage.
        if (mapped) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->data()), mapped->size()), c.bytes);
        }
    }
}

TEST(FileStorageTest, ExclusiveLockKeepsOthersOutUntilClosed)
{
    TempFolder folder;
    ASSERT_TRUE(ContainerTest::writeFile(folder.posix("locked"), "x"));
    const FileName name(folder.colon("locked"));
    FileStorage holder, other;
    ASSERT_TRUE(holder.open(name, IStorage::eAccessRead, IStorage::eLockExclusiveWait));
    EXPECT_FALSE(other.open(name, IStorage::eAccessRead, IStorage::eLockExclusiveNoWait));
    EXPECT_EQ(other.getState(), IStorage::eStateError);
    EXPECT_TRUE(other.open(name, IStorage::eAccessRead, IStorage::eLockNone));
    holder.close();
    EXPECT_TRUE(other.open(name, IStorage::eAccessRead, IStorage::eLockExclusiveNoWait));
}

TEST(FileStorageTest, SizeOfANameWithSubpathIsTheFileItself)
{
    // Opening the file of a container item takes the file's size without opening the container.
    TempFolder folder;
    ContainerTest::ContainerWriter writer;
    writer.addToc({{{"a.txt", "item bytes"}}});
    ASSERT_TRUE(ContainerTest::writeFile(folder.posix("s.ctr"), writer.bytes()));
    FileStream stream;
    ASSERT_TRUE(stream.getFileStorage().open(FileName(folder.colon("s.ctr<a.txt")), IStorage::eAccessRead,
                                             IStorage::eLockNone));
    EXPECT_EQ(stream.getFileStorage().getSize(), static_cast<int64_t>(writer.bytes().size()));
    EXPECT_EQ(stream.getStorage(), &stream.getFileStorage());
}
