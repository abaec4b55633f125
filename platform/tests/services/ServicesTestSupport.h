#pragma once
// Shared helpers of the core services tests: a temporary folder, files in it, and names.
#include <CoreServices/CoreServices.h>

#include <OrvoTesting/ScopedEnv.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <filesystem>
#include <string>

namespace services_test {

namespace fs = std::filesystem;

// The test's own folder (canonical, as the File Manager reports paths) with files in it.
class TempFolderTest : public orvo_test::TemporaryFolderTest {
protected:
    static void write(const fs::path& file, const std::string& bytes = "x")
    {
        orvo_test::writeTextWithFolders(file, bytes);
    }

    static OSStatus makeRef(const fs::path& path, FSRef& ref, Boolean* isDirectory = nullptr)
    {
        return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, isDirectory);
    }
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

using orvo_test::ScopedEnv;

} // namespace services_test
