#pragma once
// A test fixture with a fresh folder below the temporary folder, removed with all it holds after each
// test; and the text of files in it. The folder's path is canonical, as file systems report paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace orvo_test {

class TemporaryFolderTest : public testing::Test {
protected:
    // A fixture that extends SetUp calls this one first and returns when HasFatalFailure().
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvo-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = std::filesystem::canonical(pattern);
    }
    // A test may have taken the owner's rights to the folder away.
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_root, ignored);
    }

    std::filesystem::path m_root;
};

// The bytes of a file; empty when there is none.
inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// writeText, after making the folders that lead to the file.
inline void writeTextWithFolders(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    writeText(path, text);
}

} // namespace orvo_test
