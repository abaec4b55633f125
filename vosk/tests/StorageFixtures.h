#pragma once
// Fixtures of the storage tests: a temporary folder removed at the end of the test, with the
// colon paths of the files in it.
#include <string>

#include <boost/filesystem.hpp>

#include "Vosk/FileName.h"

namespace storage_test {

namespace fs = boost::filesystem;

class TempFolder {
public:
    TempFolder() : m_path(fs::temp_directory_path() / fs::unique_path("orvo-storage-%%%%-%%%%-%%%%"))
    {
        fs::create_directories(m_path);
    }
    ~TempFolder()
    {
        boost::system::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The POSIX path of `name` in the folder.
    std::string posix(const std::string& name) const { return (m_path / name).string(); }
    // The colon path of `name` in the folder (the folder itself must exist).
    std::string colon(const std::string& name) const
    {
        return Orvo::Vosk::FileName(fs::path(m_path.string() + "/")).getFull() + name;
    }

private:
    fs::path m_path;
};

} // namespace storage_test
