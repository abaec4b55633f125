#pragma once
// Shared helpers of the core services tests: a temporary folder, files in it, and names.
#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace services_test {

namespace fs = std::filesystem;

// A fresh folder below the temporary folder, removed with the fixture. Its path is canonical, as
// the File Manager reports paths.
class TempFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "services-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = fs::canonical(pattern);
    }
    void TearDown() override
    {
        std::error_code error;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(m_root, error);
    }

    static void write(const fs::path& file, const std::string& bytes = "x")
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    static OSStatus makeRef(const fs::path& path, FSRef& ref, Boolean* isDirectory = nullptr)
    {
        return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, isDirectory);
    }

    fs::path m_root;
};

inline std::u16string u16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

inline std::string nameOf(const HFSUniStr255& name)
{
    std::string out;
    for (UInt16 i = 0; i < name.length; ++i)
        out += name.unicode[i] < 0x80 ? static_cast<char>(name.unicode[i]) : '?';
    return out;
}

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_hadValue = old != nullptr;
        if (old)
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_hadValue)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_hadValue = false;
};

} // namespace services_test
