// The application bundle as the running program sees it. These tests run only when the test
// executable runs from a bundle (the bundle layout test of the build runs them there).
#include <CoreFoundation/CFBundle.h>
#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "Vosk/CurrentDSOHandle.h"
#include "Vosk/FileName.h"
#include "Vosk/FileTypeManager.h"
#include "Vosk/StringCF.h"

namespace {

using Orvo::Vosk::FileName;
using Orvo::Vosk::FileTypeManager;

class BundleLayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_bundle = Orvo::Vosk::getCurrentDSOHandle();
        if (!m_bundle)
            GTEST_FAIL() << "not running from an application bundle: the test main runs BundleLayoutTest "
                            "from the bundled copy (orvo_bundle_tests in vosk/CMakeLists.txt)";
    }

    std::string infoString(const char* key) const
    {
        CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(m_bundle, name);
        CFRelease(name);
        if (!value || CFGetTypeID(value) != CFStringGetTypeID())
            return "<none>";
        return Orvo::Vosk::StringCF(static_cast<CFStringRef>(value)).str();
    }

    CFBundleRef m_bundle = nullptr;
};

TEST_F(BundleLayoutTest, InfoPlistNamesTheRunningExecutable)
{
    const boost::filesystem::path& bundle = Orvo::Vosk::getCurrentBundlePath();
    EXPECT_EQ(bundle.extension(), ".app");
    EXPECT_EQ(infoString("CFBundleName") + ".app", bundle.filename().string());
    EXPECT_NE(infoString("CFBundleIdentifier"), "<none>");
    EXPECT_NE(infoString("CFBundleShortVersionString"), "<none>");
    EXPECT_NE(infoString("CFBundleVersion"), "<none>");
    EXPECT_TRUE(boost::filesystem::exists(bundle / "Contents/MacOS" / infoString("CFBundleExecutable")));
    EXPECT_TRUE(boost::filesystem::is_directory(bundle.parent_path() / "Documentation"));

    FileTypeManager::init();
    FileName name(bundle);
    EXPECT_TRUE(name.isBundle());
    EXPECT_EQ(name.getMode(), FileName::eModeFile);
    EXPECT_EQ(name.getType(), FileTypeManager::getStdType(FileTypeManager::eStdExecutable));
    FileTypeManager::deInit();
}

TEST_F(BundleLayoutTest, ThePreferencesToolShipsBesideTheExecutable)
{
    CFURLRef tool = CFBundleCopyAuxiliaryExecutableURL(CFBundleGetMainBundle(), CFSTR("defaults"));
    ASSERT_NE(tool, nullptr);
    UInt8 path[1024];
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(tool, true, path, sizeof path));
    EXPECT_EQ(boost::filesystem::path(reinterpret_cast<const char*>(path)),
              Orvo::Vosk::getCurrentBundlePath() / "Contents/MacOS/defaults");
    CFRelease(tool);
}

TEST_F(BundleLayoutTest, DefaultFontIsResourceTTFdNumberOne)
{
    CFBundleRefNum map = CFBundleOpenBundleResourceMap(m_bundle);
    ASSERT_GE(map, 0);
    Handle font = Get1Resource(0x54544664, 1);
    ASSERT_NE(font, nullptr);
    DetachResource(font);
    CFBundleCloseBundleResourceMap(m_bundle, map);
    ASSERT_GE(GetHandleSize(font), 4);
    // A TrueType font file begins with the version 1.0 tag.
    EXPECT_EQ(std::string(*font, 4), std::string("\0\1\0\0", 4));
    DisposeHandle(font);
}

} // namespace

namespace {

// The application's own resource map lies under every map opened later: a look-up with no map
// opened finds the bundle's resources, as the framework's resource look-up expects.
TEST_F(BundleLayoutTest, TheMainBundlesMapIsOpenWithoutBeingOpened)
{
    Handle font = Get1Resource(0x54544664, 1);
    ASSERT_NE(font, nullptr);
    DetachResource(font);
    EXPECT_GE(GetHandleSize(font), 4);
    DisposeHandle(font);
}

} // namespace
