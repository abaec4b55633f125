// Tests reading a whole regular file up to a cap: sizes around the cap, sparse files, files that
// are none.
#include <OrvoPlatform/RegularFile.h>
#include <OrvoTesting/FifoAtName.h>
#include <OrvoTesting/SizesAroundCap.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvo::platform::FileRead;
using orvo::platform::readRegularFile;

class RegularFileTest : public orvo_test::TemporaryFolderTest {};

// A file of the cap's size is read whole; one a byte larger, by its size alone, is not read, nor
// is a 64 GiB sparse one (which would cost that much memory were it read).
TEST_F(RegularFileTest, AFileIsReadWholeUpToTheCap)
{
    constexpr size_t kCap = 1 << 20;
    const fs::path file = m_root / "file";
    std::vector<orvo_test::SizeAroundCap> sizes = orvo_test::sizesAroundCap(kCap);
    sizes.push_back({0, true});
    for (const orvo_test::SizeAroundCap c : sizes) {
        SCOPED_TRACE(c.size);
        orvo_test::writeSparseFile(file, c.size ? "head" : "", c.size);
        std::string bytes = "stale";
        EXPECT_EQ(readRegularFile(file.string(), kCap, bytes),
                  c.withinCap ? FileRead::Read : FileRead::TooLarge);
        EXPECT_EQ(bytes.size(), c.withinCap ? c.size : 0u);
        EXPECT_EQ(bytes.substr(0, 4), c.withinCap ? std::string("head").substr(0, c.size) : "");
    }
}

TEST_F(RegularFileTest, WhatIsNoReadableFileIsSaidByItsError)
{
    std::string bytes = "stale";
    EXPECT_EQ(readRegularFile((m_root / "missing").string(), 100, bytes), FileRead::Unreadable);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(readRegularFile(m_root.string(), 100, bytes), FileRead::Unreadable);
    EXPECT_EQ(errno, EINVAL) << "a folder";
    orvo_test::FifoAtName fifo((m_root / "fifo").string());
    EXPECT_EQ(readRegularFile((m_root / "fifo").string(), 100, bytes), FileRead::Unreadable);
    EXPECT_EQ(errno, EINVAL) << "a FIFO, not waited on";
}

} // namespace
