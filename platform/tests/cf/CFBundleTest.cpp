// Tests bundles: one object per folder, their folders and Info.plist, and the main bundle.
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFNumber.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cf/CFBundleTestSupport.h"

namespace {

namespace fs = std::filesystem;
using cf_test::own;
using cf_test::Owned;
using cf_test::str;
using cf_test::utf8;

// Checks that bundles for the same folder are one object, and what they answer about their
// folders, Info.plist and executables. SetUp writes this text into "Test App.app", and the tests
// then open that folder, or others made beside it, through bundleAt. Further cases cover flat
// folders, missing or cut-off property lists and the main bundle of the running program.
const char kInfoPlist[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>com.example.TestApp</string>
	<key>CFBundleShortVersionString</key>
	<string>1.2</string>
	<key>Build</key>
	<integer>42</integer>
</dict>
</plist>
)";

// A temporary folder with "Test App.app" in the macOS layout; removed afterwards.
class CFBundleTest : public cf_test::BundleFolderTest {
protected:
    void SetUp() override
    {
        // The base goes first because makeBundleFolder builds below m_root. A fatal failure in
        // there only returns from the base's own function, so it has to be asked for before going
        // on.
        BundleFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        m_app = makeBundleFolder("Test App.app");
        write(m_app / "Contents/Info.plist", kInfoPlist);
    }

    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next call reads it. Parent folders must already exist.
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    static std::string pathOf(CFURLRef url)
    {
        return utf8(own(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)).get());
    }

    fs::path m_app;
};

TEST_F(CFBundleTest, OneBundleObjectPerExistingFolder)
{
    auto bundle = bundleAt(m_app);
    ASSERT_NE(bundle, nullptr);
    // This URL does not say that it is a folder, and the next one reaches it through "..". Both
    // must still lead to the object that is already held in bundle.
    auto again = bundleAt(m_app, false);
    EXPECT_EQ(again.get(), bundle.get());
    auto viaDots = bundleAt(m_app / "Contents" / "..");
    EXPECT_EQ(viaDots.get(), bundle.get());

    EXPECT_EQ(bundleAt(m_root / "Missing.app"), nullptr);
    write(m_root / "plain-file", "x");
    EXPECT_EQ(bundleAt(m_root / "plain-file"), nullptr);
    EXPECT_EQ(CFBundleCreate(nullptr, nullptr), nullptr);
}

TEST_F(CFBundleTest, KnowsItsFoldersAndInfoPlist)
{
    auto bundle = bundleAt(m_app);
    ASSERT_NE(bundle, nullptr);
    auto url = own(CFBundleCopyBundleURL(bundle.get()));
    EXPECT_TRUE(CFURLHasDirectoryPath(url.get()));
    EXPECT_EQ(pathOf(url.get()), m_app.string());
    auto resources = own(CFBundleCopyResourcesDirectoryURL(bundle.get()));
    EXPECT_EQ(pathOf(resources.get()), (m_app / "Contents/Resources").string());
    EXPECT_TRUE(CFURLHasDirectoryPath(resources.get()));

    EXPECT_EQ(utf8(CFBundleGetIdentifier(bundle.get())), "com.example.TestApp");
    // A Get function leaves ownership with the bundle, so the value is not wrapped in own and is
    // used while bundle lives.
    auto version = static_cast<CFStringRef>(
        CFBundleGetValueForInfoDictionaryKey(bundle.get(), CFSTR("CFBundleShortVersionString")));
    EXPECT_EQ(utf8(version), "1.2");
    int build = 0;
    CFNumberGetValue(
        static_cast<CFNumberRef>(CFBundleGetValueForInfoDictionaryKey(bundle.get(), CFSTR("Build"))),
        kCFNumberIntType, &build);
    EXPECT_EQ(build, 42);
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle.get(), CFSTR("Missing")), nullptr);
}

TEST_F(CFBundleTest, AuxiliaryExecutablesLieBesideTheExecutable)
{
    // owner_all includes the execute bit, which a file made by write alone does not get; that is
    // the difference between "defaults" and "notes".
    auto executable = [](const fs::path& file) {
        write(file, "#!/bin/sh\n");
        fs::permissions(file, fs::perms::owner_all);
    };
    executable(m_app / "Contents/MacOS/defaults");
    write(m_app / "Contents/MacOS/notes", "not a program");
    fs::create_directories(m_app / "Contents/MacOS/folder");
    fs::create_directories(m_root / "Flat");
    executable(m_root / "Flat/helper");
    // The table below holds bare bundle pointers, so these owners must outlive it.
    auto app = bundleAt(m_app);
    auto flat = bundleAt(m_root / "Flat");

    // "../MacOS/defaults" would reach a real program if it were joined to the folder, so expecting
    // none shows that such a name is refused. The empty name is refused too.
    struct Case {
        CFBundleRef bundle;
        const char* name;
        std::string expected; // "" for none
    } cases[] = {
        {app.get(), "defaults", (m_app / "Contents/MacOS/defaults").string()},
        {app.get(), "notes", ""},  // not executable
        {app.get(), "folder", ""}, // not a file
        {app.get(), "missing", ""},
        {app.get(), "../MacOS/defaults", ""},
        {app.get(), "", ""},
        {flat.get(), "helper", (m_root / "Flat/helper").string()},
    };
    for (const Case& c : cases) {
        CFURLRef url = CFBundleCopyAuxiliaryExecutableURL(c.bundle, str(c.name).get());
        EXPECT_EQ(url ? pathOf(url) : "", c.expected) << c.name;
        if (url)
            CFRelease(url);
    }
}

TEST_F(CFBundleTest, MissingOrMalformedInfoPlistReadsAsEmpty)
{
    fs::create_directories(m_root / "Bare.app/Contents");
    fs::create_directories(m_root / "Broken.app/Contents");
    // The first 120 characters end inside the identifier's value, after "com.example.", with no
    // closing tags. A reader that kept what it had parsed so far would fail the checks below.
    write(m_root / "Broken.app/Contents/Info.plist", std::string(kInfoPlist).substr(0, 120));
    fs::create_directories(m_root / "Flat");
    write(m_root / "Flat/Info.plist", kInfoPlist);

    for (const char* name : {"Bare.app", "Broken.app"}) {
        SCOPED_TRACE(name);
        auto bundle = bundleAt(m_root / name);
        // The bundle is still made: a bad or absent Info.plist gives an empty dictionary, not a
        // null one, and no identifier.
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(CFBundleGetIdentifier(bundle.get()), nullptr);
        EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bundle.get())), 0);
    }
    // A folder without "Contents" is a flat bundle: Info.plist and resources lie in it.
    auto flat = bundleAt(m_root / "Flat");
    EXPECT_EQ(utf8(CFBundleGetIdentifier(flat.get())), "com.example.TestApp");
    EXPECT_EQ(pathOf(own(CFBundleCopyResourcesDirectoryURL(flat.get())).get()), (m_root / "Flat").string());
}

TEST(CFBundle, MainBundleIsTheExecutablesFolderOutsideAnAppBundle)
{
    // The main bundle is not owned by the caller, so it is neither wrapped in own nor released,
    // and asking again gives the same object.
    CFBundleRef main = CFBundleGetMainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(CFBundleGetMainBundle(), main);
    auto url = own(CFBundleCopyBundleURL(main));
    std::string path = utf8(own(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle)).get());
    // On Linux this link names the running program, so its parent is the folder expected when the
    // test program lies outside an app bundle.
    EXPECT_EQ(path, fs::read_symlink("/proc/self/exe").parent_path().string());
}

} // namespace
