// The File Manager's volume list.
#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cf/CFTestSupport.h"
#include "services/ServicesTestSupport.h"

namespace {

using cf_test::own;

// The colon path of a folder, through the colon path style.
std::string colonPathOf(const std::string& folder)
{
    auto url = own(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(folder.c_str()), static_cast<CFIndex>(folder.size()), true));
    CFStringRef colon = url ? CFURLCopyFileSystemPath(url.get(), kCFURLHFSPathStyle) : nullptr;
    if (!colon)
        return "<none>";
    std::string text = cf_test::utf8(colon);
    CFRelease(colon);
    return text;
}

// The name has passed through nameOf, which turns each non-ASCII unit into '?'.
struct VolumeEntry {
    FSVolumeRefNum refNum;
    std::string name;
    std::string root;
};

std::vector<VolumeEntry> allVolumes()
{
    std::vector<VolumeEntry> volumes;
    // Indexes start at 1 and nsvErr marks the end; the bound stops the loop should that error
    // never come.
    for (ItemCount index = 1; index < 1000; ++index) {
        FSVolumeRefNum refNum = 0;
        HFSUniStr255 name;
        FSRef root;
        // The invalid reference number selects lookup by index. With a real number the index is
        // passed as 0, as in the test below.
        OSErr result =
            FSGetVolumeInfo(kFSInvalidVolumeRefNum, index, &refNum, kFSVolInfoNone, nullptr, &name, &root);
        if (result == nsvErr)
            break;
        EXPECT_EQ(result, noErr);
        volumes.push_back({refNum, services_test::nameOf(name), root.path});
    }
    return volumes;
}

TEST(ServicesVolumesTest, RootFirstThenTheVolumesOfTheColonStyleUntilNoSuchVolume)
{
    std::vector<VolumeEntry> volumes = allVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes[0].root, "/");
    for (const VolumeEntry& volume : volumes) {
        // The name is the text before the first ':' of colon paths on the volume.
        EXPECT_EQ(colonPathOf(volume.root), volume.name + ":") << volume.root;
        EXPECT_LT(volume.refNum, 0);

        FSVolumeRefNum actual = 0;
        FSRef root;
        // Looking a volume up by its number must lead back to the same number and root that the
        // index gave.
        ASSERT_EQ(FSGetVolumeInfo(volume.refNum, 0, &actual, kFSVolInfoNone, nullptr, nullptr, &root), noErr);
        EXPECT_EQ(actual, volume.refNum);
        EXPECT_EQ(root.path, volume.root);
    }
    // Asking again gives the same numbers.
    std::vector<VolumeEntry> again = allVolumes();
    ASSERT_EQ(again.size(), volumes.size());
    EXPECT_EQ(again[0].refNum, volumes[0].refNum);

    // One past the end: with three volumes this asks for index 4. The outputs may all be null when
    // only the result matters.
    EXPECT_EQ(
        FSGetVolumeInfo(kFSInvalidVolumeRefNum, volumes.size() + 1, nullptr, 0, nullptr, nullptr, nullptr),
        nsvErr);
    // Volume numbers are negative, so 1 can name no volume.
    EXPECT_EQ(FSGetVolumeInfo(1, 0, nullptr, 0, nullptr, nullptr, nullptr), nsvErr);
}

TEST(ServicesVolumesTest, SizesOfTheRootVolume)
{
    // Zeroed first, so the checks for values above 0 cannot pass on leftover memory.
    FSVolumeInfo info{};
    // Index 1 is the root volume, and the two flags ask for the byte sizes and the block figures
    // checked below.
    ASSERT_EQ(FSGetVolumeInfo(kFSInvalidVolumeRefNum, 1, nullptr, kFSVolInfoSizes | kFSVolInfoBlocks, &info,
                              nullptr, nullptr),
              noErr);
    EXPECT_GT(info.totalBytes, 0u);
    EXPECT_LE(info.freeBytes, info.totalBytes);
    EXPECT_GT(info.blockSize, 0u);
    EXPECT_GT(info.totalBlocks, 0u);
}

} // namespace
