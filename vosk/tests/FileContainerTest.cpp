// The container format: recognising containers, walking their TOCs, finding items and resolving
// sub-paths, on files made by the test-side writer.
#include "ContainerWriter.h"
#include "StorageFixtures.h"

#include "Vosk/DebugTrace.h"
#include "Vosk/FileContainer.h"
#include "Vosk/FileContainerStorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Orvo::Vosk;
using ContainerTest::ContainerWriter;
using ContainerTest::Item;
using ContainerTest::Toc;

namespace {

constexpr unsigned kAnyVersion = 0xFFFFFFFFu;
constexpr int64_t kMaxPartSize = std::numeric_limits<int64_t>::max();

// One container file c.ctr in a temporary folder.
struct ContainerFile {
    storage_test::TempFolder folder;

    bool write(const std::string& bytes) const
    {
        return ContainerTest::writeFile(folder.posix("c.ctr"), bytes);
    }
    FileName name(const std::string& subpath = std::string()) const
    {
        return FileName(folder.colon("c.ctr") + subpath);
    }
    bool open(FileContainerStorage& storage, const std::string& subpath = std::string()) const
    {
        return storage.open(name(subpath), IStorage::eAccessRead, false, kMaxPartSize);
    }
    // The bytes of the item that `subpath` opens; empty when it does not open.
    std::string itemBytes(const std::string& subpath) const
    {
        FileContainerStorage storage;
        if (!open(storage, subpath))
            return std::string();
        const FileContainerParser::tContentParseInfo* item = storage.getOpenedContentInfo();
        std::string bytes(item->uLength, '\0');
        storage.seek64(static_cast<int64_t>(item->uDataStart), IStorage::eSeekSet);
        bytes.resize(storage.read(bytes.data(), bytes.size()));
        return bytes;
    }
};

} // namespace

TEST(FileContainerTest, ProbeRecognisesMetadataOrTocAtTheStart)
{
    ContainerWriter metaOnly;
    metaOnly.addMetaHeader(1);
    ContainerWriter tocFirst;
    tocFirst.addToc({{{"a", "x"}}});
    ContainerWriter twoHeaders;
    twoHeaders.addMetaHeader(1, std::string(10, 'p'));
    twoHeaders.addPartCount(1);
    std::string halfMarker(300, '\0');
    halfMarker.replace(0, 8, ContainerWriter::kMetaMarker, 8);

    struct Case {
        const char* what;
        std::string bytes;
        bool container;
        size_t headers;
    } cases[] = {
        {"one metadata header", metaOnly.bytes(), true, 1},
        {"TOC header first", tocFirst.bytes(), true, 0},
        {"headers with payload", twoHeaders.bytes(), true, 2},
        {"half a marker", halfMarker, false, 0},
        {"shorter than a header", tocFirst.bytes().substr(0, 200), false, 0},
        {"version-1 TOC cut short",
         [] {
             ContainerWriter w;
             w.addToc({{{"a", "x"}}, 1});
             return w.bytes().substr(0, 400);
         }(),
         false, 0},
    };
    for (const Case& c : cases) {
        ContainerFile file;
        ASSERT_TRUE(file.write(c.bytes));
        std::vector<FileContainer::tMetaHeader> headers;
        EXPECT_EQ(FileContainer::isContainerFile(file.name(), nullptr), c.container) << c.what;
        EXPECT_EQ(FileContainer::isContainerFile(file.name(), &headers), c.container) << c.what;
        EXPECT_EQ(headers.size(), c.headers) << c.what;
    }
    ContainerFile none;
    EXPECT_FALSE(FileContainer::isContainerFile(none.name(), nullptr));
}

TEST(FileContainerTest, MetadataOnlyContainerHasNoItems)
{
    ContainerFile file;
    ContainerWriter writer;
    writer.addMetaHeader(1, std::string(), 0, 0, "Styles");
    ASSERT_TRUE(file.write(writer.bytes()));
    FileContainerStorage storage;
    ASSERT_TRUE(file.open(storage));
    EXPECT_TRUE(storage.getAvailableContentTocs());
    EXPECT_TRUE(storage.getTocs().empty());
    FileContainerParser::tContentParseInfo info;
    EXPECT_FALSE(storage.getContentInfoOfItem("a", kAnyVersion, info));
    EXPECT_FALSE(storage.getContentInfoOfItem(0u, kAnyVersion, info));
    storage.queryMetaHeaders();
    EXPECT_EQ(storage.getDescription(), "Styles");
}

