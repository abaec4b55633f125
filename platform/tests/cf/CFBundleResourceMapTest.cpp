// Package information and resource maps of bundles.
#include <CoreFoundation/CFBundle.h>

#include <OrvoTesting/TemporaryFolderTest.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cf/CFTestSupport.h"

namespace {

namespace fs = std::filesystem;
using cf_test::own;
using cf_test::Owned;
using cf_test::str;

// Checks the type and creator codes read from a bundle folder, and the numbers and order of open
// resource maps. Each test writes its folders below m_root, and urlOf and bundleAt turn those
// paths into the arguments of the calls. The current map is asked for without naming a bundle, so
// it is state that outlives a single bundle object. The stacking test therefore starts by finding
// no map open and closes the ones it opened.
class CFBundleResourceMapTest : public orvo_test::TemporaryFolderTest {
protected:
    static void write(const fs::path& file, const std::string& text)
    {
        orvo_test::writeTextWithFolders(file, text);
    }

    // The final true marks the URL as a folder even when the path is a plain file or missing, so a
    // call given "file.app" has to look at the disk to refuse it.
    static Owned<CFURLRef> urlOf(const fs::path& folder)
    {
        return own(
            CFURLCreateWithFileSystemPath(nullptr, str(folder.c_str()).get(), kCFURLPOSIXPathStyle, true));
    }

    static Owned<CFBundleRef> bundleAt(const fs::path& folder)
    {
        return own(CFBundleCreate(nullptr, urlOf(folder).get()));
    }

    // Hands refNum through to the call, which writes it even when no map is open. The URL comes
    // from a Copy function, so it is released here once its path is in the string.
    static std::string currentMapFolder(CFBundleRefNum* refNum)
    {
        CFURLRef url = _CFBundleCopyCurrentResourceMap(refNum);
        if (!url)
            return "<none>";
        std::string path = cf_test::utf8(own(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)).get());
        CFRelease(url);
        return path;
    }
};

// A code packs four characters with the first in the highest byte: 0x41, 0x50, 0x50, 0x4C is
// "APPL".
constexpr UInt32 kAPPL = 0x4150504C;
constexpr UInt32 kORVO = 0x6F72766F;
// Four question marks, expected where a package names no usable code.
constexpr UInt32 kUnknown = 0x3F3F3F3F;

TEST_F(CFBundleResourceMapTest, PackageInfoComesFromPkgInfoThenInfoPlist)
{
    write(m_root / "A.app/Contents/PkgInfo", "APPLorvo");
    // This text is no property list, so it could not supply the codes expected of A.app.
    write(m_root / "A.app/Contents/Info.plist", "not read when PkgInfo is there");
    write(m_root / "B.app/Contents/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundlePackageType</key><string>APPL</string>
<key>CFBundleSignature</key><string>orvo</string>
</dict></plist>)");
    write(m_root / "C.app/Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>");
    // Three bytes cannot fill two four-byte codes; both are then expected as unknown, not just the
    // creator.
    write(m_root / "Short.app/Contents/PkgInfo", "APP");
    fs::create_directories(m_root / "Plain.app/Contents/Resources");
    write(m_root / "file.app", "x");

    struct Case {
        const char* folder;
        bool isPackage;
        UInt32 type;
        UInt32 creator;
    } cases[] = {
        {"A.app", true, kAPPL, kORVO},       {"B.app", true, kAPPL, kORVO},
        {"C.app", true, kUnknown, kUnknown}, {"Short.app", true, kUnknown, kUnknown},
        {"Plain.app", false, 1, 2},          {"file.app", false, 1, 2},
        {"Missing.app", false, 1, 2},
    };
    for (const Case& c : cases) {
        // No package in the table yields 1 or 2, so finding them afterwards shows that a refused
        // folder leaves both outputs untouched.
        UInt32 type = 1;
        UInt32 creator = 2;
        EXPECT_EQ(CFBundleGetPackageInfoInDirectory(urlOf(m_root / c.folder).get(), &type, &creator) != 0,
                  c.isPackage)
            << c.folder;
        EXPECT_EQ(type, c.type) << c.folder;
        EXPECT_EQ(creator, c.creator) << c.folder;
    }
    EXPECT_TRUE(CFBundleGetPackageInfoInDirectory(urlOf(m_root / "A.app").get(), nullptr, nullptr));
    EXPECT_FALSE(CFBundleGetPackageInfoInDirectory(nullptr, nullptr, nullptr));
}

TEST_F(CFBundleResourceMapTest, OpenMapsStackAndTheLastOpenOneIsCurrent)
{
    write(m_root / "One.app/Contents/Resources/rsrc/TTFd/1", "font");
    write(m_root / "Two.app/Contents/Resources/rsrc/PICT/128", "picture");
    fs::create_directories(m_root / "None.app/Contents/Resources");
    auto one = bundleAt(m_root / "One.app");
    auto two = bundleAt(m_root / "Two.app");
    auto none = bundleAt(m_root / "None.app");
    ASSERT_TRUE(one && two && none);

    CFBundleRefNum current = 0;
    EXPECT_EQ(currentMapFolder(&current), "<none>");
    EXPECT_EQ(current, -1);
    // None.app has a Resources folder but no rsrc in it, so there is no map to open.
    EXPECT_EQ(CFBundleOpenBundleResourceMap(none.get()), -1);

    CFBundleRefNum first = CFBundleOpenBundleResourceMap(one.get());
    CFBundleRefNum second = CFBundleOpenBundleResourceMap(two.get());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(currentMapFolder(&current), (m_root / "Two.app/Contents/Resources/rsrc").string());
    EXPECT_EQ(current, second);

    // A number of another bundle, or one that is not open, closes nothing.
    CFBundleCloseBundleResourceMap(one.get(), second);
    // Neither call matches both the bundle and its open number, so the map of Two.app must
    // survive.
    CFBundleCloseBundleResourceMap(two.get(), second + 100);
    EXPECT_TRUE(_CFBundleIsResourceMapOpen(second));

    CFBundleCloseBundleResourceMap(two.get(), second);
    EXPECT_FALSE(_CFBundleIsResourceMapOpen(second));
    // With the top map closed, the one opened before it becomes current again.
    EXPECT_EQ(currentMapFolder(&current), (m_root / "One.app/Contents/Resources/rsrc").string());
    EXPECT_EQ(current, first);

    // Opening again gives a number not seen before.
    CFBundleRefNum again = CFBundleOpenBundleResourceMap(two.get());
    EXPECT_NE(again, second);
    CFBundleCloseBundleResourceMap(two.get(), again);
    CFBundleCloseBundleResourceMap(one.get(), first);
    EXPECT_EQ(currentMapFolder(&current), "<none>");
}

} // namespace
