#include <Foundation/NSUserDefaults.h>

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CFTestSupport.h"

namespace {

using cf_test::own;

class FoundationUserDefaults : public ::testing::Test {
protected:
    // The application's own domain lies in a folder of the test's own.
    void SetUp() override
    {
        m_pool = objc_autoreleasePoolPush();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_bHadConfigHome = old != nullptr;
        m_strConfigHome = old ? old : "";
        std::string pattern = (std::filesystem::temp_directory_path() / "userdefaults-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_bHadConfigHome)
            setenv("XDG_CONFIG_HOME", m_strConfigHome.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
        objc_autoreleasePoolPop(m_pool);
    }
    void* m_pool = nullptr;
    bool m_bHadConfigHome = false;
    std::string m_strConfigHome, m_folder;
};

TEST_F(FoundationUserDefaults, TheApplicationsValuesComeBeforeTheRegisteredDefaults)
{
    NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
    ASSERT_NE(defaults, nil);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults(), defaults);

    NSString* palette = NSSTR("NSDisabledCharacterPaletteMenuItem");
    NSString* level = NSSTR("OrvoTestLevel");
    EXPECT_EQ(defaults->objectForKey(palette), nil);
    EXPECT_FALSE(defaults->boolForKey(palette));

    int two = 2;
    auto number = own(CFNumberCreate(nullptr, kCFNumberIntType, &two));
    const void* keys[] = {CFSTR("NSDisabledCharacterPaletteMenuItem"), CFSTR("OrvoTestLevel")};
    const void* values[] = {kCFBooleanTrue, number.get()};
    auto registered = own(CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
    defaults->registerDefaults((id)registered.get());
    defaults->registerDefaults((id)CFSTR("not a dictionary"));
    EXPECT_TRUE(defaults->boolForKey(palette));
    EXPECT_TRUE(defaults->boolForKey(level));
    EXPECT_EQ(defaults->objectForKey(palette), (id)kCFBooleanTrue);

    // The application's own domain wins.
    CFPreferencesSetAppValue(CFSTR("NSDisabledCharacterPaletteMenuItem"), kCFBooleanFalse,
                             kCFPreferencesCurrentApplication);
    EXPECT_FALSE(defaults->boolForKey(palette));
    CFPreferencesSetAppValue(CFSTR("NSDisabledCharacterPaletteMenuItem"), nullptr,
                             kCFPreferencesCurrentApplication);
    EXPECT_TRUE(defaults->boolForKey(palette));
}

} // namespace