TEST(FileContainerTest, WalkFindsEveryTocAndNothingElse)
{
    const auto build = [](const std::string& trailing) {
        ContainerWriter writer;
        writer.addMetaHeader(7, std::string(20, 'q')); // an unknown kind is skipped with its payload
        writer.addToc({{{"a", "AAA"}}, 1});
        writer.addToc({{{"b", "BB", 2}}, 0, true});
        writer.addToc({{{"c", "C"}}, 2});
        writer.addRaw(trailing);
        return writer.bytes();
    };
    struct Case {
        std::string trailing;
        bool walks;
    } cases[] = {{"", true}, {std::string(10, 'x'), false}, {std::string(700, 'x'), false}};
    for (const Case& c : cases) {
        ContainerFile file;
        ASSERT_TRUE(file.write(build(c.trailing)));
        FileContainerStorage storage;
        ASSERT_TRUE(file.open(storage));
        EXPECT_EQ(storage.getAvailableContentTocs(), c.walks) << c.trailing.size();
        EXPECT_EQ(storage.getTocs().size(), 3u);
        EXPECT_EQ(storage.getPos64(), 0); // the walk puts the position back
    }
    ContainerFile file;
    ASSERT_TRUE(file.write(build("")));
    EXPECT_EQ(file.itemBytes("<a"), "AAA");
    EXPECT_EQ(file.itemBytes("<b"), "BB");
    EXPECT_EQ(file.itemBytes("<<2>"), "BB");
    EXPECT_EQ(file.itemBytes("<c"), "C");
}

TEST(FileContainerTest, RecordSizeFollowsTheTocVersion)
{
    for (const uint32_t version : {0u, 1u, 2u}) {
        ContainerFile file;
        ContainerWriter writer;
        size_t dataAt = 0;
        const size_t tocAt =
            writer.addToc({{{"first", "12345"}, {"second", "678"}}, version}, nullptr, &dataAt);
        ASSERT_TRUE(file.write(writer.bytes()));
        const size_t h = version == 1 ? 640 : 160;
        EXPECT_EQ(dataAt, tocAt + h + 3 * h);

        FileContainerStorage storage;
        ASSERT_TRUE(file.open(storage));
        FileContainerParser::tContentParseInfo info;
        ASSERT_TRUE(storage.getContentInfoOfItem("second", kAnyVersion, info)) << version;
        EXPECT_EQ(info.uDataStart, dataAt + 5);
        EXPECT_EQ(info.uLength, 3u);
        EXPECT_EQ(info.uTocStart, tocAt);
        EXPECT_EQ(info.strName, "second");
        EXPECT_EQ(info.uPartIndex, 0u);
    }
}

TEST(FileContainerTest, HighestVersionWinsUnlessAKeyIsGiven)
{
    ContainerFile file;
    ContainerWriter writer;
    writer.addToc(
        {{{"s", "one", 1, 1, 0xA1, 0xB1}, {"s", "three", 2, 3}, {"s", "other", 3, 3}, {"t", "t", 4, 9}}});
    ASSERT_TRUE(file.write(writer.bytes()));
    FileContainerStorage storage;
    ASSERT_TRUE(file.open(storage));
    struct Case {
        unsigned key;
        bool found;
        uint32_t id;
    } cases[] = {{kAnyVersion, true, 2}, {1, true, 1}, {3, true, 2}, {2, false, 0}};
    for (const Case& c : cases) {
        FileContainerParser::tContentParseInfo info;
        EXPECT_EQ(storage.getContentInfoOfItem("s", c.key, info), c.found) << c.key;
        if (c.found) {
            EXPECT_EQ(info.uId, c.id) << c.key;
        }
    }
    FileContainerParser::tContentParseInfo info;
    ASSERT_TRUE(storage.getContentInfoOfItem("s", 1, info));
    EXPECT_EQ(info.uAttributeA, 0xA1u);
    EXPECT_EQ(info.uAttributeB, 0xB1u);
    EXPECT_EQ(info.uLength, 3u);
}

TEST(FileContainerTest, LastItemWithZeroEndOffsetTakesTheDataSize)
{
    ContainerFile file;
    ContainerWriter writer;
    size_t recordsAt = 0;
    writer.addToc({{{"only", "abcdef"}}}, &recordsAt);
    ContainerWriter::putU64(writer.bytes(), recordsAt + 160, 0); // the end record's offset
    ASSERT_TRUE(file.write(writer.bytes()));
    EXPECT_EQ(file.itemBytes("<only"), "abcdef");
}

