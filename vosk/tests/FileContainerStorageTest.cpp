// Container storages: part files joined into one stream, and the window on one item.
#include "ContainerWriter.h"
#include "StorageFixtures.h"

#include "Vosk/FileContainerItemStorage.h"
#include "Vosk/FileContainerStorage.h"
#include "Vosk/FileStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

using namespace Orvo::Vosk;
using ContainerTest::ContainerWriter;

namespace {

constexpr int64_t kMaxPartSize = std::numeric_limits<int64_t>::max();

// A container split over c.ctr (the first 1000 bytes) and c.part1 (the rest): a part-count header,
// one TOC with the 600-byte item "big", which crosses into part 1, and the empty item "none".
struct TwoParts {
    storage_test::TempFolder folder;
    std::string bytes;
    size_t dataAt = 0; // of "big"
    int64_t total = 0;

    TwoParts()
    {
        std::string big(600, '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>('A' + i % 26);
        ContainerWriter writer;
        writer.addPartCount(2);
        writer.addToc({{{"big", big, 1}, {"none", "", 2}}}, nullptr, &dataAt);
        bytes = writer.bytes();
        total = static_cast<int64_t>(bytes.size());
        ContainerTest::writeParts(folder.posix("c"), ".ctr", bytes, {1000});
    }
    FileName name(const std::string& subpath = std::string()) const
    {
        return FileName(folder.colon("c.ctr") + subpath);
    }
    std::string read(IStorage& storage, size_t n) const
    {
        std::string out(n, '\0');
        out.resize(storage.read(out.data(), n));
        return out;
    }
};

} // namespace

TEST(FileContainerStorageTest, PartNamesFollowTheContainerPath)
{
    struct Case {
        const char* path;
        const char* part0;
        const char* part2;
    } cases[] = {
        {"Disk:s:Styles.ctr", "Styles.ctr", "Styles.part2"},
        {"Disk:s:Styles", "Styles", "Styles.part2"},
        {"Disk:s:a.b.ctr", "a.b.ctr", "a.b.part2"},
        {"Disk:s:.ctr", "", ""}, // no base name: not open
        {"Styles.ctr", "", ""},  // no folder: not open
    };
    for (const Case& c : cases) {
        FileContainerStorage storage;
        storage.setRootFilePath(c.path);
        EXPECT_EQ(storage.getPartName(0), c.part0) << c.path;
        EXPECT_EQ(storage.getPartName(2), c.part2) << c.path;
        EXPECT_EQ(storage.isOpen(), *c.part0 != '\0') << c.path;
    }
    FileContainerStorage storage;
    storage.setRootFilePath("Disk:s:Styles.ctr");
    EXPECT_EQ(storage.getPartFilePath(2), "Disk:s:Styles.part2");
}

TEST(FileContainerStorageTest, PartCountHeaderNamesThePartFiles)
{
    storage_test::TempFolder folder;
    ContainerWriter writer;
    writer.addPartCount(3);
    writer.addToc({{{"a", std::string(300, 'a')}}});
    ASSERT_TRUE(ContainerTest::writeParts(folder.posix("Styles"), ".ctr", writer.bytes(), {500, 100}));
    FileContainerStorage storage;
    ASSERT_TRUE(
        storage.open(FileName(folder.colon("Styles.ctr<a")), IStorage::eAccessRead, false, kMaxPartSize));
    EXPECT_EQ(storage.getPartCount(), 3);
    EXPECT_EQ(storage.getPartFilePath(2), folder.colon("Styles.part2"));
    EXPECT_EQ(storage.getCurrentStorageSize(), static_cast<int64_t>(writer.bytes().size()));

    // Without its last part the container's data leaves the stream: the open fails.
    std::remove(folder.posix("Styles.part2").c_str());
    EXPECT_FALSE(
        storage.open(FileName(folder.colon("Styles.ctr<a")), IStorage::eAccessRead, false, kMaxPartSize));
}

TEST(FileContainerStorageTest, ReadsAndSeeksCrossPartBoundaries)
{
    TwoParts c;
    FileContainerStorage storage;
    ASSERT_TRUE(storage.open(c.name(), IStorage::eAccessRead, false, kMaxPartSize));

    // The end of part 0 is the start of part 1.
    storage.seek64(1000, IStorage::eSeekSet);
    EXPECT_EQ(storage.getCurrentPart(), 1);
    EXPECT_EQ(storage.getPos64(), 1000);
    EXPECT_EQ(c.read(storage, 4), c.bytes.substr(1000, 4));

    // A read that ends on the boundary, then one after it, which must not stop there.
    storage.seek64(990, IStorage::eSeekSet);
    EXPECT_EQ(c.read(storage, 10), c.bytes.substr(990, 10));
    EXPECT_EQ(storage.getState(), IStorage::eStateEndOfFile); // every complete read leaves state 2
    EXPECT_EQ(c.read(storage, 5), c.bytes.substr(1000, 5));
    EXPECT_EQ(storage.getCurrentPart(), 1);

    storage.seek64(990, IStorage::eSeekSet);
    EXPECT_EQ(c.read(storage, 20), c.bytes.substr(990, 20));
    EXPECT_EQ(storage.getPos64(), 1010);

    // Past the end of the last part: what is there, state 3 and no current part.
    storage.seek64(c.total - 30, IStorage::eSeekSet);
    EXPECT_EQ(c.read(storage, 100), c.bytes.substr(c.bytes.size() - 30));
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
    EXPECT_EQ(storage.getCurrentPart(), -1);
    EXPECT_EQ(storage.getPos64(), -1);
    storage.seek64(0, IStorage::eSeekSet);
    EXPECT_EQ(storage.getState(), IStorage::eStateGood);
    EXPECT_EQ(storage.getPos64(), 0);

    struct Case {
        int64_t off;
        int mode;
        int64_t pos;
        int part;
    } seeks[] = {
        {0, 2, c.total, 1},       {10, 2, c.total - 10, 1}, {999, 0, 999, 0},
        {c.total, 0, c.total, 1}, {c.total + 1, 0, -1, -1}, {-1, 0, -1, -1},
    };
    for (const Case& s : seeks) {
        storage.seek64(20, IStorage::eSeekSet);
        storage.seek64(s.off, static_cast<IStorage::eSeekMode>(s.mode));
        if (s.pos < 0) {
            EXPECT_EQ(storage.getState(), IStorage::eStateError) << s.off;
        } else {
            EXPECT_EQ(storage.getPos64(), s.pos) << s.off;
            EXPECT_EQ(storage.getCurrentPart(), s.part) << s.off;
        }
    }
}

TEST(FileContainerStorageTest, TocInALaterPartIsFound)
{
    // Part 0 ends exactly where the second TOC begins.
    storage_test::TempFolder folder;
    ContainerWriter writer;
    writer.addToc({{{"a", "AAAA"}}});
    const size_t second = writer.addToc({{{"b", "BBBB"}}});
    ASSERT_TRUE(ContainerTest::writeParts(folder.posix("c"), ".ctr", writer.bytes(), {second}));
    // Without a part-count header the container has one part: the second TOC is not reached.
    FileContainerItemStorage item;
    EXPECT_FALSE(item.open(FileName(folder.colon("c.ctr<b")), IStorage::eAccessRead, IStorage::eLockNone));

    ContainerWriter counted;
    counted.addPartCount(2);
    counted.addToc({{{"a", "AAAA"}}});
    const size_t countedSecond = counted.addToc({{{"b", "BBBB"}}});
    ASSERT_TRUE(ContainerTest::writeParts(folder.posix("c"), ".ctr", counted.bytes(), {countedSecond}));
    ASSERT_TRUE(item.open(FileName(folder.colon("c.ctr<b")), IStorage::eAccessRead, IStorage::eLockNone));
    EXPECT_EQ(item.getContainerStorage()->getOpenedContentInfo()->uPartIndex, 1u);
    char bytes[8];
    EXPECT_EQ(std::string(bytes, item.read(bytes, sizeof bytes)), "BBBB");
}

TEST(FileContainerStorageTest, ItemStorageIsAWindowOnTheItem)
{
    TwoParts c;
    FileContainerItemStorage item;
    ASSERT_TRUE(item.open(c.name("<big"), IStorage::eAccessRead, IStorage::eLockNone));
    ASSERT_NE(item.getContainerStorage(), nullptr);
    EXPECT_EQ(item.getPos64(), 0);
    EXPECT_EQ(c.read(item, 1000), c.bytes.substr(c.dataAt, 600)); // across the part boundary
    EXPECT_EQ(c.read(item, 1), "");
    item.seek64(10, IStorage::eSeekEnd);
    EXPECT_EQ(item.getPos64(), 590);
    EXPECT_EQ(c.read(item, 4), c.bytes.substr(c.dataAt + 590, 4));

    // A file stream reads the item through the item storage it carries.
    FileStream stream;
    ASSERT_TRUE(
        stream.getContainerItemStorage().open(c.name("<<1>"), IStorage::eAccessRead, IStorage::eLockNone));
    stream.setStorage(&stream.getContainerItemStorage());
    EXPECT_EQ(stream.readU32(), 0x44434241u); // "ABCD"

    for (const char* subpath : {"<none", "<missing", ""}) {
        EXPECT_FALSE(item.open(c.name(subpath), IStorage::eAccessRead, IStorage::eLockNone)) << subpath;
        EXPECT_EQ(item.getContainerStorage(), nullptr);
        EXPECT_FALSE(item.isOpen());
    }
}

TEST(FileContainerStorageTest, MetadataWriterKeepsTheTocs)
{
    storage_test::TempFolder folder;
    const auto openForWriting = [&](const char* file, FileContainerStorage& storage) {
        return storage.open(FileName(folder.colon(file)), IStorage::eAccessReadWrite, false, kMaxPartSize);
    };

    // A container that starts with its first TOC has no room for a part-count header.
    ContainerWriter tocFirst;
    tocFirst.addToc({{{"a", "AAAA"}}});
    ASSERT_TRUE(ContainerTest::writeFile(folder.posix("t.ctr"), tocFirst.bytes()));
    FileContainerStorage storage;
    EXPECT_FALSE(openForWriting("t.ctr", storage));
    FileContainerItemStorage item;
    EXPECT_TRUE(item.open(FileName(folder.colon("t.ctr<a")), IStorage::eAccessRead, IStorage::eLockNone));

    ContainerWriter described;
    described.addMetaHeader(1, std::string(), 0, 0, "Old");
    described.addPartCount(1, 3);
    described.addToc({{{"a", "AAAA"}}});
    ASSERT_TRUE(ContainerTest::writeFile(folder.posix("d.ctr"), described.bytes()));
    ASSERT_TRUE(openForWriting("d.ctr", storage));
    EXPECT_TRUE(storage.updateMetadata(5, "Styles"));
    storage.close();

    FileContainerStorage reader;
    ASSERT_TRUE(reader.open(FileName(folder.colon("d.ctr<a")), IStorage::eAccessRead, false, kMaxPartSize));
    reader.queryMetaHeaders();
    EXPECT_EQ(reader.getDescription(), "Styles");
    EXPECT_EQ(reader.getTag(), 5u);
    EXPECT_EQ(reader.getOpenedContentInfo()->uLength, 4u);
}
