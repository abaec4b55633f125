// Tests resource storages: bundle resources by number and name, and missing ones.
#include "StorageFixtures.h"

#include "Vosk/ResourceStream.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace Orvo::Vosk;

namespace {

// A flat bundle whose resource map holds PICT 128, named "logo".
struct BundleWithMap {
    storage_test::TempFolder folder;
    CFBundleRef bundle = nullptr;

    BundleWithMap()
    {
        const storage_test::fs::path map = folder.posix("B.bundle/rsrc/PICT");
        storage_test::fs::create_directories(map);
        std::ofstream(map / "128.logo", std::ios::binary) << "picture bytes";
        CFStringRef path =
            CFStringCreateWithCString(nullptr, folder.posix("B.bundle").c_str(), kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
        bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
        CFRelease(path);
    }
    ~BundleWithMap()
    {
        if (bundle)
            CFRelease(bundle);
    }
};

std::string readAll(Stream& stream)
{
    char bytes[64];
    return std::string(bytes, stream.readRaw(bytes, sizeof bytes));
}

} // namespace

TEST(ResourceStorageTest, ReadsBundleResourcesByNumberAndByName)
{
    BundleWithMap b;
    ASSERT_NE(b.bundle, nullptr);
    ResourceStream byNumber;
    ASSERT_TRUE(byNumber.init(b.bundle, 128u, "PICTURE")); // the kind is 'PICT'
    EXPECT_EQ(byNumber.getStorage()->getState(), IStorage::eStateGood);
    EXPECT_EQ(readAll(byNumber), "picture bytes");
    EXPECT_EQ(byNumber.getStorage()->getState(), IStorage::eStateError); // asked for more than there was
    byNumber.getStorage()->seek64(8, IStorage::eSeekSet);
    EXPECT_EQ(byNumber.getStorage()->getState(), IStorage::eStateGood);
    EXPECT_EQ(readAll(byNumber), "bytes");

    ResourceStream byName;
    ASSERT_TRUE(byName.init(b.bundle, "logo", "PICT"));
    EXPECT_EQ(readAll(byName), "picture bytes");
}

TEST(ResourceStorageTest, MissingResourceFailsWithALine)
{
    BundleWithMap b;
    struct Case {
        std::function<bool(ResourceStorage&)> init;
        const char* line;
    } cases[] = {
        {[&](ResourceStorage& s) { return s.init(b.bundle, 5u, "PICTURE"); },
         "cannot resolve resource: PICTURE 5\n"},
        {[&](ResourceStorage& s) { return s.init(b.bundle, "nope", "PICT"); },
         "cannot resolve resource: nope\n"},
        {[&](ResourceStorage& s) { return s.init(nullptr, 128u, "PICT"); },
         "cannot resolve resource: PICT 128\n"},
    };
    for (const Case& c : cases) {
        ResourceStorage storage;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.init(storage));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_FALSE(storage.isOpen());
        EXPECT_EQ(storage.getPos64(), -1);
    }
}
