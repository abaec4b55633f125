// NSBundle: Info.plist values and the strings tables of the preferred localisation.
#include <Foundation/NSBundle.h>
#include <OrvoTesting/FifoAtName.h>
#include <OrvoTesting/ScopedEnv.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test a small app bundle on disk, with an Info.plist and a German and an English
// strings table, and an autorelease pool that stays open while the test runs.
class FoundationBundle : public orvo_test::TemporaryFolderTest {
protected:
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        // A fatal failure in the base only returns from the base's own function. Without this
        // check the files would be written with no folder prepared for them.
        if (HasFatalFailure())
            return;
        m_pool = objc_autoreleasePoolPush();
        const fs::path contents = m_root / "Kessa.app/Contents";
        fs::create_directories(contents / "MacOS");
        fs::create_directories(contents / "Resources/de.lproj");
        fs::create_directories(contents / "Resources/en.lproj");
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before a test opens the bundle.
        std::ofstream(contents / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.orvo.kessa</string>"
               "<key>CFBundleName</key><string>Kessa</string></dict></plist>\n";
        // Once C++ has read its escapes, the file still holds \" around hi and hallo. The reader
        // must undo those escapes and skip the comment to find the entries.
        std::ofstream(contents / "Resources/de.lproj/Localizable.strings")
            << "/* menu */\n\"Quit\" = \"Beenden\";\n\"Say \\\"hi\\\"\" = \"Sag \\\"hallo\\\"\";\n";
        std::ofstream(contents / "Resources/en.lproj/Localizable.strings") << "\"Quit\" = \"Quit\";\n";
    }
    void TearDown() override
    {
        // The pool goes first, in the reverse order of SetUp, so autoreleased objects are let go
        // before the base cleans up.
        objc_autoreleasePoolPop(m_pool);
        TemporaryFolderTest::TearDown();
    }
    // The caller does not own the result and must not release it; it is meant for use while the
    // fixture's pool is open.
    NSBundle* bundle() const
    {
        return NSBundle::bundleWithPath(NSString::stringWithUTF8String((m_root / "Kessa.app").c_str()));
    }

    void* m_pool = nullptr;
};

TEST_F(FoundationBundle, InfoDictionaryValues)
{
    NSBundle* kessa = bundle();
    ASSERT_NE(nullptr, kessa);
    EXPECT_STREQ("com.orvo.kessa", kessa->bundleIdentifier()->UTF8String());
    // The cast is unchecked and holds because the value is a <string> in the Info.plist.
    EXPECT_STREQ(
        "Kessa",
        static_cast<NSString*>(kessa->objectForInfoDictionaryKey(NSSTR("CFBundleName")))->UTF8String());
    EXPECT_EQ(nullptr, kessa->objectForInfoDictionaryKey(NSSTR("CFBundleVersion")));
    EXPECT_EQ(nullptr, NSBundle::bundleWithPath(NSSTR("/nonexistent/Kessa.app")));
    EXPECT_NE(nullptr, NSBundle::mainBundle()) << "the test program's folder";
}

TEST_F(FoundationBundle, LocalizedStringsComeFromThePreferredLocalization)
{
    orvo_test::ScopedEnv env;
    // The language is set before the bundle is made, and LC_ALL is cleared so that the machine's
    // own setting cannot decide the result.
    env.set("LANGUAGE", "de");
    env.set("LC_ALL", nullptr);
    NSBundle* kessa = bundle();
    // A null table stands for Localizable. A table that is not there does not fall back to it, or
    // the last case would give "Beenden".
    struct Case {
        NSString* key;
        NSString* value;
        NSString* table;
        const char* expected;
    } cases[] = {
        {NSSTR("Quit"), NSSTR(""), nullptr, "Beenden"},
        {NSSTR("Say \"hi\""), nullptr, nullptr, "Sag \"hallo\""},
        {NSSTR("Hide"), NSSTR(""), nullptr, "Hide"}, // no entry, no value: the key
        {NSSTR("Hide"), NSSTR("Ausblenden"), nullptr, "Ausblenden"},
        {NSSTR("Quit"), NSSTR(""), NSSTR("Menus"), "Quit"}, // no such table
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, kessa->localizedStringForKey(c.key, c.value, c.table)->UTF8String());
}

// A strings table that is too large or no file is neither read nor waited on: its keys read as
// themselves, and a table too large is said in one line.
TEST_F(FoundationBundle, AStringsTableTooLargeOrNoFileIsNotRead)
{
    orvo_test::ScopedEnv env;
    env.set("LANGUAGE", "de");
    env.set("LC_ALL", nullptr);
    const fs::path table = m_root / "Kessa.app/Contents/Resources/de.lproj/Localizable.strings";
    // The cast comes before the shift because 64 << 30 does not fit in an int. Growing the file
    // keeps its first bytes, so the entry for "Quit" is still there and reading it would give
    // "Beenden".
    fs::resize_file(table, uintmax_t(64) << 30); // sparse: costs nothing unless it is read
    NSBundle* kessa = bundle();
    // Capture starts after the bundle is made, so the message must come from the lookup. The exact
    // comparison also rules out a second line.
    testing::internal::CaptureStderr();
    EXPECT_STREQ("Quit", kessa->localizedStringForKey(NSSTR("Quit"), NSSTR(""), nullptr)->UTF8String());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Bundle: " + table.string() + " is larger than 4 MiB: it is not read\n");

    const fs::path menus = table.parent_path() / "Menus.strings";
    // Opening a FIFO to read normally blocks until a writer comes, so a lookup that opened it that
    // way would hang here.
    orvo_test::FifoAtName fifo(menus.string());
    EXPECT_STREQ("Quit",
                 kessa->localizedStringForKey(NSSTR("Quit"), NSSTR(""), NSSTR("Menus"))->UTF8String());
}

} // namespace
