// Tests user defaults: the application's values come before the registered defaults.
#include <Foundation/NSUserDefaults.h>

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>

#include <OrvoTesting/ScopedEnv.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <gtest/gtest.h>

#include <string>

#include "cf/CFTestSupport.h"

namespace {

using cf_test::own;

class FoundationUserDefaults : public orvo_test::TemporaryFolderTest {
protected:
    // The application's own domain lies in a folder of the test's own.
    void SetUp() override
    {
        // The pool is the first thing set up and the last taken down, so it encloses the base
        // class's work too.
        m_pool = objc_autoreleasePoolPush();
        TemporaryFolderTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before m_root is used.
        if (HasFatalFailure())
            return;
        m_env.set("XDG_CONFIG_HOME", m_root.c_str());
    }
    void TearDown() override
    {
        // The variable goes back before the base class tears down, so it no longer names the
        // test's folder by then.
        m_env.restore();
        TemporaryFolderTest::TearDown();
        objc_autoreleasePoolPop(m_pool);
    }
    void* m_pool = nullptr;
    orvo_test::ScopedEnv m_env;
};

TEST_F(FoundationUserDefaults, TheApplicationsValuesComeBeforeTheRegisteredDefaults)
{
    NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
    ASSERT_NE(defaults, nil);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults(), defaults);

    NSString* palette = NSSTR("NSDisabledCharacterPaletteMenuItem");
    NSString* level = NSSTR("OrvoTestLevel");
    // Nothing is registered or stored yet: a missing key reads as nil, and as false when asked for
    // as a bool.
    EXPECT_EQ(defaults->objectForKey(palette), nil);
    EXPECT_FALSE(defaults->boolForKey(palette));

    int two = 2;
    auto number = own(CFNumberCreate(nullptr, kCFNumberIntType, &two));
    const void* keys[] = {CFSTR("NSDisabledCharacterPaletteMenuItem"), CFSTR("OrvoTestLevel")};
    const void* values[] = {kCFBooleanTrue, number.get()};
    auto registered = own(CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
    defaults->registerDefaults((id)registered.get());
    // A value of the wrong type has to be ignored and must leave the earlier registration whole,
    // which the next three checks show.
    defaults->registerDefaults((id)CFSTR("not a dictionary"));
    EXPECT_TRUE(defaults->boolForKey(palette));
    // The registered value is the number 2, so a nonzero number reads as true.
    EXPECT_TRUE(defaults->boolForKey(level));
    EXPECT_EQ(defaults->objectForKey(palette), (id)kCFBooleanTrue);

    // The application's own domain wins.
    CFPreferencesSetAppValue(CFSTR("NSDisabledCharacterPaletteMenuItem"), kCFBooleanFalse,
                             kCFPreferencesCurrentApplication);
    // A stored false has to beat a registered true. A lookup that took false to mean "not set"
    // would fall through to the registered value and fail here.
    EXPECT_FALSE(defaults->boolForKey(palette));
    // Setting a null value removes the key from the application's domain, so the registered true
    // shows again.
    CFPreferencesSetAppValue(CFSTR("NSDisabledCharacterPaletteMenuItem"), nullptr,
                             kCFPreferencesCurrentApplication);
    EXPECT_TRUE(defaults->boolForKey(palette));
}

} // namespace
