// Tests file searches: by type, aliases and depth.
#include "Vosk/FileSearch.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "FileTestSupport.h"
#include "Vosk/FileTypeManager.h"

namespace {

using Orvo::Vosk::FileName;
using Orvo::Vosk::FileSearch;
using Orvo::Vosk::FileTypeDescr;
using Orvo::Vosk::FileTypeManager;
namespace fs = boost::filesystem;

class FileSearchTest : public file_test::FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        write("a.png");
        write("b.txt");
        write(".hidden.png");
        write("sub/c.png");
        write("sub/deeper/d.txt");
        write("Tool.app/Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>");
        fs::create_symlink("a.png", m_root / "link.png");
    }

    // Each result as its path below the folder with its level.
    std::vector<std::pair<std::string, int>> search(const FileTypeDescr* type, unsigned flags,
                                                    const std::string& folder = std::string()) const
    {
        FileSearch search(type, FileName(colon(folder)), flags);
        std::vector<std::pair<std::string, int>> found;
        FileName result;
        int level = -1;
        while (search.findNext(result, &level) && found.size() < 10000)
            found.emplace_back(result.getFull().substr(colon().size()), level);
        return found;
    }

    static const FileTypeDescr* std(FileTypeManager::eStdFileType type)
    {
        return FileTypeManager::getStdType(type);
    }
};

using Found = std::vector<std::pair<std::string, int>>;

TEST_F(FileSearchTest, UnknownTypeReturnsFilesAndOnlyADescendingSearchReturnsFolders)
{
    // Byte order of names; invisible names and alias files are left out.
    EXPECT_EQ(search(std(FileTypeManager::eStdUnknown), 0),
              (Found{{"Tool.app", 0}, {"a.png", 0}, {"b.txt", 0}}));
    EXPECT_EQ(search(std(FileTypeManager::eStdUnknown), FileSearch::kRecursive),
              (Found{{"Tool.app", 0},
                     {"a.png", 0},
                     {"b.txt", 0},
                     {"sub:", 0},
                     {"sub:c.png", 1},
                     {"sub:deeper:", 1},
                     {"sub:deeper:d.txt", 2}}));
}

TEST_F(FileSearchTest, TypedSearches)
{
    EXPECT_EQ(search(std(FileTypeManager::eStdPNG), FileSearch::kRecursive),
              (Found{{"a.png", 0}, {"sub:c.png", 1}}));
    EXPECT_EQ(search(std(FileTypeManager::eStdPNG), 0), (Found{{"a.png", 0}}));
    EXPECT_EQ(search(std(FileTypeManager::eStdDirectory), FileSearch::kRecursive),
              (Found{{"sub:", 0}, {"sub:deeper:", 1}}));
    EXPECT_EQ(search(std(FileTypeManager::eStdDirectory), 0), (Found{{"sub:", 0}}));
    EXPECT_EQ(search(std(FileTypeManager::eStdExecutable), 0), (Found{{"Tool.app", 0}}));
    EXPECT_EQ(
        search(std(FileTypeManager::eStdExecutable), FileSearch::kRecursive | FileSearch::kBundlesAsFolders),
        Found{});
    EXPECT_EQ(search(std(FileTypeManager::eStdUnknown),
                     FileSearch::kBundlesAsFolders | FileSearch::kRecursive, "Tool.app:"),
              (Found{{"Tool.app:Contents:", 0}, {"Tool.app:Contents:Info.plist", 1}}));
    EXPECT_EQ(search(std(FileTypeManager::eStdUnknown), 0, "missing:"), Found{});
}

TEST_F(FileSearchTest, AliasesAreResolvedOnRequest)
{
    FileSearch search(std(FileTypeManager::eStdPNG), FileName(colon()), FileSearch::kIncludeAliases);
    FileName first;
    FileName second;
    ASSERT_TRUE(search.findNext(first, nullptr));
    ASSERT_TRUE(search.findNext(second, nullptr));
    FileName none;
    EXPECT_FALSE(search.findNext(none, nullptr));
    EXPECT_FALSE(search.findNext(none, nullptr));

    EXPECT_EQ(first.getFull(), colon("a.png"));
    EXPECT_EQ(first.getAliasOrigin(), nullptr);
    EXPECT_EQ(second.getFull(), colon("a.png"));
    ASSERT_NE(second.getAliasOrigin(), nullptr);
    EXPECT_EQ(second.getAliasOrigin()->getFull(), colon("link.png"));

    FileName copy(second);
    second.clear();
    ASSERT_NE(copy.getAliasOrigin(), nullptr);
    EXPECT_EQ(copy.getAliasOrigin()->getFull(), colon("link.png"));
    FileName assigned;
    assigned = copy;
    copy = FileName();
    ASSERT_NE(assigned.getAliasOrigin(), nullptr);
    EXPECT_EQ(copy.getAliasOrigin(), nullptr);
}

TEST_F(FileSearchTest, AliasesLeadingUpTheTreeAreNotEnteredAgain)
{
    fs::create_symlink("..", m_root / "sub/up");
    Found found =
        search(std(FileTypeManager::eStdDirectory), FileSearch::kRecursive | FileSearch::kIncludeAliases);
    // "sub:up" resolves to the start folder, which the search is walking already.
    EXPECT_EQ(found, (Found{{"sub:", 0}, {"sub:deeper:", 1}, {"", 1}}));
}

TEST_F(FileSearchTest, DepthIsBounded)
{
    std::string chain;
    for (int i = 0; i < FileSearch::kMaxLevels + 5; ++i)
        chain += "n/";
    write("deep/" + chain + "bottom.txt");
    Found found = search(std(FileTypeManager::eStdUnknown), FileSearch::kRecursive, "deep:");
    ASSERT_FALSE(found.empty());
    // The folder at the last level is returned but not entered.
    EXPECT_EQ(found.back().second, FileSearch::kMaxLevels - 1);
    EXPECT_EQ(found.size(), static_cast<size_t>(FileSearch::kMaxLevels));
    for (const auto& [path, level] : found)
        EXPECT_EQ(path.find("bottom.txt"), std::string::npos);
}

} // namespace