TEST(FileContainerTest, SubpathsResolveOneElement)
{
    ContainerWriter inner;
    inner.addToc({{{"b", "inside"}}});
    ContainerWriter writer;
    writer.addToc({{{"a", "AAAA", 12}, {"empty", "", 3}, {"inner", inner.bytes(), 4}}});
    writer.addToc({{{"mapped", "MM", 40}, {"m2", "NN", 30}}, 2, true});
    ContainerFile file;
    ASSERT_TRUE(file.write(writer.bytes()));

    struct Case {
        const char* subpath;
        const char* resolved; // null: fails with `error`
        const char* error;
    } cases[] = {
        {"<<12>", "</\\/\\<a", nullptr},
        {"<<12x>", "</\\/\\<a", nullptr},
        {"<a", "</\\/\\<a", nullptr},
        {"<inner", "</\\/\\<inner", nullptr},
        {"<<30>", "</\\/\\<m2", nullptr},
        {"<<40>", "</\\/\\<mapped", nullptr},
        {"<<x>", nullptr, "malformed/no id"},
        {"<<12", nullptr, "malformed/no id sep"},
        {"<<5>", nullptr, "error/id not found"},
        {"<<3>", nullptr, "error/id not found"}, // empty item
        {"<<99999999999>", nullptr, "error/id not found"},
        {"<empty", nullptr, "error/name not found"},
        {"<nope", nullptr, "error/name not found"},
        {"<inner<b", nullptr, "error/name not found"}, // nested levels find nothing
        {"<<12>x", nullptr, "error/no valid subpath"},
        {"a", nullptr, "error/no valid subpath"},
        {"", nullptr, "error/no valid subpath"},
    };
    FileContainerStorage storage;
    ASSERT_TRUE(file.open(storage));
    DebugTrace::s_theMode = 1;
    DebugTrace::enabledGroups().insert("Vosk.FileContainer");
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const bool opened = storage.openContentFromSubpath(c.subpath, kAnyVersion);
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.resolved != nullptr) << c.subpath;
        if (c.resolved) {
            EXPECT_EQ(storage.getSubpath(), c.resolved);
            ASSERT_NE(storage.getOpenedContentInfo(), nullptr);
            EXPECT_TRUE(trace.empty()) << trace;
        } else {
            EXPECT_EQ(storage.getSubpath(), "");
            EXPECT_EQ(storage.getOpenedContentInfo(), nullptr);
            EXPECT_EQ(trace, std::string("Vosk.FileContainer: Error: openContentFromSubpath failed (") +
                                 c.subpath + " - " + c.error + ").\n");
        }
    }
    DebugTrace::clearGroupFilter();
    DebugTrace::s_theMode = 0;

    EXPECT_TRUE(FileContainer::isContainerFileContent(file.name(), "<a"));
    EXPECT_FALSE(FileContainer::isContainerFileContent(file.name(), "<inner<b"));
    EXPECT_FALSE(FileContainer::isContainerFileContent(file.name(), "<empty"));
}

TEST(FileContainerTest, MalformedContainersAreRefused)
{
    // a = "AAAA" and b = "BB" in a TOC with an id map, after a part-count header.
    const auto build =
        [](const std::function<void(std::string&, size_t toc, size_t map, size_t records)>& damage) {
            ContainerWriter writer;
            writer.addPartCount(1);
            size_t recordsAt = 0;
            const size_t tocAt = writer.addToc({{{"a", "AAAA", 1}, {"b", "BB", 2}}, 2, true}, &recordsAt);
            damage(writer.bytes(), tocAt, tocAt + 160, recordsAt);
            return writer.bytes();
        };
    struct Case {
        const char* what;
        std::function<void(std::string&, size_t, size_t, size_t)> damage;
        bool opens;
        const char* subpath; // must not resolve
    } cases[] = {
        {"next offset below the current one",
         [](std::string& s, size_t, size_t, size_t r) { ContainerWriter::putU64(s, r, 5); }, true, "<a"},
        {"end offset beyond the data",
         [](std::string& s, size_t, size_t, size_t r) { ContainerWriter::putU64(s, r + 320, 99); }, true,
         "<b"},
        {"id-map slot beyond the entries",
         [](std::string& s, size_t, size_t m, size_t) { ContainerWriter::putU32(s, m, 7); }, true, "<<1>"},
        {"entry count beyond the file",
         [](std::string& s, size_t t, size_t, size_t) { ContainerWriter::putU32(s, t + 16, 0xFFFFFFF0u); },
         false, "<a"},
        {"id map beyond the file",
         [](std::string& s, size_t t, size_t, size_t) { ContainerWriter::putU32(s, t + 16, 0x10000000u); },
         false, "<a"},
        {"data size beyond the file",
         [](std::string& s, size_t t, size_t, size_t) { ContainerWriter::putU64(s, t + 24, 1ull << 62); },
         false, "<a"},
        {"huge data size",
         [](std::string& s, size_t t, size_t, size_t) { ContainerWriter::putU64(s, t + 24, ~0ull); }, false,
         "<a"},
        // Not a container then, but a plain file, which holds no items.
        {"payload of 2^31 or more",
         [](std::string& s, size_t, size_t, size_t) { ContainerWriter::putU32(s, 148, 0x80000000u); }, true,
         "<a"},
    };
    for (const Case& c : cases) {
        ContainerFile file;
        ASSERT_TRUE(file.write(build(c.damage)));
        FileContainerStorage storage;
        EXPECT_EQ(file.open(storage), c.opens) << c.what;
        EXPECT_FALSE(storage.openContentFromSubpath(c.subpath, kAnyVersion)) << c.what;
        EXPECT_FALSE(FileContainer::isContainerFileContent(file.name(), c.subpath)) << c.what;
    }
}

TEST(FileContainerTest, PartCountIsBoundByThePartFilesThatExist)
{
    ContainerFile file;
    ContainerWriter writer;
    writer.addPartCount(0xFFFFFFFFu, 77);
    writer.addToc({{{"a", "AAAA"}}});
    ASSERT_TRUE(file.write(writer.bytes()));
    FileContainerStorage storage;
    ASSERT_TRUE(file.open(storage, "<a"));
    EXPECT_EQ(storage.getPartCount(), 1);
    EXPECT_EQ(storage.getTag(), 77u);
}
