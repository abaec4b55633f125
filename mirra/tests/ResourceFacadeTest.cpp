// Resources as streams: the in-memory map first, then the current bundle's resource map.
#include <Mirra/ResourceFacade.h>

#include <Vosk/Stream.h>

#include <OrvoTesting/ResourceMapTest.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Orvo::Mirra;
using Orvo::Vosk::Endian;

// Looks up resources by number and four-letter type, from a global map in memory and from a folder
// on disk, and reads them back as streams. The global map outlives a test, so TearDown empties it
// before the base fixture cleans up.
class ResourceFacadeTest : public orvo_test::ResourceMapTest {
protected:
    void TearDown() override
    {
        ResourceFacade::clearResourceMap();
        ResourceMapTest::TearDown();
    }
};

TEST_F(ResourceFacadeTest, InMemoryResourcesComeFirstAndTheBundleMapAfterThem)
{
    // The first character lands in the top byte: T is 0x54, F is 0x46 and d is 0x64.
    EXPECT_EQ(ResourceMap::typeKey("TTFd"), 0x54544664u);
    orvo_test::writeTextWithFolders(resourceMapFolder() / "TTFd/3", std::string("\x01\x02", 2));
    openResourceMap();

    static const unsigned char kBytes[] = {0x12, 0x34};
    auto inner = std::make_unique<ResourceMap::tInnerMap>();
    (*inner)[5] = {kBytes, sizeof kBytes};
    g_theResourceMap.m_mapTypes[ResourceMap::typeKey("TTFd")] = std::move(inner);

    std::unique_ptr<Orvo::Vosk::Stream> memory(ResourceFacade::getResource(5, "TTFd", Endian::eBigEndian));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->readU16(), 0x1234);
    std::unique_ptr<Orvo::Vosk::Stream> bundle(ResourceFacade::getResource(3, "TTFd", Endian::eBigEndian));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->readU16(), 0x0102);

    ResourceFacade::clearResourceMap();
    EXPECT_TRUE(g_theResourceMap.m_mapTypes.empty());
    // Capturing keeps whatever the failed lookup prints out of the test output; the text itself is
    // not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ResourceFacade::getResource(5, "TTFd", Endian::eLittleEndian), nullptr);
    testing::internal::GetCapturedStderr();
}

} // namespace
