#pragma once
// Fixtures of the file-name, file-manager and file-search tests: a canonical temporary folder
// with files in it, and the registry of file types set up around each test.
#include <cstdlib>
#include <fstream>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Vosk/FileName.h"
#include "Vosk/FileTypeManager.h"

namespace file_test {

namespace fs = boost::filesystem;

class FileTest : public testing::Test {
protected:
    void SetUp() override
    {
        Orvo::Vosk::FileTypeManager::init();
        fs::path folder = fs::temp_directory_path() / fs::unique_path("orvo-files-%%%%-%%%%-%%%%");
        fs::create_directories(folder);
        m_root = fs::canonical(folder);
    }
    void TearDown() override
    {
        boost::system::error_code ignored;
        fs::remove_all(m_root, ignored);
        Orvo::Vosk::FileTypeManager::deInit();
    }

    // `bytes` in the file `relative` below the folder, with its folders.
    void write(const std::string& relative, const std::string& bytes = "x") const
    {
        fs::path file = m_root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file.string(), std::ios::binary) << bytes;
    }
    void makeFolder(const std::string& relative) const { fs::create_directories(m_root / relative); }
    std::string posix(const std::string& relative) const { return (m_root / relative).string(); }
    // The colon path of the folder, ending with ':', and of an item in it.
    std::string colon(const std::string& relative = std::string()) const
    {
        return Orvo::Vosk::FileName::POSIX2HFSPath(reinterpret_cast<const unsigned char*>(m_root.c_str())) +
               ":" + relative;
    }

    fs::path m_root;
};

} // namespace file_test
