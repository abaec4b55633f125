// The Resource Manager over a bundle's resource map, and handles.
#include <CoreFoundation/CFBundle.h>
#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <cstring>

#include "cf/CFTestSupport.h"
#include "services/ServicesTestSupport.h"

#include <OrvoTesting/ResourceMapTest.h>
#include <OrvoTesting/SizesAroundCap.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cf_test::own;
using cf_test::Owned;

// Lays out a bundle's resource folder on disk and checks how the Resource Manager finds, hands out
// and gives up what is in it, then tests the handle functions on their own. A kind is a folder,
// and a resource is a file in it named by its number, with an optional dot and name. The fixture
// writes the files and then opens the map, which the lookups search without being passed it.
// ResError and MemError hold the result of the latest call, so they are read before another call
// replaces it.
constexpr ResType kTTFd = 0x54544664;
// A kind packs four characters, high byte first: 0x50, 0x49, 0x43, 0x54 are "PICT", the name of
// its folder.
constexpr ResType kPICT = 0x50494354;

// The size has to come from the handle, as the block has no terminating NUL. A null handle gives
// the same text as a failed descriptor, so one expected value serves both kinds of lookup.
std::string bytesOf(Handle h)
{
    return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : "<null>";
}

// What the descriptor reads from its start, which it closes; "<null>" for -1.
std::string bytesOf(int fd)
{
    if (fd < 0)
        return "<null>";
    std::string bytes;
    char buffer[256];
    // Reading at the offset of the bytes gathered so far ignores the descriptor's own position and
    // joins files longer than the buffer. End of file and an error both stop the loop.
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

// Length-prefixed text.
std::basic_string<unsigned char> pascal(const std::string& text)
{
    // The first byte is the length: "logo.png" becomes 8 and its eight characters, and an empty
    // name a single zero byte. One byte limits the text to 255 characters.
    std::basic_string<unsigned char> out(1, static_cast<unsigned char>(text.size()));
    out.append(text.begin(), text.end());
    return out;
}

class ServicesResourcesTest : public orvo_test::ResourceMapTest {
protected:
    void SetUp() override
    {
        ResourceMapTest::SetUp();
        const fs::path map = resourceMapFolder();
        write(map / "TTFd/1", "font one");
        // Also reads as the number 1, but must not be taken for it: resource 1 is expected to be
        // "font one".
        write(map / "TTFd/01", "not canonical");
        write(map / "TTFd/-5.negative", "minus five");
        write(map / "PICT/128.logo.png", "logo");
        write(map / "PICT/129.skins:dark.png", "dark");
        write(map / "PICT/130.", "no name after the dot");
        fs::create_directories(map / "PICT/131");
        // The space at the end is the kind's fourth character, so the folder name must keep it.
        write(map / "A:B /7", "slash kind");
        // One byte over the limit. A sparse file has that size without taking the space on disk.
        orvo_test::writeSparseFile(map / "TTFd/3", "too large", static_cast<uintmax_t>(kMaxResourceSize) + 1);
        openResourceMap();
    }

    static void write(const fs::path& file, const std::string& bytes)
    {
        orvo_test::writeTextWithFolders(file, bytes);
    }
};

TEST_F(ServicesResourcesTest, ResourcesByNumberAndByName)
{
    // A row with a name ignores its id. Failed lookups expect "<null>" along with the error.
    struct Case {
        ResType type;
        ResID id;
        const char* name; // null: by number
        const char* bytes;
        OSErr error;
    } cases[] = {
        {kTTFd, 1, nullptr, "font one", noErr},
        {kTTFd, -5, nullptr, "minus five", noErr},
        {kPICT, 128, nullptr, "logo", noErr},
        {kPICT, 0, "logo.png", "logo", noErr},
        {kPICT, 0, "skins/dark.png", "dark", noErr}, // '/' of a name is ':' in the file name
        {0x412F4220 /* 'A/B ' */, 7, nullptr, "slash kind", noErr},
        {kTTFd, 2, nullptr, "<null>", resNotFound},
        {kTTFd, 3, nullptr, "<null>", memFullErr},    // refused by its size, not read
        {kPICT, 130, nullptr, "<null>", resNotFound}, // "130." has an empty name
        {kPICT, 131, nullptr, "<null>", resNotFound}, // a folder is no resource
        {kPICT, 0, "missing.png", "<null>", resNotFound},
        {kPICT, 0, "", "<null>", resNotFound},
        {0x53545954 /* 'STYT' */, 1, nullptr, "<null>", resNotFound},
        {0x54544600, 1, nullptr, "<null>", resNotFound}, // a kind with a NUL
    };
    for (const Case& c : cases) {
        // The temporary Pascal string lives until the end of this statement, long enough for the
        // call.
        Handle h = c.name ? Get1NamedResource(c.type, pascal(c.name).c_str()) : Get1Resource(c.type, c.id);
        EXPECT_EQ(ResError(), c.error) << c.id << " " << (c.name ? c.name : "");
        EXPECT_EQ(bytesOf(h), c.bytes) << c.id << " " << (c.name ? c.name : "");
        // Releasing here makes the next row load afresh, as when "logo.png" follows number 128,
        // the same file.
        if (h)
            ReleaseResource(h);
        // By number, the resource's file opened in place of its bytes read: the same file, the
        // same errors.
        if (!c.name) {
            const int fd = _Get1ResourceFile(c.type, c.id);
            EXPECT_EQ(ResError(), c.error) << c.id;
            EXPECT_EQ(bytesOf(fd), c.bytes) << c.id;
        }
    }
}

TEST_F(ServicesResourcesTest, MapHoldsItsHandlesUntilDetachedOrReleased)
{
    Handle first = Get1Resource(kTTFd, 1);
    ASSERT_NE(first, nullptr);
    // A repeated lookup returns the handle the map already holds, not a second copy.
    EXPECT_EQ(Get1Resource(kTTFd, 1), first);

    DetachResource(first);
    EXPECT_EQ(ResError(), noErr);
    Handle second = Get1Resource(kTTFd, 1);
    ASSERT_NE(second, nullptr);
    // The first handle is still allocated, so the new one cannot share its address.
    EXPECT_NE(second, first);
    // The detached handle is the caller's: the map no longer knows it.
    ReleaseResource(first);
    EXPECT_EQ(ResError(), resNotFound);
    DetachResource(first);
    EXPECT_EQ(ResError(), resNotFound);
    // The refused release and detach left the block intact, and it is now the caller's to dispose.
    EXPECT_EQ(bytesOf(first), "font one");
    DisposeHandle(first);
    EXPECT_EQ(MemError(), noErr);

    ReleaseResource(second);
    EXPECT_EQ(ResError(), noErr);
    Handle third = Get1Resource(kTTFd, 1);
    // Only the bytes are compared, since the released handle's address may be used again.
    EXPECT_EQ(bytesOf(third), "font one");
    DetachResource(third);
    DisposeHandle(third);
}

TEST_F(ServicesResourcesTest, OnlyTheCurrentMapIsSearched)
{
    write(m_root / "Other.app/Contents/Resources/rsrc/TTFd/2", "other font");
    auto url = own(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>((m_root / "Other.app").c_str()),
        static_cast<CFIndex>((m_root / "Other.app").string().size()), true));
    auto other = own(CFBundleCreate(nullptr, url.get()));
    // Opening a map makes it the current one. Number 1 exists only in the fixture's bundle and 2
    // only in this one, so each lookup shows which map was searched.
    CFBundleRefNum otherMap = CFBundleOpenBundleResourceMap(other.get());

    EXPECT_EQ(Get1Resource(kTTFd, 1), nullptr);
    Handle h = Get1Resource(kTTFd, 2);
    EXPECT_EQ(bytesOf(h), "other font");
    DetachResource(h);
    DisposeHandle(h);

    // Closing the current map brings back the one opened before it.
    CFBundleCloseBundleResourceMap(other.get(), otherMap);
    EXPECT_EQ(Get1Resource(kTTFd, 2), nullptr);
    EXPECT_NE(Get1Resource(kTTFd, 1), nullptr);

    CFBundleCloseBundleResourceMap(m_bundle, m_map);
    EXPECT_EQ(Get1Resource(kTTFd, 1), nullptr);
    // With no map open the error differs from that of a resource missing in an open map.
    EXPECT_EQ(ResError(), resFNotFound);
    // Opened again so that m_map names an open map when the fixture is torn down.
    m_map = CFBundleOpenBundleResourceMap(m_bundle);
}

TEST(ServicesHandlesTest, HandlesHoldTheirBlockAndSize)
{
    Handle h = NewHandle(5);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(*h, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 5);
    std::memcpy(*h, "abcde", 5);
    HLock(h);
    HUnlock(h);
    EXPECT_EQ(std::string(*h, 5), "abcde");
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);

    Handle empty = NewHandle(0);
    ASSERT_NE(empty, nullptr);
    // An empty handle still has a block, which sets it apart from a failed allocation.
    EXPECT_NE(*empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);
    DisposeHandle(empty);

    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), paramErr);
    // Zero is also the size of an empty handle; only MemError tells the two apart.
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    // Disposing null is accepted and replaces the error left by the call before.
    DisposeHandle(nullptr);
    EXPECT_EQ(MemError(), noErr);
}

} // namespace
